"""End to end: the real program, DuvOdedov2.exe, under Wine at a display scale of 150 % (one program run
for the module). Wine takes the screen's dpi from its prefix's LogPixels values: this module sets them
to 144 for its run and back to what they were afterwards, so that the other modules see 96 dpi. The
program lays out its windows at 150 % (sizes in the screen's own pixels, which win_probe reads as a
dpi-aware program), and a phone pairs with the code read from the pairing popup's window texts."""

import pytest

from lab import programproc
from lab.phone.sim import Phone
from lab.program_fixtures import lab_fixture

START_TIMEOUT = 90.0
DPI = 144  # 150 %


lab = lab_fixture("scale", prefix="duvscale")


def px(length):
    """A length of the 100 % layout at 150 %, rounded as the program rounds (halves away from zero)."""
    return (length * 3 + 1) // 2


@pytest.fixture(scope="module")
def scaled(lab):
    kept = lab.log_pixels()
    assert lab.set_log_pixels({key: DPI for key in programproc.DPI_KEYS}), "LogPixels could not be set"
    try:
        yield
    finally:
        lab.stop_all()  # no program of this module's dpi left when the values go back
        assert lab.set_log_pixels(kept), f"LogPixels could not be set back to {kept}"
        assert lab.log_pixels() == kept


@pytest.fixture(scope="module")
def program(lab, scaled):
    lab.reset_state({"WebApiUrl": ""})
    proc = lab.start()
    port = lab.wait_listening(START_TIMEOUT)
    assert port, "the program does not listen for phones"
    main = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=START_TIMEOUT)
    assert main is not None, "the main window was not shown after the start"
    yield {"proc": proc, "port": port, "main": main}
    assert lab.close_program(proc) == 0


def size(lab, hwnd):
    left, top, right, bottom = (int(v) for v in lab.probe("rect", hwnd)[1].split())
    return right - left, bottom - top


def test_the_main_window_is_laid_out_at_150_percent(lab, program):
    main = program["main"]
    # laid out at 150 % by the program itself (a program that is not dpi aware would get 600 x 565)
    assert size(lab, main.hwnd) == (px(600), px(565)) == (900, 848)
    children = {(c.text, c.visible): c for c in lab.children(main.hwnd)}
    tab = children.get(("Connect", True))
    assert tab is not None, children.keys()
    assert size(lab, tab.hwnd) == (px(110), px(80))
    strip = [c for c in lab.children(main.hwnd) if c.text.startswith("Phone :")]
    assert strip and size(lab, strip[0].hwnd) == (900, px(40))
    assert strip[0].text == "Phone : Not connected", "screen readers read what it shows, at any scale"


def test_a_phone_pairs_with_the_code_of_the_popup_at_150_percent(lab, program):
    phone = Phone(program["port"], name="Scaled Phone", answer_pings=True)
    lab.ns.call(phone.connect)
    try:
        def shown_code():
            popup = lab.wait_window(programproc.AUTH_CLASS, visible=True, timeout=30)
            assert popup is not None, "no pairing popup"
            code = lab.shown_code(10)
            assert code, "the pairing popup shows no code"
            assert size(lab, popup.hwnd) == (px(500), px(440))
            # the key tiles: each one's window text its digit, each 90 x 110 at 100 %
            tiles = [c for c in lab.children(popup.hwnd) if len(c.text) == 1 and c.visible]
            assert "".join(t.text for t in tiles) == code
            assert all(size(lab, t.hwnd) == (px(90), px(110)) for t in tiles), [size(lab, t.hwnd) for t in tiles]
            return code

        assert phone.pair(shown_code, timeout=30)["resultcode"] == "0"  # pair() checks the whole reply
        assert lab.popup_gone(20), "the popup stays"
        pong, _ = phone.ping(timeout=10)
        assert pong["cmd"] == "pong", "the paired session runs"
    finally:
        phone.close()
