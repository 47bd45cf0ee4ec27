"""Frames on a TCP stream: 4-byte big-endian payload length, 1 type byte, payload."""

import socket
import struct
import time

MSG_TYPE_JSON = 1
MAX_PAYLOAD = 10_000_000
HEADER = struct.Struct(">IB")


class PeerClosed(ConnectionError):
    """The peer closed or reset the connection."""


class FrameTimeout(TimeoutError):
    """Nothing (or not a whole frame) arrived in time."""


class BadFrame(ValueError):
    """The peer announced a payload length outside 1..MAX_PAYLOAD."""


class UnexpectedData(AssertionError):
    """Bytes arrived where the peer was expected to close the connection."""


def encode_frame(msg_type, payload):
    """Return the bytes of one frame. No limits are checked, so hostile frames can be built."""
    if not 0 <= msg_type <= 0xFF:
        raise ValueError(f"type {msg_type} does not fit in one byte")
    return HEADER.pack(len(payload), msg_type) + bytes(payload)


def encode_header(length, msg_type=MSG_TYPE_JSON):
    """Return a bare header announcing `length` bytes (any 32-bit value)."""
    return HEADER.pack(length, msg_type)


class Connection:
    """One TCP connection that speaks frames; use as a context manager."""

    def __init__(self, sock):
        self.sock = sock

    @classmethod
    def connect(cls, host, port, timeout=10.0, nodelay=True):
        sock = socket.create_connection((host, port), timeout=timeout)
        if nodelay:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return cls(sock)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.sock.close()

    def abort(self):
        """Close with a reset instead of an orderly shutdown."""
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()

    # sending

    def send_frame(self, msg_type, payload):
        self.sock.sendall(encode_frame(msg_type, payload))

    def send_raw(self, data):
        self.sock.sendall(data)

    # receiving

    def recv_exact(self, count, timeout):
        """Read exactly `count` bytes within `timeout` seconds in total."""
        deadline = time.monotonic() + timeout
        buf = bytearray(count)
        view = memoryview(buf)
        got = 0
        while got < count:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise FrameTimeout(f"received {got} of {count} bytes")
            self.sock.settimeout(remaining)
            try:
                n = self.sock.recv_into(view[got:], count - got)
            except socket.timeout:
                raise FrameTimeout(f"received {got} of {count} bytes") from None
            except (ConnectionResetError, ConnectionAbortedError) as e:
                raise PeerClosed(f"reset after {got} of {count} bytes") from e
            if n == 0:
                raise PeerClosed(f"end of stream after {got} of {count} bytes")
            got += n
        return bytes(buf)

    def recv_frame(self, timeout=10.0):
        """Return (type, payload) of the next frame; raise PeerClosed, FrameTimeout or BadFrame."""
        deadline = time.monotonic() + timeout
        length, msg_type = HEADER.unpack(self.recv_exact(HEADER.size, timeout))
        if not 1 <= length <= MAX_PAYLOAD:
            raise BadFrame(f"announced payload length {length}")
        return msg_type, self.recv_exact(length, max(deadline - time.monotonic(), 0.001))

    def wait_closed(self, timeout):
        """True when the peer closes (end of stream or reset) within `timeout` seconds,
        False when the connection is still open then. Any data raises UnexpectedData."""
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return False
        except (ConnectionResetError, ConnectionAbortedError):
            return True
        if data:
            raise UnexpectedData(data)
        return True
