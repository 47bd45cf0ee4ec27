"""The JSON form of a message, as the PC writes it.

Compact (no white space), object members in byte-wise ascending order of their UTF-8 names,
strings escaped with the short forms \\" \\\\ \\b \\f \\n \\r \\t and \\u00xx (lower-case hex) for the
other control characters below 0x20; every other character, DEL and non-ASCII included, is
written as its UTF-8 bytes. One line feed follows the closing brace.

Only strings, lists and dicts occur: the PC never writes numbers, booleans or null.
"""

import json

_SHORT = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t"}


def _quote(text):
    out = ['"']
    for ch in text:
        if ch in _SHORT:
            out.append(_SHORT[ch])
        elif ord(ch) < 0x20:
            out.append(f"\\u{ord(ch):04x}")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def _write(value):
    if isinstance(value, str):
        return _quote(value)
    if isinstance(value, dict):
        names = sorted(value, key=lambda name: name.encode("utf-8"))
        return "{" + ",".join(_quote(n) + ":" + _write(value[n]) for n in names) + "}"
    if isinstance(value, (list, tuple)):
        return "[" + ",".join(_write(v) for v in value) + "]"
    raise TypeError(f"no wire form for {type(value).__name__}")


def dumps(obj):
    """Return the wire bytes of a message (a dict), final line feed included."""
    if not isinstance(obj, dict):
        raise TypeError("a message is a JSON object")
    return (_write(obj) + "\n").encode("utf-8")


def loads(data):
    """Read a message from its wire bytes."""
    return json.loads(bytes(data).decode("utf-8"))
