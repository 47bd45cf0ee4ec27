#!/usr/bin/env python3
"""One PNG that shows every rendered skin picture with its id, to look the skin over.

  contact_sheet.py PNG_DIR OUT.png [--zoom N]

Pictures are laid out in table order on a neutral grey, each at its natural size and, when small, also
enlarged N times (default 3) beside it. Made as an SVG of embedded PNGs and rendered with rsvg-convert.
"""
import argparse
import base64
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_skin import read_table  # noqa: E402

SHEET_WIDTH = 1500
MARGIN = 16
LABEL = 16
SMALL = 64  # pictures up to this size get an enlarged copy


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("png_dir")
    parser.add_argument("out")
    parser.add_argument("--zoom", type=int, default=3)
    args = parser.parse_args()
    rsvg = shutil.which("rsvg-convert")
    if not rsvg:
        print("rsvg-convert is missing (Debian package librsvg2-bin)", file=sys.stderr)
        return 1

    cells = []
    for pid, name, w, h in read_table():
        with open(os.path.join(args.png_dir, name + ".png"), "rb") as f:
            data = base64.b64encode(f.read()).decode()
        zoom = args.zoom if max(w, h) <= SMALL else 1
        cw = w + (w * zoom + 8 if zoom > 1 else 0)
        ch = max(h, h * zoom) + LABEL
        cells.append((pid, name, w, h, data, zoom, max(cw, 6 * len(f'{pid} {name}')), ch))

    parts, x, y, row_h = [], MARGIN, MARGIN, 0
    for pid, name, w, h, data, zoom, cw, ch in cells:
        if x + cw > SHEET_WIDTH - MARGIN:
            x, y, row_h = MARGIN, y + row_h + MARGIN, 0
        href = f"data:image/png;base64,{data}"
        parts.append(f'<image x="{x}" y="{y}" width="{w}" height="{h}" href="{href}"/>')
        if zoom > 1:
            parts.append(f'<image x="{x + w + 8}" y="{y}" width="{w * zoom}" height="{h * zoom}" '
                         f'style="image-rendering:pixelated" href="{href}"/>')
        parts.append(f'<text x="{x}" y="{y + ch - 3}" font-family="DejaVu Sans" font-size="10" fill="#444">'
                     f'{pid} {name}</text>')
        x += cw + MARGIN
        row_h = max(row_h, ch)
    height = y + row_h + MARGIN
    sheet = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SHEET_WIDTH}" height="{height}">\n'
             f'<rect width="{SHEET_WIDTH}" height="{height}" fill="#c8c8c8"/>\n' + "\n".join(parts) + "\n</svg>\n")
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as tmp:
        tmp.write(sheet)
    try:
        subprocess.run([rsvg, "--format=png", "-o", args.out, tmp.name], check=True)
    finally:
        os.unlink(tmp.name)
    print(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
