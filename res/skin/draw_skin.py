#!/usr/bin/env python3
"""Draws the skin pictures as SVG files, one per entry of the picture table in ui/skin_pictures.h.

One palette, one stroke weight and one corner radius serve every picture. Each picture is opaque and
carries the background it sits on in the windows (caption strip, status strip, white page, ...): the
buttons' states are turned into bitmaps over white, so a transparent corner would show white on a
coloured strip.

  draw_skin.py            write res/skin/*.svg (beside this script)
  draw_skin.py --out DIR  write them into DIR
  draw_skin.py --check    exit 1 when a file beside this script differs from what the script draws
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "ui", "skin_pictures.h")

# ---- the shared parameters ----
CAPTION = "#523738"      # caption strips and the tab row
CAPTION_LIGHT = "#6e5153"
CAPTION_DARK = "#3a2627"
ACCENT = "#ff7701"
ACCENT_LIGHT = "#ffa04d"
ACCENT_DARK = "#cc5f00"
HAIRLINE = "#a09192"     # one-pixel borders
WHITE = "#ffffff"
BODY = "#333333"
SECONDARY = "#666666"
MUTED = "#999999"
STATUS_BG = "#fafafa"    # status strip and help tiles
STRIP_BG = "#f5f5f5"     # promotion strip
MESSAGE_CAPTION = "#ededed"
PRESSED_GREY = "#dedede"
SOFT = "#f4f1f1"         # quiet fill inside outlined shapes (a tint of the caption colour)
TAB_NORMAL = "#978788"   # the tab labels' colours: normal, hover, selected
TAB_OVER = "#baafaf"
TAB_DOWN = WHITE
BADGE = "#2e2e2e"
BADGE_OVER = "#4a3233"
BADGE_DOWN = "#161616"

STROKE = 2               # every drawn line
RADIUS = 4               # every rounded corner
FONT = "DejaVu Sans"


def read_table(path=TABLE):
    pattern = re.compile(r"X\((\d+),\s*([A-Z0-9_]+),\s*(\d+),\s*(\d+)\)")
    with open(path, encoding="utf-8") as f:
        rows = [(int(i), n.lower(), int(w), int(h)) for i, n, w, h in pattern.findall(f.read())]
    if not rows:
        raise SystemExit(f"no pictures in {path}")
    return rows


# ---- drawing helpers (all coordinates in pixels) ----

def f(v):
    return f"{v:g}"


def rect(x, y, w, h, fill="none", stroke=None, sw=STROKE, r=RADIUS):
    s = f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}"'
    if r:
        s += f' rx="{f(r)}"'
    s += f' fill="{fill}"'
    if stroke:
        s += f' stroke="{stroke}" stroke-width="{f(sw)}"'
    return s + "/>"


def framed(w, h, fill, border=HAIRLINE):
    """A box filling the canvas with a one-pixel border on the pixel grid."""
    return rect(0.5, 0.5, w - 1, h - 1, fill, border, 1)


def circle(cx, cy, r, fill="none", stroke=None, sw=STROKE):
    s = f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}" fill="{fill}"'
    if stroke:
        s += f' stroke="{stroke}" stroke-width="{f(sw)}"'
    return s + "/>"


def path(d, stroke, sw=STROKE, fill="none"):
    return (f'<path d="{d}" fill="{fill}" stroke="{stroke}" stroke-width="{f(sw)}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def solid(d, fill):
    return f'<path d="{d}" fill="{fill}"/>'


def text(x, y, content, size, fill, weight="normal", anchor="middle"):
    # librsvg does not honour textLength: sizes are chosen so that each text fits (DejaVu Sans Bold is
    # about 0.55 em per letter: "Google Play" 6.6 em, "DuvOdedov2" 7.0 em wide).
    return (f'<text x="{f(x)}" y="{f(y)}" font-family="{FONT}" font-size="{f(size)}" '
            f'font-weight="{weight}" fill="{fill}" text-anchor="{anchor}">{content}</text>')


def svg(w, h, background, parts):
    body = "\n".join(f"  {p}" for p in parts)
    ground = f'  <rect width="{w}" height="{h}" fill="{background}"/>\n' if background else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f"{ground}{body}\n</svg>\n")


# ---- glyphs: each drawn around a centre (cx, cy) at a size s (the glyph's box edge) ----

def g_cross(cx, cy, s, colour):
    a = s / 2
    return path(f"M{f(cx - a)} {f(cy - a)} L{f(cx + a)} {f(cy + a)} M{f(cx + a)} {f(cy - a)} L{f(cx - a)} {f(cy + a)}",
                colour)


def g_minus(cx, cy, s, colour):
    return path(f"M{f(cx - s / 2)} {f(cy)} L{f(cx + s / 2)} {f(cy)}", colour)


def g_check(cx, cy, s, colour, sw=STROKE):
    return path(f"M{f(cx - s * 0.45)} {f(cy + s * 0.02)} L{f(cx - s * 0.12)} {f(cy + s * 0.33)} "
                f"L{f(cx + s * 0.45)} {f(cy - s * 0.3)}", colour, sw)


def g_chevron(cx, cy, s, colour, direction):
    a = s / 2
    if direction == "right":
        d = f"M{f(cx - a / 2)} {f(cy - a)} L{f(cx + a / 2)} {f(cy)} L{f(cx - a / 2)} {f(cy + a)}"
    elif direction == "left":
        d = f"M{f(cx + a / 2)} {f(cy - a)} L{f(cx - a / 2)} {f(cy)} L{f(cx + a / 2)} {f(cy + a)}"
    elif direction == "down":
        d = f"M{f(cx - a)} {f(cy - a / 2)} L{f(cx)} {f(cy + a / 2)} L{f(cx + a)} {f(cy - a / 2)}"
    else:
        d = f"M{f(cx - a)} {f(cy + a / 2)} L{f(cx)} {f(cy - a / 2)} L{f(cx + a)} {f(cy + a / 2)}"
    return path(d, colour)


def g_arrow_right(cx, cy, s, colour):
    a = s / 2
    return path(f"M{f(cx - a)} {f(cy)} L{f(cx + a)} {f(cy)} M{f(cx + a * 0.2)} {f(cy - a * 0.8)} "
                f"L{f(cx + a)} {f(cy)} L{f(cx + a * 0.2)} {f(cy + a * 0.8)}", colour)


def g_phone(cx, cy, w, h, colour, screen=None, sw=STROKE, fill="none"):
    parts = [rect(cx - w / 2, cy - h / 2, w, h, fill, colour, sw, min(RADIUS, w / 4))]
    if screen:
        parts.append(rect(cx - w / 2 + 3, cy - h / 2 + 4, w - 6, h - 10, screen, None, r=1))
    parts.append(circle(cx, cy + h / 2 - 3, 1, colour))
    return parts


def g_waves(x, cy, colour, radii=(5, 9)):
    """Signal arcs opening to the right from (x, cy)."""
    out = []
    for r in radii:
        dy = r * 0.8
        out.append(path(f"M{f(x + r * 0.6)} {f(cy - dy)} A{f(r)} {f(r)} 0 0 1 {f(x + r * 0.6)} {f(cy + dy)}",
                        colour))
    return out


def g_gear(cx, cy, r, colour, hub=None):
    import math
    teeth = 8
    outer, inner = r, r * 0.74
    points = []
    for i in range(teeth * 4):
        angle = (i / (teeth * 4)) * 2 * math.pi - math.pi / 2
        radius = outer if i % 4 in (1, 2) else inner
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    d = "M" + " L".join(f"{p[0]:.2f} {p[1]:.2f}" for p in points) + " Z"
    return [path(d, colour), circle(cx, cy, r * 0.32, hub or "none", colour)]


def g_question(cx, cy, s, colour):
    a = s / 2
    d = (f"M{f(cx - a * 0.5)} {f(cy - a * 0.35)} C{f(cx - a * 0.5)} {f(cy - a * 0.95)} "
         f"{f(cx + a * 0.55)} {f(cy - a * 0.95)} {f(cx + a * 0.5)} {f(cy - a * 0.3)} "
         f"C{f(cx + a * 0.45)} {f(cy + a * 0.05)} {f(cx)} {f(cy + a * 0.05)} {f(cx)} {f(cy + a * 0.4)}")
    return [path(d, colour), circle(cx, cy + a * 0.85, STROKE * 0.6, colour)]


def g_info(cx, cy, s, colour):
    a = s / 2
    return [circle(cx, cy - a * 0.7, STROKE * 0.6, colour),
            path(f"M{f(cx)} {f(cy - a * 0.2)} L{f(cx)} {f(cy + a * 0.8)}", colour)]


def g_folder(cx, cy, w, h, colour, fill="none"):
    x0, y0 = cx - w / 2, cy - h / 2
    tab = w * 0.38
    d = (f"M{f(x0)} {f(y0 + 1)} L{f(x0 + tab)} {f(y0 + 1)} L{f(x0 + tab + 2)} {f(y0 + 3)} "
         f"L{f(x0 + w)} {f(y0 + 3)} L{f(x0 + w)} {f(y0 + h)} L{f(x0)} {f(y0 + h)} Z")
    return [path(d, colour, fill=fill), path(f"M{f(x0)} {f(y0 + 6)} L{f(x0 + w)} {f(y0 + 6)}", colour)]


def g_house(cx, cy, s, colour, door):
    a = s / 2
    d = (f"M{f(cx - a)} {f(cy - a * 0.05)} L{f(cx)} {f(cy - a)} L{f(cx + a)} {f(cy - a * 0.05)} "
         f"M{f(cx - a * 0.72)} {f(cy - a * 0.3)} L{f(cx - a * 0.72)} {f(cy + a)} L{f(cx + a * 0.72)} {f(cy + a)} "
         f"L{f(cx + a * 0.72)} {f(cy - a * 0.3)}")
    return [path(d, colour), rect(cx - a * 0.2, cy + a * 0.35, a * 0.4, a * 0.65, door, None, r=1)]


def g_book(cx, cy, s, colour, mark):
    a = s / 2
    h = a * 0.8
    d = (f"M{f(cx)} {f(cy - h + 3)} C{f(cx - a * 0.4)} {f(cy - h)} {f(cx - a * 0.8)} {f(cy - h)} {f(cx - a)} {f(cy - h + 2)} "
         f"L{f(cx - a)} {f(cy + h)} C{f(cx - a * 0.8)} {f(cy + h - 2)} {f(cx - a * 0.4)} {f(cy + h - 2)} {f(cx)} {f(cy + h + 1)} "
         f"C{f(cx + a * 0.4)} {f(cy + h - 2)} {f(cx + a * 0.8)} {f(cy + h - 2)} {f(cx + a)} {f(cy + h)} "
         f"L{f(cx + a)} {f(cy - h + 2)} C{f(cx + a * 0.8)} {f(cy - h)} {f(cx + a * 0.4)} {f(cy - h)} {f(cx)} {f(cy - h + 3)} "
         f"L{f(cx)} {f(cy + h + 1)}")
    lines = "".join(f"M{f(cx + a * 0.3)} {f(cy - h * 0.45 + i * h * 0.45)} L{f(cx + a * 0.72)} {f(cy - h * 0.45 + i * h * 0.45)} "
                    for i in range(3))
    return [path(d, colour), path(lines, mark)]


def g_screen_play(cx, cy, w, h, colour, mark):
    parts = [rect(cx - w / 2, cy - h / 2, w, h, "none", colour),
             path(f"M{f(cx - w * 0.2)} {f(cy + h / 2 + 5)} L{f(cx + w * 0.2)} {f(cy + h / 2 + 5)}", colour)]
    t = h * 0.22
    parts.append(solid(f"M{f(cx - t * 0.8)} {f(cy - t)} L{f(cx + t)} {f(cy)} L{f(cx - t * 0.8)} {f(cy + t)} Z", mark))
    return parts


def g_bag(cx, cy, s, colour):
    a = s / 2
    return [rect(cx - a, cy - a * 0.45, s, a * 1.45, "none", colour, r=2),
            path(f"M{f(cx - a * 0.45)} {f(cy - a * 0.45)} L{f(cx - a * 0.45)} {f(cy - a * 0.7)} "
                 f"A{f(a * 0.45)} {f(a * 0.45)} 0 0 1 {f(cx + a * 0.45)} {f(cy - a * 0.7)} L{f(cx + a * 0.45)} {f(cy - a * 0.45)}",
                 colour)]


def g_apps(cx, cy, s, colour):
    a = s / 2
    q = a * 0.78
    return [rect(cx - a, cy - a, s, s, "none", colour),
            *[rect(cx + dx * q / 2 - q * 0.3, cy + dy * q / 2 - q * 0.3, q * 0.6, q * 0.6, colour, None, r=1)
              for dx in (-1, 1) for dy in (-1, 1)]]


def g_mark(cx, cy, r, ground, phone, wave):
    """The program's mark: a phone sending to the PC, in a circle."""
    scale = r / 36
    parts = [circle(cx, cy, r, ground)]
    pw, ph = 20 * scale, 34 * scale
    px = cx - 6 * scale
    parts.append(rect(px - pw / 2, cy - ph / 2, pw, ph, phone, None, r=RADIUS * scale))
    parts.append(rect(px - pw / 2 + 3 * scale, cy - ph / 2 + 4 * scale, pw - 6 * scale, ph - 11 * scale, ground, None,
                      r=1 * scale))
    sw = max(STROKE, STROKE * scale)
    for rr in (7, 13):
        rr *= scale
        x = px + pw / 2 + 1 * scale
        parts.append(path(f"M{f(x + rr * 0.5)} {f(cy - rr * 0.85)} A{f(rr)} {f(rr)} 0 0 1 {f(x + rr * 0.5)} "
                          f"{f(cy + rr * 0.85)}", wave, sw))
    return parts


