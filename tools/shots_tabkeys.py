"""Screenshots of the keyboard's focus mark for `./x shots`: keys typed into the main window as a user
types them (win_probe keys), then the window with the focused control's mark. The module's name sorts
after the others on purpose: once the keyboard moved the focus in the main window, its focus marks show
for the rest of that program run, and the other modules' pictures are taken without them.

Each step drives the running program through win_probe and captures through ctx (see tools/shots.py)."""

import time

SETTINGS_TAB = 1002
HELP_TAB = 1003


def _focused_text(ctx, main):
    fields = ctx.probe("focus", main.hwnd).strip().split("\t")
    return fields[3] if len(fields) > 3 else None


def _tab_to(ctx, main, text, limit=16):
    """Tab until the control with that window text has the focus."""
    for _ in range(limit):
        ctx.probe("keys", main.hwnd, "tab")
        time.sleep(0.2)
        if _focused_text(ctx, main) == text:
            return
    raise RuntimeError(f"Tab never reached {text!r}")


def _labels(ctx):
    if ctx.language == "ko":
        return {"box": "처음 연결하는 휴대폰에만 코드 묻기", "group": "동영상", "tile": "따라 하기"}
    return {"box": "Ask for a code only from new phones", "group": "Video", "tile": "Tutorial"}


def settings_marks(ctx):
    main = ctx.show_main(SETTINGS_TAB)
    labels = _labels(ctx)
    _tab_to(ctx, main, labels["box"])
    ctx.capture("settings-check-box", window=main)
    _tab_to(ctx, main, labels["group"])
    ctx.capture("settings-radio-group", window=main)


def help_marks(ctx):
    main = ctx.show_main(HELP_TAB)
    _tab_to(ctx, main, _labels(ctx)["tile"])
    ctx.capture("help-tile", window=main)


STEPS = [
    ("settings", settings_marks),
    ("help", help_marks),
]
