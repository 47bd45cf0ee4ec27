"""Screenshots of the settings page for `./x shots`: the page as it opens, the message that keeps the page
when it is left with a port outside the allowed range, and the list of paired phones (one paired on the
local network, one through the relay).

Each step drives the running program through win_probe and captures through ctx (see tools/shots.py)."""

import time

from lab import programproc
from lab.phone.sim import through_relay

SETTINGS_TAB = 1002
PAIRING_TAB = 1001
SETTINGS_PAGE = "VuzEruridSettingsWnd"
PORT_EDIT_ID = 1298
MESSAGE_BOX_TITLE = "DuvOdedov2MessageBox"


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
        # The skinned box answers through its own buttons (a WM_COMMAND to the dialog left it open).
        ctx.program.answer_message_box(programproc.Window([str(box)]), programproc.MESSAGE_FIRST_BUTTON)
        for _ in range(40):
            if not _message_box(ctx):
                break
            time.sleep(0.25)
    ctx.probe("settext", port, previous or "9999")


PAIRED_PHONES_ID = 1320
PAIRED_PHONES_PAGE = "VuzEruridPairedPhonesWnd"
PHONES_LIST_ID, PHONES_BACK_ID = 1321, 1323
PHONES = {"en": [("Kim's Pixel", False), ("Alex's iPad", True)],
          "ko": [("\uc11c\uc5f0\uc758 \ud53d\uc140", False), ("\ubbfc\uc900\uc758 \uc544\uc774\ud328\ub4dc", True)]}


def _pair(ctx, name, via_relay):
    """A phone pairs with the code the popup shows, on the local network or through the relay."""
    lab = ctx.program
    if via_relay:
        phone = through_relay(ctx.relay, name=name)
        lab.ns.call(phone.connect)
    else:
        phone = ctx.phone(name=name)

    def shown_code():
        code = lab.shown_code(30)
        if not code:
            raise RuntimeError("the pairing popup shows no code")
        return code

    try:
        phone.pair(shown_code, timeout=30)
    finally:
        phone.close()
    lab.popup_gone(20)
    time.sleep(1.0)  # the PC notices the phone's close before the next one comes


def settings_paired_phones(ctx):
    """The page with its button for the list of paired phones, and the list itself with one phone chosen."""
    for name, via_relay in PHONES.get(ctx.language, PHONES["en"]):
        _pair(ctx, name, via_relay)
    main = _main_window(ctx)
    ctx.capture("settings_paired_button", window=main)
    page = _page(ctx, main.hwnd)
    ctx.probe("click", page, PAIRED_PHONES_ID)
    panel = None
    for _ in range(40):
        panel = next((int(f[0]) for f in _rows(ctx.probe("children", main.hwnd))
                      if f[4] == PAIRED_PHONES_PAGE and f[2] == "1"), None)
        if panel:
            break
        time.sleep(0.25)
    if not panel:
        raise RuntimeError("the list of paired phones did not show")
    listview = next(int(f[0]) for f in _rows(ctx.probe("children", panel)) if f[1] == str(PHONES_LIST_ID))
    ctx.probe("select", listview, 0)
    ctx.capture("settings_paired_phones", window=main)
    ctx.probe("click", panel, PHONES_BACK_ID)
    time.sleep(0.5)


STEPS = [
    ("settings_page", settings_page),
    ("settings_refused_port", settings_refused_port),
    ("settings_paired_phones", settings_paired_phones),
]
