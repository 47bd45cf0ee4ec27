"""An X window dump (xwd's output) as a PNG file, with the standard library only: TrueColor dumps of
24 or 32 bits per pixel, as Xvfb's 24-bit screens give them."""

import struct
import zlib


def _shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift, mask


def xwd_to_png(xwd_bytes, box=None):
    """The dump as PNG bytes; with box = (left, top, right, bottom) only that part of it (clipped to
    the dump)."""
    fields = struct.unpack(">25I", xwd_bytes[:100])
    header_size, version = fields[0], fields[1]
    if version != 7:
        raise ValueError(f"not an X11 window dump (version {version})")
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise ValueError(f"{bits_per_pixel} bits per pixel are not supported")
    pixels = xwd_bytes[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"
    shifts = [_shift(m) for m in (red_mask, green_mask, blue_mask)]
    left, top, right, bottom = 0, 0, width, height
    if box is not None:
        left, top = max(0, min(box[0], width)), max(0, min(box[1], height))
        right, bottom = max(left, min(box[2], width)), max(top, min(box[3], height))
    rows = bytearray()
    for y in range(top, bottom):
        rows.append(0)  # filter: none
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        for x in range(left, right):
            chunk = line[x * step:x * step + step]
            value = int.from_bytes(chunk, "little" if order == "<" else "big")
            for shift, mask in shifts:
                rows.append(((value >> shift) & mask) * 255 // (mask or 1))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", right - left, bottom - top, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
