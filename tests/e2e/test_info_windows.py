"""End to end: the about page, the help page with the tutorial, and the phone-app promotion of the real
program (DuvOdedov2.exe) under Wine, one program start for the module. The pages sit in the main
window's page area (tab buttons 1003 help, 1004 about); the maker's launcher is the stand-in launcher,
whose exit code the tests choose ("ReRiruroda.exitcode" beside it) and whose command lines it records.

The tests run in file order: the promotion first, since it belongs to the first showing of the main
window."""

import re
from pathlib import Path

import pytest

from lab import programproc
from lab.program_fixtures import lab_fixture

START_TIMEOUT = 90.0
PROMOTION_CLASS = "DuvOdedov2Promotion"
TUTORIAL_CLASS = "DuvOdedov2Tutorial"
HELP_TAB, ABOUT_TAB = 1003, 1004
HELP_PAGE, ABOUT_PAGE = "VuzEruridHelpWnd", "VuzEruridAboutWnd"
UPDATE, APP_STORE, GOOGLE_PLAY = 4097, 4098, 4099
VERSION_LINE, STATE_LINE = 4100, 4101
USAGE_TILE, TUTORIAL_TILE, HOME_TILE = 1537, 1538, 1539
T_CLOSE, T_PREV, T_NEXT, T_START = 26214, 26215, 26216, 26217
P_CLOSE, P_GOOGLE_PLAY, P_APP_STORE = 26230, 26231, 26232
LATEST = "You have the latest version."
CHECK_FAILED = "Could not check for updates."
UM_ABOUT_UPDATE_STATE = 0x701


def project_version():
    text = (programproc.REPO / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\s*\S+\s+VERSION\s+([0-9.]+)", text).group(1)


lab = lab_fixture("info")


@pytest.fixture(scope="module")
def program(lab):
    """The program, started once without "/tray" on a first run: no "ShowMobilePromotion" yet, no web
    service (the update check fails at once and the controller starts)."""
    data = lab.reset_state({"WebApiUrl": ""})
    settings = data / "vuzerurid.ini"
    lines = [line for line in settings.read_text(encoding="utf-8").splitlines()
             if not line.startswith("ShowMobilePromotion=")]
    settings.write_text("\r\n".join(lines) + "\r\n", encoding="utf-8")
    proc = lab.start()
    yield proc
    assert lab.close_program(proc) == 0


def children(lab, window):
    return {c.hwnd: c for c in lab.children(window.hwnd)}


def child(lab, window, control_id):
    """The child with that control id among the window's direct and deeper children (first found)."""
    code, out = lab.probe("children", window.hwnd)
    for line in out.splitlines():
        f = line.split("\t")
        if len(f) >= 5 and int(f[1]) == control_id:
            return programproc.Window([f[0], "0", f[2], f[3], f[4]])
    return None


def launcher_lines(lab):
    log = lab.install / "ReRiruroda.log"
    return log.read_text(encoding="utf-8", errors="replace").splitlines() if log.exists() else []


def set_launcher_exit(lab, code):
    (lab.install / "ReRiruroda.exitcode").write_text(str(code), encoding="ascii")


def main_window(lab):
    """The main window, shown (a second start activates the running program when it is hidden)."""
    shown = lab.find(programproc.MAIN_CLASS, visible=True)
    if shown:
        return shown[0]
    second = lab.start("/tray")
    second.wait(timeout=60)
    window = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=30)
    assert window is not None, "the main window did not come up"
    return window


def open_page(lab, main, tab, name):
    assert lab.click(main, tab)
    page = lab.wait_for(lambda: next((c for c in lab.children(main.hwnd) if c.text == name and c.visible), None), 20)
    assert page is not None, f"{name} is not shown after tab {tab}"
    return page


# --- the promotion ------------------------------------------------------------------------------------