# ---- the pictures ----

def caption_button(w, h, glyph, state, close):
    if state == "normal":
        return svg(w, h, CAPTION, [glyph(w / 2, h / 2, 8, "#e6dcdc")])
    fill = {("over", True): ACCENT, ("down", True): ACCENT_DARK,
            ("over", False): CAPTION_LIGHT, ("down", False): CAPTION_DARK}[(state, close)]
    return svg(w, h, CAPTION, [rect(0, 0, w, h, fill), glyph(w / 2, h / 2 + (1 if state == "down" else 0), 8, WHITE)])


def message_close(w, h, state):
    if state == "normal":
        return svg(w, h, MESSAGE_CAPTION, [g_cross(w / 2, h / 2, 8, SECONDARY)])
    fill = PRESSED_GREY if state == "over" else "#c6c6c6"
    return svg(w, h, MESSAGE_CAPTION, [rect(0, 0, w, h, fill), g_cross(w / 2, h / 2, 8, BODY)])


def round_button(w, h, ground, glyph, state, r):
    """Circle buttons (tile footer, tutorial arrows, popup close): outline, accent outline, accent disc."""
    cx, cy = w / 2, h / 2
    if state == "normal":
        return svg(w, h, ground, [circle(cx, cy, r, WHITE, HAIRLINE), glyph(cx, cy, CAPTION)])
    if state == "over":
        return svg(w, h, ground, [circle(cx, cy, r, WHITE, ACCENT), glyph(cx, cy, ACCENT)])
    return svg(w, h, ground, [circle(cx, cy, r + 1, ACCENT), glyph(cx, cy + 1, WHITE)])


