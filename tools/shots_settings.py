"""Screenshots of the settings page for `./x shots`: the page as it opens, and the message that keeps
the page when it is left with a port outside the allowed range.

Each step drives the running program through win_probe and captures through ctx (see tools/shots.py)."""

import time

SETTINGS_TAB = 1002
PAIRING_TAB = 1001
SETTINGS_PAGE = "VuzEruridSettingsWnd"
PORT_EDIT_ID = 1298
MESSAGE_BOX_TITLE = "DuvOdedov2MessageBox"
IDOK = 1


def _rows(output):
    return [line.split("\t") for line in output.splitlines() if line.count("\t") >= 4]


def _main_window(ctx):
    """The main window on the settings tab (a window with .hwnd, as ctx.show_main gives it)."""
    return ctx.show_main(SETTINGS_TAB)


def _page(ctx, main):
    for fields in _rows(ctx.probe("children", main)):
        if fields[4] == SETTINGS_PAGE:
            return int(fields[0])
    raise RuntimeError("no settings page")


def _message_box(ctx):
    for fields in _rows(ctx.probe("list")):
        if fields[2] == "1" and fields[4] == MESSAGE_BOX_TITLE:
            return int(fields[0])
    return None


def settings_page(ctx):
    main = _main_window(ctx)
    ctx.capture("settings_page", window=main)


def settings_refused_port(ctx):
    main = _main_window(ctx)
    page = _page(ctx, main.hwnd)
    port = next(int(f[0]) for f in _rows(ctx.probe("children", page)) if f[1] == str(PORT_EDIT_ID))
    previous = ctx.probe("text", port).strip()
    ctx.probe("settext", port, "80")
    ctx.probe("click", main.hwnd, PAIRING_TAB)  # leaving the page: refused with a message
    box = None
    for _ in range(40):
        box = _message_box(ctx)
        if box:
            break
        time.sleep(0.25)
    time.sleep(0.5)
    ctx.capture("settings_refused_port")
    if box:
        ctx.probe("click", box, IDOK)
        time.sleep(0.5)
    ctx.probe("settext", port, previous or "9999")


STEPS = [
    ("settings_page", settings_page),
    ("settings_refused_port", settings_refused_port),
]
