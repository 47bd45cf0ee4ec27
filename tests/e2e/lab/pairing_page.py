"""Reading the program's pairing page from outside, through tools/win_probe.exe: which of its four
states shows, the key with its count-down, the phone's name. Shared by the end-to-end tests and the
screenshot steps. `probe(*args)` runs win_probe and returns its output."""

from .programproc import AUTH_CLASS, is_code, unescape, wait_for

PAGE = "VuzEruridPairingWnd"
STATES = {
    "intro": "VuzEruridPairingIntroWnd",
    "key": "VuzEruridPairingKeyWnd",
    "connected": "VuzEruridPairingConnectedWnd",
    "pending": "VuzEruridPairingRelayPendingWnd",
}
NOTICE = "VuzEruridPairingNoticeWnd"  # pairing paused / pairings that failed, over the top of the page
MAIN_CLASS = "DuvOdedov2Main"
REQUEST_KEY = 1025
RETRY = 4101
CANCEL = 4102
DISCONNECT = 39219
COUNTDOWN = 4110
PHONE_NAME = 4111
COMPUTER_NAME = 4112
PAUSED_LABEL = 4113
FAILED_LABEL = 4114
RESUME = 4103
KEY_FAILED = "\ud0a4 \ubc1c\uae09 \uc2e4\ud328"  # the key request's failure message


class Child:
    def __init__(self, fields):
        self.hwnd = int(fields[0])
        self.id = int(fields[1])
        self.visible = fields[2] == "1"
        self.cls = fields[3]
        self.text = unescape(fields[4])

    def __repr__(self):
        return f"<{self.cls} {self.id} {'shown' if self.visible else 'hidden'} {self.text!r}>"


def top_windows(probe):
    rows = [line.split("\t") for line in probe("list").splitlines()]
    return [(int(r[0]), r[2] == "1", r[3], unescape(r[4])) for r in rows if len(r) >= 5]


def children(probe, hwnd):
    rows = [line.split("\t") for line in probe("children", hwnd).splitlines()]
    return [Child(r) for r in rows if len(r) >= 5]


def main_window(probe):
    """The shown main window's handle, or None."""
    return next((hwnd for hwnd, visible, cls, _ in top_windows(probe) if visible and cls == MAIN_CLASS), None)


def page(probe, main):
    return next((c for c in children(probe, main) if c.text == PAGE), None)


def state_window(probe, main, state):
    return next((c for c in children(probe, main) if c.text == STATES[state]), None)


def showing(probe, main):
    """The states that show (normally exactly one)."""
    names = {v: k for k, v in STATES.items()}
    return sorted(names[c.text] for c in children(probe, main) if c.visible and c.text in names)


def wait(what, timeout=30.0, pause=0.3):
    return wait_for(what, timeout, pause)


def shown_code(probe, timeout=30.0):
    """The pairing code on the shown pairing popup, or None when none shows in time."""
    return wait(lambda: next((text for _, visible, cls, text in top_windows(probe)
                              if visible and cls == AUTH_CLASS and is_code(text)), None), timeout)


def key_failure_box(probe):
    """The shown message box that says the key request failed (its handle), or None."""
    for hwnd, visible, cls, title in top_windows(probe):
        if visible and cls == "#32770" and title == "":
            if any(c.text == KEY_FAILED for c in children(probe, hwnd)):
                return hwnd
    return None


def wait_state(probe, main, state, timeout=30.0):
    return wait(lambda: showing(probe, main) == [state], timeout)


class KeyView:
    """What the key state shows."""

    def __init__(self, probe, key_window):
        kids = children(probe, key_window.hwnd)
        by_id = {c.id: c for c in kids}
        rows = [c for c in kids if c.id == -1]
        self.row = rows[0].text if rows else None
        self.tiles = sorted(c.text for c in kids if c.id == 0 and c.visible and len(c.text) == 1)
        countdown = by_id.get(COUNTDOWN)
        self.countdown = countdown.text if countdown else None
        self.countdown_shown = bool(countdown and countdown.visible)
        self.retry_shown = bool(by_id.get(RETRY) and by_id[RETRY].visible)
        self.cancel_shown = bool(by_id.get(CANCEL) and by_id[CANCEL].visible)

    def __repr__(self):
        return (f"<key {self.row!r} tiles {self.tiles} {self.countdown!r}"
                f"{' retry' if self.retry_shown else ''}{' cancel' if self.cancel_shown else ''}>")


def key_view(probe, main):
    window = state_window(probe, main, "key")
    return KeyView(probe, window) if window else None


def label(probe, window, control_id):
    return next((c.text for c in children(probe, window.hwnd) if c.id == control_id), None)


def click(probe, window, control_id):
    probe("click", window.hwnd, control_id)