TAB_COLOURS = {"normal": TAB_NORMAL, "over": TAB_OVER, "down": TAB_DOWN}


def tab_icon(w, h, kind, state):
    c = TAB_COLOURS[state]
    detail = ACCENT if state == "down" else c
    cx, cy = w / 2, h / 2
    if kind == "pairing":
        parts = [rect(cx - 9, cy - 11, 12, 22, "none", c, r=3),
                 rect(cx - 6, cy + 6, 6, 2, detail, None, r=1),
                 *g_waves(cx + 4, cy - 1, detail, (4, 8))]
    elif kind == "settings":
        parts = g_gear(cx, cy, 11, c, detail if state == "down" else None)
    elif kind == "help":
        parts = [circle(cx, cy, 11, "none", c), *g_question(cx, cy, 11, detail)]
    else:
        parts = [circle(cx, cy, 11, "none", c), *g_info(cx, cy, 11, detail)]
    return svg(w, h, CAPTION, parts)


def tile_icon(w, h, kind, state):
    main = CAPTION if state == "normal" else ACCENT
    detail = ACCENT if state == "normal" else ACCENT_DARK
    cx, cy = w / 2, h / 2
    if kind == "home":
        parts = g_house(cx, cy, 44, main, detail)
    elif kind == "usage":
        parts = g_book(cx, cy, 50, main, detail)
    else:
        parts = g_screen_play(cx, cy - 4, 50, 34, main, detail)
    return svg(w, h, STATUS_BG, parts)


