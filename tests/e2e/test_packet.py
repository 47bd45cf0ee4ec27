"""The phone side's own writer and reader of the message form (no program needed)."""

import pytest

from lab.phone import packet, wire


@pytest.mark.parametrize("obj, expected", [
    pytest.param({"cmd": "bin", "targetapp": "direziraz", "param": {"totalsize": "10", "binid": "ab12"}},
                 b'{"cmd":"bin","param":{"binid":"ab12","totalsize":"10"},"targetapp":"direziraz"}\n',
                 id="members-sorted-compact"),
    pytest.param({"cmd": "x", "a": "1", "Z": "2", "\u00e9": "3", "_": "4"},
                 b'{"Z":"2","_":"4","a":"1","cmd":"x","\xc3\xa9":"3"}\n',
                 id="byte-wise-name-order"),
    pytest.param({"cmd": "x", "param": {"l": ["a", "b"], "o": [{"k": "v", "a": "b"}]}},
                 b'{"cmd":"x","param":{"l":["a","b"],"o":[{"a":"b","k":"v"}]}}\n',
                 id="lists-and-nested-objects"),
    pytest.param({"cmd": "\"\\/\b\f\n\r\t\x00\x01\x1f\x7f"},
                 b'{"cmd":"\\"\\\\/\\b\\f\\n\\r\\t\\u0000\\u0001\\u001f\x7f"}\n',
                 id="escapes"),
    pytest.param({"cmd": "caf\u00e9 \U0001F600 \ud55c"},
                 '{"cmd":"caf\u00e9 \U0001F600 \ud55c"}\n'.encode("utf-8"),
                 id="utf8-unescaped"),
])
def test_dumps_writes_the_wire_form(obj, expected):
    assert packet.dumps(obj) == expected
    assert packet.loads(expected) == obj


@pytest.mark.parametrize("bad", [{"cmd": 5}, {"cmd": "x", "f": True}, {"cmd": None}, ["cmd"]])
def test_dumps_rejects_what_the_pc_never_writes(bad):
    with pytest.raises(TypeError):
        packet.dumps(bad)


def test_encode_frame_header():
    assert wire.encode_frame(1, b"abc") == b"\x00\x00\x00\x03\x01abc"
    assert wire.encode_header(10_000_001, 2) == b"\x00\x98\x96\x81\x02"
