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


class Image:
    """Pixels as RGB bytes, three a pixel, row after row."""

    def __init__(self, width, height, rgb, left=0, top=0):
        self.width, self.height, self.rgb = width, height, rgb
        self.left, self.top = left, top  # where the dumped window was on the screen

    def paste(self, other, left, top, opacity=1.0):
        """Draws other with its top-left corner at (left, top), blended by opacity (0..1); clipped."""
        x0, y0 = max(0, left), max(0, top)
        x1, y1 = min(self.width, left + other.width), min(self.height, top + other.height)
        if x0 >= x1 or y0 >= y1:
            return
        span = (x1 - x0) * 3
        for y in range(y0, y1):
            src = ((y - top) * other.width + (x0 - left)) * 3
            dst = (y * self.width + x0) * 3
            piece = other.rgb[src:src + span]
            if opacity < 1.0:
                below = self.rgb[dst:dst + span]
                piece = bytes(int(a * opacity + b * (1.0 - opacity) + 0.5) for a, b in zip(piece, below))
            self.rgb[dst:dst + span] = piece

    def png(self, box=None):
        """PNG bytes of the image, or of box = (left, top, right, bottom) of it (clipped)."""
        left, top, right, bottom = 0, 0, self.width, self.height
        if box is not None:
            left, top = max(0, min(box[0], self.width)), max(0, min(box[1], self.height))
            right, bottom = max(left, min(box[2], self.width)), max(top, min(box[3], self.height))
        rows = bytearray()
        for y in range(top, bottom):
            rows.append(0)  # filter: none
            start = (y * self.width + left) * 3
            rows += self.rgb[start:start + (right - left) * 3]
        return _png(right - left, bottom - top, rows)


def xwd_image(xwd_bytes):
    """The dump as an Image."""
    fields = struct.unpack(">25I", xwd_bytes[:100])
    header_size, version = fields[0], fields[1]
    if version != 7:
        raise ValueError(f"not an X11 window dump (version {version})")
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    left, top = [v - (1 << 32) if v >= 1 << 31 else v for v in fields[22:24]]
    if bits_per_pixel not in (24, 32):
        raise ValueError(f"{bits_per_pixel} bits per pixel are not supported")
    pixels = xwd_bytes[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    rgb = bytearray(width * height * 3)
    if (step == 4 and byte_order == 0 and (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF)):
        # the usual layout (B G R X in memory): whole rows at once
        for y in range(height):
            line = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
            out = y * width * 3
            row = bytearray(width * 3)
            row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]
            rgb[out:out + width * 3] = row
        return Image(width, height, rgb, left, top)
    shifts = [_shift(m) for m in (red_mask, green_mask, blue_mask)]
    endian = "little" if byte_order == 0 else "big"
    at = 0
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        for x in range(width):
            value = int.from_bytes(line[x * step:x * step + step], endian)
            for shift, mask in shifts:
                rgb[at] = ((value >> shift) & mask) * 255 // (mask or 1)
                at += 1
    return Image(width, height, rgb, left, top)


def _png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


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