KEY_FACE = "#f7f4f4"


def key_tile(w, h, char):
    parts = [framed(w, h, KEY_FACE)]
    cx, cy = w / 2, h / 2
    if char.isdigit():
        size = 66
        # DejaVu Sans digits are 0.729 em tall: the baseline that centres them
        parts.append(text(cx, cy + size * 0.729 / 2, char, size, CAPTION, "bold"))
    elif char == "*":
        import math
        arms = " ".join(f"M{cx:.2f} {cy:.2f} L{cx + 15 * math.cos(a):.2f} {cy + 15 * math.sin(a):.2f}"
                        for a in (math.pi / 2 + k * math.pi / 3 for k in range(6)))
        parts.append(path(arms, CAPTION, 8))
    else:
        parts.append(rect(cx - 16, cy - 4, 32, 8, HAIRLINE, None, r=RADIUS))
    return svg(w, h, WHITE, parts)


def badge(w, h, ground, label, glyph, state, big, small=None):
    fill = {"normal": BADGE, "over": BADGE_OVER, "down": BADGE_DOWN}[state]
    dy = 1 if state == "down" else 0
    gx = h * 0.5 if h > 40 else h * 0.45
    parts = [rect(0, 0, w, h, fill)]
    parts += glyph(gx, h / 2 + dy)
    tx = h * 0.95 if h > 40 else h * 0.9
    if small:
        parts.append(text(tx, h / 2 - 4 + dy, small, 9, "#d9d9d9", anchor="start"))
        parts.append(text(tx, h / 2 + 13 + dy, label, big, WHITE, "bold", "start"))
    else:
        parts.append(text(tx, h / 2 + big * 0.36 + dy, label, big, WHITE, "bold", "start"))
    return svg(w, h, ground, parts)


