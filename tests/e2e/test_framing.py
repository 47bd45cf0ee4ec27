"""End to end: frames and the message form, against frame_echo (native and Windows builds).

frame_echo answers each type-1 frame whose payload reads as a message with one type-1 frame
holding the message written back in the PC's form, and "PARSE-FAIL\\n" when it does not read.
"""

import time

import pytest

from lab.phone import packet
from lab.phone.wire import MAX_PAYLOAD, MSG_TYPE_JSON, encode_frame, encode_header

TIMEOUT = 30.0  # generous: only reached when something is wrong
PARSE_FAIL = b"PARSE-FAIL\n"


def roundtrip(conn, payload):
    conn.send_frame(MSG_TYPE_JSON, payload)
    msg_type, answer = conn.recv_frame(TIMEOUT)
    assert msg_type == MSG_TYPE_JSON
    return answer


def assert_served(connect):
    """A fresh connection gets answers."""
    with connect() as conn:
        assert roundtrip(conn, b'{"cmd":"again"}') == b'{"cmd":"again"}\n'


def test_exact_bytes_of_an_answer(connect):
    conn = connect()
    conn.send_frame(MSG_TYPE_JSON,
                    b'{"cmd":"bin","targetapp":"direziraz","param":{"totalsize":"10","binid":"ab12"}}')
    payload = b'{"cmd":"bin","param":{"binid":"ab12","totalsize":"10"},"targetapp":"direziraz"}\n'
    expected = len(payload).to_bytes(4, "big") + b"\x01" + payload
    assert conn.recv_exact(len(expected), TIMEOUT) == expected


# Input payload -> the message frame_echo writes back.
NORMALISED = [
    pytest.param(b'{"udid":"u","targetapp":"t","port":"1","platform":"p","param":{"b":"2","a":"1"},'
                 b'"name":"n","cmd":"c"}',
                 {"cmd": "c", "name": "n", "param": {"a": "1", "b": "2"}, "platform": "p", "port": "1",
                  "targetapp": "t", "udid": "u"},
                 id="member-order"),
    pytest.param('{"\u00e9":"1","a":"2","_":"3","Z":"4","cmd":"x"}'.encode(),
                 {"cmd": "x", "\u00e9": "1", "a": "2", "_": "3", "Z": "4"},
                 id="byte-wise-order"),
    pytest.param(b'{"cmd":"x","param":{}}', {"cmd": "x"}, id="empty-param-dropped"),
    pytest.param(b'{"cmd":"x","param":null}', {"cmd": "x"}, id="null-param"),
    pytest.param(b'{"cmd":"x","param":"s"}', {"cmd": "x"}, id="non-object-param-ignored"),
    pytest.param(b'{"cmd":"x","param":{"l":["","a","","b"]}}', {"cmd": "x", "param": {"l": ["a", "b"]}},
                 id="empty-strings-dropped-from-list"),
    pytest.param(b'{"cmd":"x","param":{"l":["",""],"m":[]}}', {"cmd": "x"},
                 id="lists-that-end-empty-dropped"),
    pytest.param(b'{"cmd":"x","param":{"l":[{},{"n":1},null]}}', {"cmd": "x"},
                 id="object-list-of-empty-maps-dropped"),
    pytest.param(b'{"cmd":"x","param":{"l":[{"k":"v","n":1,"o":{"a":"b"}},{},{"b":"c","a":"d"}]}}',
                 {"cmd": "x", "param": {"l": [{"k": "v"}, {"a": "d", "b": "c"}]}},
                 id="object-list-keeps-string-members"),
    pytest.param(b'{"cmd":"x","param":{"l":["a",["b"],5,true,"c"]}}',
                 {"cmd": "x", "param": {"l": ["a", "c"]}},
                 id="string-list-skips-other-elements"),
    # A mixed array fills a string list and an object list under one name; both are written back as
    # one array, the objects first.
    pytest.param(b'{"cmd":"x","param":{"l":["a",{"k":"v"}]}}', {"cmd": "x", "param": {"l": [{"k": "v"}, "a"]}},
                 id="mixed-array"),
    pytest.param(b'{"cmd":"x","param":{"n":5,"b":true,"z":null,"o":{"k":"v"},"f":1.5,"s":"t"}}',
                 {"cmd": "x", "param": {"s": "t"}},
                 id="non-string-param-members-dropped"),
    pytest.param(b'{"cmd":"x","n":5,"b":false,"z":null,"a":["s"],"o":{"k":"v"},"t":"u"}',
                 {"cmd": "x", "t": "u"},
                 id="non-string-root-members-dropped"),
    pytest.param(b'/* lead */ {"cmd":"x", // tail\n "t":"u"}', {"cmd": "x", "t": "u"}, id="comments"),
    pytest.param(b'{"cmd":"a"}\x00{"cmd":"b","t":"u"}', {"cmd": "a"}, id="read-up-to-nul"),
]