def test_promotion_comes_once_instead_of_the_main_window(lab, program):
    promotion = lab.wait_window(PROMOTION_CLASS, visible=True, timeout=START_TIMEOUT)
    assert promotion is not None, "the first showing of the main window must show the promotion instead"
    assert not lab.find(programproc.MAIN_CLASS, visible=True)
    assert "ShowMobilePromotion=N" not in lab.settings_text()
    buttons = {c.text: c for c in lab.children(promotion.hwnd)}
    assert {"X", "GooglePlay", "AppStore"} <= set(buttons), buttons
    # the language libraries name no store: no button that would lead nowhere is shown
    assert buttons["X"].visible and not buttons["GooglePlay"].visible and not buttons["AppStore"].visible
    assert lab.click(promotion, P_CLOSE)
    main = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=30)
    assert main is not None, "closing the promotion shows the main window"
    assert not lab.find(PROMOTION_CLASS, visible=True)
    assert "ShowMobilePromotion=N" in lab.settings_text()

    # never again: hidden and shown again, the main window comes directly
    lab.probe("close", main.hwnd)
    assert lab.wait_for(lambda: not lab.find(programproc.MAIN_CLASS, visible=True), 20)
    main = main_window(lab)
    assert main.visible
    assert not lab.find(PROMOTION_CLASS, visible=True)


# --- the about page ------------------------------------------------------------------------------------

@pytest.mark.parametrize("exit_code,state,update", [
    (0, LATEST, False),
    (40, "", True),
    (42, "", True),
    (7, CHECK_FAILED, False),
    (None, CHECK_FAILED, False),  # no launcher beside the program
])
def test_about_page_shows_the_version_and_the_launchers_answer(lab, program, exit_code, state, update):
    main = main_window(lab)
    open_page(lab, main, HELP_TAB, HELP_PAGE)  # leave the page, so that it asks again when it comes back
    launcher = lab.install / "ReRiruroda.exe"
    hidden_launcher = lab.install / "ReRiruroda.exe.away"
    before = len(launcher_lines(lab))
    if exit_code is None:
        launcher.rename(hidden_launcher)
    else:
        set_launcher_exit(lab, exit_code)
    try:
        page = open_page(lab, main, ABOUT_TAB, ABOUT_PAGE)
        version = child(lab, page, VERSION_LINE)
        assert version is not None and version.text == f"Version {project_version()}"

        def settled():
            line = child(lab, page, STATE_LINE)
            button = child(lab, page, UPDATE)
            if line is None or button is None:
                return None
            shown = line.text if line.visible else ""
            return (shown, button.visible) if (shown, button.visible) == (state, update) else None

        assert lab.wait_for(settled, 20), (child(lab, page, STATE_LINE), child(lab, page, UPDATE))
        lines = launcher_lines(lab)[before:]
        if exit_code is None:
            assert lines == []
        else:
            assert len(lines) == 1, lines
            assert "Command='checkversion' ProgramID='DUVODEDOV2'" in lines[0]
            assert f"RetWindowHandle='{page.hwnd}'" in lines[0], (page.hwnd, lines[0])
        # the language libraries name no store: the store buttons are not shown
        stores = {c.text for c in lab.children(page.hwnd) if c.visible}
        assert not {"GooglePlay", "AppStore"} & stores, stores
    finally:
        if exit_code is None:
            hidden_launcher.rename(launcher)
        set_launcher_exit(lab, 0)


def test_about_page_update_button_runs_the_launcher(lab, program):
    main = main_window(lab)
    open_page(lab, main, HELP_TAB, HELP_PAGE)
    set_launcher_exit(lab, 41)
    try:
        page = open_page(lab, main, ABOUT_TAB, ABOUT_PAGE)
        assert lab.wait_for(lambda: (child(lab, page, UPDATE) or programproc.Window(["0"])).visible, 20), \
            "an available update shows the update button"
        # a report the launcher never gives leaves the button away again
        assert lab.probe("post", page.hwnd, UM_ABOUT_UPDATE_STATE, 9, 0)[0] == 0
        assert lab.wait_for(lambda: not child(lab, page, UPDATE).visible, 10)
        assert child(lab, page, STATE_LINE).text == CHECK_FAILED
        assert lab.probe("post", page.hwnd, UM_ABOUT_UPDATE_STATE, 3, 0)[0] == 0
        assert lab.wait_for(lambda: child(lab, page, UPDATE).visible, 10)

        def copy_lines():  # what the launcher's copy recorded (earlier modules of this prefix may have run it)
            return [line for lines in lab.launcher_logs().values() for line in lines]
        before = len(copy_lines())
        assert lab.click(page, UPDATE)
        new = lab.wait_for(lambda: copy_lines()[before:], 30)
        assert new, "the update button did not start the launcher's copy"
        assert len(new) == 1 and "Command='run' ProgramID='DUVODEDOV2'" in new[0], new
        assert lab.find(title=programproc.MESSAGE_BOX_TITLE) == []
        assert program.poll() is None, "the program goes on after handing the update to the launcher"
    finally:
        set_launcher_exit(lab, 0)