def store_glyph(kind, s):
    if kind == "appstore":
        return lambda cx, cy: g_apps(cx, cy, s, WHITE)
    return lambda cx, cy: g_bag(cx, cy + s * 0.1, s, WHITE)


def combo(w, h, state):
    border = {"normal": HAIRLINE, "over": ACCENT, "down": ACCENT}[state]
    face = WHITE if state != "down" else STRIP_BG
    arrow = {"normal": SECONDARY, "over": ACCENT, "down": ACCENT_DARK}[state]
    split = w - 32
    return svg(w, h, WHITE, [rect(0.5, 0.5, w - 1, h - 1, face, border, 1),
                             f'<path d="M{split + 0.5} 6 L{split + 0.5} {h - 6}" stroke="{HAIRLINE}" stroke-width="1"/>',
                             g_chevron(split + 16, h / 2 + (1 if state == "down" else 0), 8, arrow, "down")])


def folder_button(w, h, state):
    if state == "normal":
        return svg(w, h, WHITE, [framed(w, h, WHITE), *g_folder(w / 2, h / 2, 15, 11, CAPTION)])
    if state == "over":
        return svg(w, h, WHITE, [framed(w, h, WHITE, ACCENT), *g_folder(w / 2, h / 2, 15, 11, ACCENT)])
    return svg(w, h, WHITE, [framed(w, h, MESSAGE_CAPTION), *g_folder(w / 2, h / 2 + 1, 15, 11, HAIRLINE)])


def monitor(cx, top, screen, content):
    w, h = 124, 80
    x = cx - w / 2
    parts = [rect(x, top, w, h, WHITE, CAPTION),
             rect(x + 8, top + 8, w - 16, h - 16, screen, None, r=2),
             path(f"M{f(cx)} {f(top + h)} L{f(cx)} {f(top + h + 14)} M{f(cx - 24)} {f(top + h + 16)} "
                  f"L{f(cx + 24)} {f(top + h + 16)}", CAPTION)]
    return parts + content


