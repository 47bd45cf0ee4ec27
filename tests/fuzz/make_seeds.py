#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (tests/fuzz/corpus/TARGET/NAME): a few real messages of
each kind, in the input form each target reads. Run it again after changing the messages below."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

LOGIN = b'{"cmd":"login","name":"Phone","platform":"android","protocolver":"1.6","udid":"phone-1"}\n'
LOGIN_IOS = b'{"cmd":"login","name":"Pad","platform":"ios","protocolver":"1.0","udid":"pad-7"}\n'
RECON = b'{"cmd":"recon","restorecode":"' + b"ab" * 32 + b'","udid":"phone-1"}\n'
AUTH_RIGHT = b'{"authcode":"1234","cmd":"auth"}\n'
AUTH_WRONG = b'{"authcode":"0000","cmd":"auth"}\n'
SESSION = [
    b'{"cmd":"ping","param":{"pingid":"123456"},"targetapp":"vuzerurid"}\n',
    b'{"cmd":"pong","param":{"pingid":"4294967295"},"targetapp":"vuzerurid"}\n',
    b'{"cmd":"play","targetapp":"direziraz"}\n',
    b'{"cmd":"volume","param":{"volume":"40"},"targetapp":"dazorodi"}\n',
    b'{"cmd":"navi","param":{"path":"C:\\\\Videos","root":"video"},"targetapp":"vuzerurid"}\n',
    b'{"cmd":"search","param":{"keyword":"\xed\x95\x9c\xea\xb8\x80"},"targetapp":"vuzerurid"}\n',
    b'{"cmd":"mouse","param":{"action":"move","x":"-3","y":"12"},"targetapp":"vuzerurid"}\n',
    b'{"cmd":"keyboard","param":{"key":"enter"},"targetapp":"vuzerurid"}\n',
    b'{"cmd":"exetimer","param":{"action":"poweroff","time":"600"},"targetapp":"vuzerurid"}\n',
    b'{"cmd":"setpreset","param":{"presetlist":["rock","pop"],"files":[{"name":"a.mp3"},"b.mp3"]},'
    b'"targetapp":"dazorodi"}\n',
]
REPLY = (b'{"cmd":"login","ipv4list":["192.168.1.20"],"name":"PC","port":"16000","protocolver":"1.6",'
         b'"restorecode":"' + b"0f" * 32 + b'","resultcode":"0","resultmsg":"OK","udid":"pc"}\n')
DEEP = b"[" * 2000  # the nested-brackets message that once threw out of the reader
FIND = [
    b'{"cmd":"find","target":"host"}\n',
    b'{"cmd":"find","port":"52000","target":"host"}\n',
    b'{"cmd":"find","port":" -0012x","target":"host"}\n',
    b'{"cmd":"find","target":"guest"}\n',
    b'{"cmd":"awake","name":"PC","platform":"windows","port":"16000","udid":"pc"}\n',
]


def frame(payload, kind=1):
    return struct.pack(">IB", len(payload), kind) + payload


def script(*frames):
    """The login target's input: type byte, 2-byte length, payload."""
    return b"".join(struct.pack(">BH", kind, len(p)) + p for kind, p in frames)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    write("frame_reader_fuzz", "login", b"\x00" + frame(LOGIN))
    write("frame_reader_fuzz", "session_pieces", b"\x07" + b"".join(frame(m) for m in [LOGIN] + SESSION))
    write("frame_reader_fuzz", "types_timed", b"\x01" + frame(b"x", 0) + frame(AUTH_RIGHT, 2) + frame(b"\xff", 255))
    write("frame_reader_fuzz", "nul_then_zero_length", b"\x00" + frame(b'{"cmd":"a"}\x00tail') + struct.pack(">IB", 0, 1))
    write("frame_reader_fuzz", "too_long", b"\x03" + struct.pack(">IB", 10000001, 1) + b"{}")

    for i, m in enumerate([LOGIN, LOGIN_IOS, RECON, AUTH_RIGHT, REPLY] + SESSION + FIND):
        write("remote_packet_fuzz", "message%02d" % i, m)
    write("remote_packet_fuzz", "deep", DEEP)
    write("remote_packet_fuzz", "comments", b'/* c */ {"cmd":"x", // d\n "param":null}')

    for i, m in enumerate(FIND):
        write("discovery_fuzz", "datagram%d" % i, struct.pack(">H", 40000 + i) + m)
    write("discovery_fuzz", "nul", struct.pack(">H", 1) + FIND[1][:-1] + b"\x00garbage")

    write("login_fuzz", "known_or_pairing", script((1, LOGIN), *[(1, m) for m in SESSION]))
    write("login_fuzz", "pairing_wrong_then_right",
          script((1, LOGIN_IOS), (1, AUTH_WRONG), (1, SESSION[0]), (2, AUTH_RIGHT), (1, AUTH_RIGHT), (1, SESSION[2])))
    write("login_fuzz", "recon", script((1, RECON), (1, SESSION[0])))
    write("login_fuzz", "deep_first", script((1, DEEP), (1, LOGIN)))
    write("login_fuzz", "deep_in_pairing_and_session",
          script((1, LOGIN), (1, DEEP), (1, AUTH_RIGHT), (1, DEEP), (1, b'{"cmd":"play","x":' + DEEP + b'}')))
    write("login_fuzz", "not_login", script((1, SESSION[2]), (1, LOGIN)))


if __name__ == "__main__":
    main()