# --- the help page and the tutorial -------------------------------------------------------------------

def tutorial_state(lab, tutorial):
    shown = {c.text: c.visible for c in lab.children(tutorial.hwnd)}
    buttons = {}
    for control_id in (T_PREV, T_NEXT, T_START, T_CLOSE):
        found = child(lab, tutorial, control_id)
        buttons[control_id] = found.visible if found else None
    return lab.probe("text", tutorial.hwnd)[1].strip(), buttons, shown


def expect_page(lab, tutorial, page):
    """The tutorial on page `page` (0-7) with that page's buttons."""
    want = {T_PREV: page > 0, T_NEXT: page < 7, T_START: page == 7, T_CLOSE: True}

    def reached():
        text, buttons, _ = tutorial_state(lab, tutorial)
        return text == f"{page + 1}/8" and buttons == want
    assert lab.wait_for(reached, 15), (page, tutorial_state(lab, tutorial)[:2])


def test_help_page_tiles_open_the_tutorial_at_its_first_page(lab, program):
    main = main_window(lab)
    page = open_page(lab, main, HELP_TAB, HELP_PAGE)
    tiles = {c.text: c for c in lab.children(page.hwnd)}
    assert {"How to use", "Tutorial", "Home page"} <= set(tiles), tiles
    # the language libraries hold no web addresses: only the tutorial's tile is shown
    assert tiles["Tutorial"].visible and not tiles["How to use"].visible and not tiles["Home page"].visible
    assert not lab.find(TUTORIAL_CLASS, visible=True)

    assert lab.click(page, TUTORIAL_TILE)
    tutorial = lab.wait_window(TUTORIAL_CLASS, visible=True, timeout=20)
    assert tutorial is not None, "the tutorial tile opens the tutorial"
    expect_page(lab, tutorial, 0)
    for page_index in range(1, 8):
        assert lab.click(tutorial, T_NEXT)
        expect_page(lab, tutorial, page_index)
    assert lab.click(tutorial, T_PREV)
    expect_page(lab, tutorial, 6)

    # only its own buttons close it
    assert lab.probe("close", tutorial.hwnd)[0] == 0
    assert lab.click(tutorial, T_NEXT)
    expect_page(lab, tutorial, 7)
    assert lab.find(TUTORIAL_CLASS, visible=True)
    assert lab.click(tutorial, T_CLOSE)
    assert lab.wait_for(lambda: not lab.find(TUTORIAL_CLASS, visible=True), 15), "the close button hides it"
    assert lab.find(TUTORIAL_CLASS, visible=False), "hidden, not destroyed"

    # opened again: from the first page; Start on the last page hides it too
    assert lab.click(page, TUTORIAL_TILE)
    tutorial = lab.wait_window(TUTORIAL_CLASS, visible=True, timeout=20)
    expect_page(lab, tutorial, 0)
    for _ in range(7):
        assert lab.click(tutorial, T_NEXT)
    expect_page(lab, tutorial, 7)
    assert lab.click(tutorial, T_START)
    assert lab.wait_for(lambda: not lab.find(TUTORIAL_CLASS, visible=True), 15), "Start hides it"
    assert lab.find(programproc.MAIN_CLASS, visible=True), "the main window stays"