def pairing_picture(w, h, connected):
    pc_x, phone_x, mid_y = 122, 304, 56
    screen = SOFT
    t = 12
    play = solid(f"M{pc_x - t * 0.8} {mid_y - t} L{pc_x + t} {mid_y} L{pc_x - t * 0.8} {mid_y + t} Z",
                 ACCENT if connected else HAIRLINE)
    parts = monitor(pc_x, 16, screen, [play])
    # the phone
    parts += [rect(phone_x - 25, 14, 50, 92, WHITE, CAPTION, r=8),
              rect(phone_x - 18, 26, 36, 64, screen, None, r=2),
              circle(phone_x, 98, 2, CAPTION)]
    keys = ACCENT if connected else HAIRLINE
    for row in range(3):
        for col in range(3):
            parts.append(circle(phone_x - 10 + col * 10, 42 + row * 11, 2.5, keys if (row, col) != (1, 1) else CAPTION))
    # the link between them
    x0, x1 = pc_x + 62 + 10, phone_x - 25 - 10
    if connected:
        parts.append(path(f"M{x0} {mid_y} L{x1} {mid_y}", ACCENT))
        mid = (x0 + x1) / 2
        parts += [circle(mid, mid_y, 13, ACCENT), g_check(mid, mid_y, 13, WHITE)]
    else:
        parts.append(f'<path d="M{x0} {mid_y} L{x1} {mid_y}" stroke="{HAIRLINE}" stroke-width="{STROKE}" '
                     f'stroke-dasharray="2 6" stroke-linecap="round"/>')
        mid = (x0 + x1) / 2
        parts += [circle(mid, mid_y, 13, WHITE, ACCENT), *g_waves(mid - 6, mid_y, ACCENT, (4, 8))]
    return svg(w, h, WHITE, parts)


def about_logo(w, h):
    r = 40
    text_w = 224  # 7.0 em at 32 px
    gap = 20
    total = 2 * r + gap + text_w
    x0 = (w - total) / 2
    cy = h / 2 - 6
    parts = g_mark(x0 + r, cy, r, CAPTION, WHITE, ACCENT)
    parts.append(text(x0 + 2 * r + gap, cy + 12, "DuvOdedov2", 32, CAPTION, "bold", "start"))
    parts.append(rect(x0 + 2 * r + gap + 1, cy + 24, 40, 4, ACCENT, None, r=2))
    return svg(w, h, WHITE, parts)


def caption_logo(w, h):
    # at this size the mark is the phone alone; the text is 7.0 em = 70 px wide at 10 px
    cy = h / 2
    parts = [circle(7, cy, 7, ACCENT), rect(4.5, cy - 4.5, 5, 9, WHITE, None, r=1),
             rect(5.5, cy - 3, 3, 5, ACCENT, None, r=0)]
    parts.append(text(18, cy + 3.5, "DuvOdedov2", 10, WHITE, "bold", "start"))
    return svg(w, h, CAPTION, parts)


def clock(w, h):
    cx, cy, r = w / 2, h - 12, 9
    return svg(w, h, WHITE, [rect(cx - 3, cy - r - 6, 6, 3, ACCENT, None, r=1),
                             path(f"M{f(cx)} {f(cy - r - 3)} L{f(cx)} {f(cy - r)}", ACCENT),
                             circle(cx, cy, r, WHITE, ACCENT),
                             path(f"M{f(cx)} {f(cy)} L{f(cx)} {f(cy - 5)} M{f(cx)} {f(cy)} L{f(cx + 3.5)} {f(cy + 2)}",
                                  CAPTION)])