@pytest.mark.parametrize("sent, expected", NORMALISED)
def test_message_is_written_back_in_pc_form(connect, sent, expected):
    assert roundtrip(connect(), sent) == packet.dumps(expected)


@pytest.mark.parametrize("sent", [
    pytest.param(b'{"cmd":5}', id="number-cmd"),
    pytest.param(b'{"cmd":""}', id="empty-cmd"),
    pytest.param(b'{"targetapp":"t"}', id="no-cmd"),
    pytest.param(b'["cmd","x"]', id="array-root"),
    pytest.param(b'null', id="null-root"),
    pytest.param(b'hello', id="not-json"),
    pytest.param(b'{"cmd":"x"', id="truncated"),
    pytest.param(b'{"cmd":"x",\x00"t":"u"}', id="nul-cuts-the-object"),
])
def test_unreadable_message_answers_parse_fail(connect, sent):
    conn = connect()
    assert roundtrip(conn, sent) == PARSE_FAIL
    assert roundtrip(conn, b'{"cmd":"next"}') == b'{"cmd":"next"}\n'  # the connection stays


@pytest.mark.parametrize("sent, expected", [
    pytest.param(b'{"cmd":"x","s":"caf\\u00e9 \\ud83d\\ude00"}',
                 '{"cmd":"x","s":"caf\u00e9 \U0001F600"}\n'.encode(), id="escaped-unicode-written-as-utf8"),
    pytest.param('{"cmd":"x","\ud55c":"\uae00 \u00e9 \U0001F600"}'.encode(),
                 '{"cmd":"x","\ud55c":"\uae00 \u00e9 \U0001F600"}\n'.encode(), id="utf8-unchanged"),
    pytest.param(b'{"cmd":"x","s":"\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\\u001F\x7f"}',
                 b'{"cmd":"x","s":"\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f"}\n', id="escapes"),
    pytest.param(b'{"cmd":"x","param":{"k\\n":"\\u000b"}}',
                 b'{"cmd":"x","param":{"k\\n":"\\u000b"}}\n', id="escaped-names"),
])
def test_text_escaping(connect, sent, expected):
    assert roundtrip(connect(), sent) == expected


def _chunks_bytewise(data):
    return [data[i:i + 1] for i in range(len(data))]


ONE = encode_frame(MSG_TYPE_JSON, b'{"cmd":"one"}')
TWO = encode_frame(MSG_TYPE_JSON, b'{"cmd":"two"}')


@pytest.mark.parametrize("chunks, answers", [
    pytest.param(_chunks_bytewise(ONE[:5]) + [ONE[5:]], [b"one"], id="header-byte-by-byte"),
    pytest.param(_chunks_bytewise(ONE), [b"one"], id="whole-frame-byte-by-byte"),
    pytest.param([ONE[:7], ONE[7:] + TWO[:2], TWO[2:]], [b"one", b"two"], id="frames-straddle-writes"),
    pytest.param([ONE + TWO], [b"one", b"two"], id="two-frames-one-write"),
])
def test_frames_across_tcp_segments(connect, chunks, answers):
    conn = connect()  # TCP_NODELAY is on: every chunk leaves as its own segment
    for chunk in chunks:
        conn.send_raw(chunk)
        time.sleep(0.02)
    for cmd in answers:
        assert conn.recv_frame(TIMEOUT) == (MSG_TYPE_JSON, b'{"cmd":"' + cmd + b'"}\n')


@pytest.mark.parametrize("length", [0, MAX_PAYLOAD + 1, 0xFFFFFFFF])
def test_invalid_length_closes_connection(connect, length):
    with connect() as conn:
        conn.send_raw(encode_header(length))  # no payload follows: must not be waited for
        assert conn.wait_closed(TIMEOUT)
    assert_served(connect)


def test_largest_payload_is_accepted(connect):
    head, tail = b'{"cmd":"x","v":"', b'"}\n'
    payload = head + b"a" * (MAX_PAYLOAD - len(head) - len(tail)) + tail
    assert len(payload) == MAX_PAYLOAD
    assert roundtrip(connect(), payload) == payload  # already in the PC's form


@pytest.mark.parametrize("msg_type", [0, 2, 0xFF])
def test_other_frame_types_get_no_answer(connect, msg_type):
    conn = connect()
    conn.send_frame(msg_type, b'{"cmd":"ignored"}')
    assert roundtrip(conn, b'{"cmd":"after"}') == b'{"cmd":"after"}\n'


def test_next_connection_served_after_peer_drops_mid_frame(connect):
    conn = connect()
    conn.send_raw(encode_header(100) + b'{"cmd":')
    time.sleep(0.2)  # let the partial frame be read before the reset
    conn.abort()
    assert_served(connect)
