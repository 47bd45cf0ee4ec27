"""Screenshots of the about page, the help page, the tutorial (first and last page) and the phone-app
promotion, for tools/shots.py (./x shots), which runs this module's STEPS with its context."""

import time

from lab import programproc

HELP_TAB, ABOUT_TAB = 1003, 1004
HELP_PAGE = "VuzEruridHelpWnd"
TUTORIAL_CLASS = "DuvOdedov2Tutorial"
PROMOTION_CLASS = "DuvOdedov2Promotion"
TUTORIAL_TILE = 1538
T_NEXT, T_CLOSE = 26216, 26214
P_CLOSE = 26230
COMMAND_SHOW = 32771


class ShotError(Exception):
    pass


def _about(ctx):
    main = ctx.show_main(ABOUT_TAB)
    time.sleep(1.0)  # the launcher's answer
    ctx.capture("about", window=main)


def _help(ctx):
    main = ctx.show_main(HELP_TAB)
    ctx.capture("help", window=main)


def _open_tutorial(ctx):
    lab = ctx.program
    main = ctx.show_main(HELP_TAB)
    page = next((c for c in lab.children(main.hwnd) if c.text == HELP_PAGE and c.visible), None)
    if page is None:
        raise ShotError("the help page is not shown")
    lab.click(page, TUTORIAL_TILE)
    tutorial = lab.wait_window(TUTORIAL_CLASS, visible=True, timeout=20)
    if tutorial is None:
        raise ShotError("the tutorial did not open")
    return tutorial


def _wait_text(ctx, window, text):
    lab = ctx.program
    if not lab.wait_for(lambda: lab.probe("text", window.hwnd)[1].strip() == text, 10):
        raise ShotError(f"the tutorial did not reach {text}")


def _tutorial_first(ctx):
    tutorial = _open_tutorial(ctx)
    _wait_text(ctx, tutorial, "1/8")
    ctx.capture("tutorial-first", window=tutorial)
    ctx.program.click(tutorial, T_CLOSE)


def _tutorial_last(ctx):
    lab = ctx.program
    tutorial = _open_tutorial(ctx)
    for _ in range(7):
        lab.click(tutorial, T_NEXT)
    _wait_text(ctx, tutorial, "8/8")
    ctx.capture("tutorial-last", window=tutorial)
    lab.click(tutorial, T_CLOSE)
    lab.wait_for(lambda: not lab.find(TUTORIAL_CLASS, visible=True), 10)


def _promotion(ctx):
    """The promotion comes instead of the main window while the user has not closed it once: the
    setting is set back to a first run, the main window hidden and asked for again."""
    lab = ctx.program
    settings = lab.data_folder() / "vuzerurid.ini"
    lines = [line for line in settings.read_text(encoding="utf-8").splitlines()
             if not line.startswith("ShowMobilePromotion=")]
    settings.write_text("\r\n".join(lines) + "\r\n", encoding="utf-8")
    for main in lab.find(programproc.MAIN_CLASS, visible=True):
        lab.probe("close", main.hwnd)
    lab.wait_for(lambda: not lab.find(programproc.MAIN_CLASS, visible=True), 10)
    for dialog in lab.dialogs():
        lab.probe("click", dialog.hwnd, COMMAND_SHOW)
    promotion = lab.wait_window(PROMOTION_CLASS, visible=True, timeout=20)
    if promotion is None:
        raise ShotError("the promotion did not show")
    ctx.capture("promotion", window=promotion)
    lab.click(promotion, P_CLOSE)  # the main window comes back where the promotion was
    lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=20)


STEPS = [
    ("about", _about),
    ("help", _help),
    ("tutorial-first", _tutorial_first),
    ("tutorial-last", _tutorial_last),
    ("promotion", _promotion),
]