def draw(name, w, h):
    states = ("normal", "over", "down")
    state = next((s for s in states if name.endswith("_" + s)), None)
    if name == "check_off":
        return svg(w, h, WHITE, [framed(w, h, WHITE)])
    if name == "check_on":
        return svg(w, h, WHITE, [rect(0, 0, w, h, ACCENT), g_check(w / 2, h / 2, 10, WHITE)])
    if name == "radio_off":
        return svg(w, h, WHITE, [circle(w / 2, h / 2, w / 2 - 0.5, WHITE, HAIRLINE, 1)])
    if name == "radio_on":
        return svg(w, h, WHITE, [circle(w / 2, h / 2, w / 2, ACCENT), circle(w / 2, h / 2, 3, WHITE)])
    if name.startswith("caption_close"):
        return caption_button(w, h, g_cross, state, True)
    if name.startswith("caption_minimise"):
        return caption_button(w, h, g_minus, state, False)
    if name.startswith("message_close"):
        return message_close(w, h, state)
    if name.startswith("tile_footer"):
        return round_button(w, h, STATUS_BG, lambda x, y, c: g_arrow_right(x, y, 14, c), state, 18)
    if name.startswith("tab_"):
        return tab_icon(w, h, name.split("_")[1], state)
    if name.startswith("tile_"):
        return tile_icon(w, h, name.split("_")[1], state)
    if name == "note_bullet":
        return svg(w, h, WHITE, [circle(w / 2, h / 2, 2.5, ACCENT)])
    if name == "status_off":
        return svg(w, h, STATUS_BG, [circle(w / 2, h / 2, 7, STATUS_BG, HAIRLINE)])
    if name == "status_on":
        return svg(w, h, STATUS_BG, [circle(w / 2, h / 2, 8, ACCENT), g_check(w / 2, h / 2, 9, WHITE)])
    if name == "status_phone":
        return svg(w, h, STATUS_BG, [rect(1, 2, 8, 16, CAPTION, None, r=2), rect(2.5, 4, 5, 10, STATUS_BG, None, r=0.5),
                                     circle(5, 16, 0.9, STATUS_BG)])
    if name == "clock":
        return clock(w, h)
    if name == "pairing_intro":
        return pairing_picture(w, h, False)
    if name == "pairing_connected":
        return pairing_picture(w, h, True)
    if name == "about_logo":
        return about_logo(w, h)
    if name == "caption_logo":
        return caption_logo(w, h)
    if name.startswith("folder"):
        return folder_button(w, h, state)
    if name.startswith("key_"):
        which = name[4:]
        return key_tile(w, h, which if which.isdigit() else ("*" if which == "star" else "-"))
    if name.startswith("popup_close"):
        return round_button(w, h, WHITE, lambda x, y, c: g_cross(x, y, 12, c), state, 20)
    if name.startswith("tutorial_next"):
        return round_button(w, h, WHITE, lambda x, y, c: g_chevron(x + 2, y, 16, c, "right"), state, 24)
    if name.startswith("tutorial_prev"):
        return round_button(w, h, WHITE, lambda x, y, c: g_chevron(x - 2, y, 16, c, "left"), state, 24)
    if name.startswith("app_store"):
        return badge(w, h, WHITE, "App Store", store_glyph("appstore", 20), state, 14, "Download from the")
    if name.startswith("google_play"):
        return badge(w, h, WHITE, "Google Play", store_glyph("play", 20), state, 14, "Download from")
    if name.startswith("strip_app_store"):
        return badge(w, h, STRIP_BG, "App Store", store_glyph("appstore", 13), state, 10)
    if name.startswith("strip_google_play"):
        return badge(w, h, STRIP_BG, "Google Play", store_glyph("play", 13), state, 10)
    if name.startswith("combo"):
        return combo(w, h, state)
    if name == "strip_icon":
        return svg(w, h, STRIP_BG, [rect(5, 1, 10, 18, ACCENT, None, r=2), rect(7, 3.5, 6, 10.5, WHITE, None, r=0.5),
                                    circle(10, 16.5, 1, WHITE)])
    raise SystemExit(f"no drawing for picture '{name}'")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=HERE)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    stale = []
    for _id, name, w, h in read_table():
        content = draw(name, w, h)
        target = os.path.join(HERE if args.check else args.out, name + ".svg")
        if args.check:
            try:
                with open(target, encoding="utf-8") as existing:
                    if existing.read() != content:
                        stale.append(name)
            except OSError:
                stale.append(name)
            continue
        with open(target, "w", encoding="utf-8") as out:
            out.write(content)
    if stale:
        print("out of date (run res/skin/draw_skin.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
