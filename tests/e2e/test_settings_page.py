"""End to end: the settings page of the real program under Wine (one program start for the module, in a
network namespace of its own). The page is driven as the user drives it: check boxes and radio items
clicked, texts typed into the edits, tabs switched; what it stored is read from the database file, the
settings file and the network namespace's sockets.

Leaving the page with an invalid value keeps the page, tells the user in a message box and stores
nothing; valid values are stored when the page is left; the language list switches every text at once."""

import os
import socket
import subprocess
import tempfile
import time

import pytest

from lab import REPO, host_db, programproc
from lab.program_fixtures import lab_fixture

START_TIMEOUT = 120.0
SETTINGS_PAGE = "VuzEruridSettingsWnd"
PAIRING_PAGE = "VuzEruridPairingWnd"
PAIRING_TAB, SETTINGS_TAB = 1001, 1002
TEXT_EDIT_ID, PORT_EDIT_ID, LANGUAGE_ID = 1297, 1298, 1313
WM_LBUTTONDOWN, WM_LBUTTONUP, WM_COMMAND = 0x0201, 0x0202, 0x0111
BM_GETCHECK, CB_GETCOUNT, CB_GETCURSEL, CB_SETCURSEL, CB_GETLBTEXTLEN = 0x00F0, 0x0146, 0x0147, 0x014E, 0x0149
CBN_SELCHANGE = 1
IDOK = 1


def library_strings(code):
    """The strings of a language library's resource script: {define name: text}."""
    strings = {}
    for line in (REPO / f"lang/{code}/{code}.rc").read_text(encoding="utf-8").splitlines():
        parts = line.strip().split(None, 1)
        if len(parts) == 2 and parts[0].startswith("IDS_") and parts[1].startswith('"'):
            strings[parts[0]] = parts[1][1:-1]
    return strings


EN = library_strings("en")
KO = library_strings("ko")


lab = lab_fixture("settings", prefix="duvset")


class Program:
    """The running program with its main window on the settings page's tab."""

    def __init__(self, lab):
        self.lab = lab
        self.begin()

    def begin(self):
        lab = self.lab
        self.data = lab.reset_state()
        reg(lab, "delete", RUN_KEY, "/v", "ZUN Remote2", "/f")  # start-with-Windows off
        self.proc = lab.start()
        self.main = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=START_TIMEOUT)
        assert self.main is not None, "the main window did not come up"
        assert lab.wait_listening(60), "the controller did not start (no phone port)"
        assert lab.wait_for(lambda: self.settings_row() is not None, 30), "no settings row in the database"

    # --- windows ---

    def all_children(self):
        return self.lab.children(self.main.hwnd)

    def page(self, name=SETTINGS_PAGE):
        found = [w for w in self.all_children() if w.text == name]
        assert found, f"no page {name}"
        return found[0]

    def controls(self):
        """The page's controls (and theirs) with their control ids."""
        code, out = self.lab.probe("children", self.page().hwnd)
        assert code == 0
        found = []
        for fields in (line.split("\t") for line in out.splitlines()):
            if len(fields) >= 5:
                window = programproc.Window([fields[0], "0", fields[2], fields[3], fields[4]])
                window.ident = int(fields[1])
                found.append(window)
        return found

    def control(self, text=None, ident=None, nth=0, cls=None):
        found = [w for w in self.controls() if (text is None or w.text == text)
                 and (ident is None or self._id(w) == ident) and (cls is None or w.cls == cls)]
        assert len(found) > nth, f"no control text={text!r} id={ident} #{nth}: {self.controls()}"
        return found[nth]

    def _id(self, window):
        return window.ident

    def probe(self, *args):
        code, out = self.lab.probe(*args)
        assert code == 0, f"win_probe {args} failed"
        return out.strip()

    def show_tab(self, tab):
        self.probe("click", self.main.hwnd, tab)

    def on_settings(self):
        """The settings tab shown."""
        self.show_tab(SETTINGS_TAB)
        assert self.lab.wait_for(lambda: self.page().visible, 20), "the settings page was not shown"

    def leave(self):
        """Ask for the pairing tab: True when the settings page was left."""
        self.show_tab(PAIRING_TAB)
        return bool(self.lab.wait_for(lambda: self.page(PAIRING_PAGE).visible, 10, pause=0.3))

    def click(self, window):
        self.probe("post", window.hwnd, WM_LBUTTONDOWN, 1, 0)
        self.probe("post", window.hwnd, WM_LBUTTONUP, 0, 0)

    def checked(self, window):
        return self.probe("send", window.hwnd, BM_GETCHECK, 0, 0) == "1"

    def set_checked(self, label, on):
        box = self.control(text=label)
        if self.checked(box) != on:
            self.click(box)
            assert self.lab.wait_for(lambda: self.checked(box) == on, 10), f"{label!r} did not toggle"

    def type_into(self, window, text):
        self.probe("settext", window.hwnd, text)

    def text(self, window):
        return programproc.unescape(self.probe("text", window.hwnd))

    def radio_items(self, caption):
        group = self.control(text=caption)
        return self.lab.children(group.hwnd)

    def choose(self, caption, index):
        item = self.radio_items(caption)[index]
        self.click(item)
        assert self.lab.wait_for(lambda: self.checked(self.radio_items(caption)[index]), 10)

    def edits(self):
        return {"code": self.control(ident=TEXT_EDIT_ID, nth=0), "video": self.control(ident=TEXT_EDIT_ID, nth=1),
                "audio": self.control(ident=TEXT_EDIT_ID, nth=2), "port": self.control(ident=PORT_EDIT_ID)}

    def message_boxes(self):
        return self.lab.find(title=programproc.MESSAGE_BOX_TITLE, visible=True)

    def box_texts(self, box):
        return [c.text for c in self.lab.children(box.hwnd)]

    def close_box(self, box):
        assert self.lab.answer_message_box(box, programproc.MESSAGE_FIRST_BUTTON)
        assert self.lab.wait_for(lambda: not self.message_boxes(), 10), "the message box stayed"

    # --- what is stored ---

    def settings_row(self):
        try:
            with host_db.open_read_only(self.data) as db:
                rows = db.execute("SELECT F_ID, F_AuthOnlyNewDevice, F_UseFixedAuthCode, F_FixedAuthCode, "
                                  "F_DefaultFolderOptionJson, F_UDPPort, F_UpdateTime32 FROM T_SettingData "
                                  "ORDER BY F_ID").fetchall()
            return rows[-1] if rows else None
        except Exception:
            return None

    def stored(self):
        """Everything the page could write: the settings row and the settings file."""
        return self.settings_row(), self.lab.settings_text()

    def udp_ports(self):
        return {port for (proto, port) in self.lab.ns.sockets() if proto == "udp"}


@pytest.fixture(scope="module")
def program(lab):
    running = Program(lab)
    yield running
    lab.stop_all()


@pytest.fixture
def page(program):
    """The settings page shown with the stored values; left again afterwards when it lets go."""
    assert not program.message_boxes()
    program.on_settings()
    yield program
    for box in program.message_boxes():
        program.close_box(box)
    # A case that failed half-way may leave a value the page refuses; the next case starts afresh then.
    try:
        settled = program.leave() and not program.message_boxes()
    except AssertionError:  # the main window or a page is gone
        settled = False
    if not settled:
        program.begin()


def test_page_shows_every_control_with_the_stored_values(page):
    texts = [c.text for c in page.controls()]
    for name in ("IDS_SETTING_START", "IDS_SETTING_PAIRING", "IDS_SETTING_FOLDERS", "IDS_SETTING_NETWORK",
                 "IDS_SETTING_LANGUAGE", "IDS_SETTING_AUTORUN", "IDS_SETTING_REMEMBER_PHONES",
                 "IDS_SETTING_FIXED_CODE", "IDS_SETTING_FIXED_CODE_NOTE", "IDS_SETTING_VIDEO", "IDS_SETTING_AUDIO",
                 "IDS_SETTING_PORT_NOTE"):
        assert EN[name] in texts, f"{name} {EN[name]!r} missing from {texts}"
    for caption in (EN["IDS_SETTING_VIDEO"], EN["IDS_SETTING_AUDIO"]):
        items = page.radio_items(caption)
        assert [i.text for i in items] == [EN["IDS_SETTING_LAST_FOLDER"], EN["IDS_SETTING_THIS_FOLDER"]]
        assert page.checked(items[0]) and not page.checked(items[1]), "a new database uses the last folder"
    assert not page.checked(page.control(text=EN["IDS_SETTING_AUTORUN"]))
    assert page.checked(page.control(text=EN["IDS_SETTING_REMEMBER_PHONES"]))
    assert not page.checked(page.control(text=EN["IDS_SETTING_FIXED_CODE"]))
    edits = page.edits()
    assert page.text(edits["port"]) == "9999"
    # a fresh profile's media folders: the user's Videos and Music folders
    assert page.text(edits["video"]).lower().endswith("\\videos"), page.text(edits["video"])
    assert page.text(edits["audio"]).lower().endswith("\\music"), page.text(edits["audio"])
    assert page.control(ident=1281).text == "Sel" and page.control(ident=1282).text == "Sel"
    combo = page.control(ident=LANGUAGE_ID)
    assert combo.text == EN["IDS_LANGUAGE_NAME"]
    assert int(page.probe("send", combo.hwnd, CB_GETCOUNT, 0, 0)) >= 2, "English and Korean are listed"
    # an unchanged page is left without a word and without a write
    before = page.stored()
    assert page.leave()
    assert not page.message_boxes()
    assert page.stored() == before


def refuse_code(p, edits):
    p.set_checked(EN["IDS_SETTING_FIXED_CODE"], True)
    p.type_into(edits["code"], "123")


def undo_code(p, edits):
    p.type_into(edits["code"], "")
    p.set_checked(EN["IDS_SETTING_FIXED_CODE"], False)


def refuse_video(p, edits):
    # (the path first: "this folder" with a usable path is stored as soon as it is chosen)
    p.kept_folder = p.text(edits["video"])
    p.type_into(edits["video"], "C:\\no such folder\\videos")
    p.choose(EN["IDS_SETTING_VIDEO"], 1)


def undo_video(p, edits):
    p.type_into(edits["video"], p.kept_folder)
    p.choose(EN["IDS_SETTING_VIDEO"], 0)


def refuse_audio(p, edits):
    p.kept_folder = p.text(edits["audio"])
    p.type_into(edits["audio"], "")
    p.choose(EN["IDS_SETTING_AUDIO"], 1)  # with an empty path


def undo_audio(p, edits):
    p.type_into(edits["audio"], p.kept_folder)
    p.choose(EN["IDS_SETTING_AUDIO"], 0)


def port_text(text):
    def change(p, edits):
        p.type_into(edits["port"], text)
    return change


def undo_port(p, edits):
    p.type_into(edits["port"], "9999")


REFUSALS = [
    # (case, change, message string, restore; None: the page itself put the port back)
    ("code of three digits", refuse_code, "IDS_SETTING_BAD_CODE", undo_code),
    ("video folder that does not exist", refuse_video, "IDS_SETTING_BAD_FOLDER", undo_video),
    ("audio folder left empty", refuse_audio, "IDS_SETTING_BAD_FOLDER", undo_audio),
    ("port 80", port_text("80"), "IDS_SETTING_BAD_PORT", None),
    ("port 50000", port_text("50000"), "IDS_SETTING_BAD_PORT", None),
    ("port of letters", port_text("99a"), "IDS_SETTING_BAD_PORT", None),
]


@pytest.mark.parametrize("case,change,message,undo", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_an_invalid_value_keeps_the_page_and_stores_nothing(page, case, change, message, undo):
    edits = page.edits()
    before = page.stored()
    change(page, edits)
    page.show_tab(PAIRING_TAB)
    box = page.lab.wait_for(page.message_boxes, 20)
    assert box, f"{case}: no message when the page was left"
    texts = page.box_texts(box[0])
    assert EN[message] in texts, f"{case}: {texts}"
    assert EN["IDS_MESSAGE_TITLE"] in texts, f"{case}: the title is string 149: {texts}"
    page.close_box(box[0])
    time.sleep(0.5)
    assert page.page().visible and not page.page(PAIRING_PAGE).visible, f"{case}: the page was left"
    assert page.stored() == before, f"{case}: something was stored"
    if undo is None:
        assert page.text(edits["port"]) == "9999", "an invalid port is replaced by the stored one"
    else:
        undo(page, edits)
    assert page.leave(), f"{case}: the page could not be left after the repair"
    assert page.stored() == before


def test_a_port_another_program_holds_is_refused(page, lab):
    held = lab.ns.call(lambda: _bind_udp(30001))
    try:
        edits = page.edits()
        before = page.stored()
        page.type_into(edits["port"], "30001")
        page.show_tab(PAIRING_TAB)
        box = lab.wait_for(page.message_boxes, 20)
        assert box and EN["IDS_SETTING_PORT_BUSY"] in page.box_texts(box[0])
        page.close_box(box[0])
        assert page.page().visible
        assert page.text(edits["port"]) == "30001", "a busy port stays in the edit for the user to change"
        assert page.stored() == before
        assert 9999 in page.udp_ports(), "discovery stays where it was"
        page.type_into(edits["port"], "9999")
        assert page.leave()
    finally:
        held.close()


def _bind_udp(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", port))
    return s


def test_closing_the_main_window_with_an_invalid_value_keeps_it_open(page):
    edits = page.edits()
    page.type_into(edits["port"], "80")
    page.probe("close", page.main.hwnd)
    box = page.lab.wait_for(page.message_boxes, 20)
    assert box and EN["IDS_SETTING_BAD_PORT"] in page.box_texts(box[0])
    page.close_box(box[0])
    assert page.lab.find(programproc.MAIN_CLASS, visible=True), "the main window was closed"
    assert page.page().visible
    assert page.leave()


def test_a_free_port_applies_when_the_edit_loses_the_focus(page):
    edits = page.edits()
    page.click(edits["port"])  # the edit takes the focus
    page.type_into(edits["port"], "12000")
    # the focus moves on: to the selected item of a radio group, which changes nothing there
    page.click(page.radio_items(EN["IDS_SETTING_VIDEO"])[0])
    assert page.lab.wait_for(lambda: page.settings_row()[5] == 12000, 20), "the port was not stored at once"
    assert page.lab.wait_for(lambda: 12000 in page.udp_ports() and 9999 not in page.udp_ports(), 20), \
        f"discovery did not move: {page.udp_ports()}"
    after = page.stored()
    assert page.leave()
    assert page.stored() == after, "leaving stores nothing more"
    # and back, the same way
    page.on_settings()
    edits = page.edits()
    page.click(edits["port"])
    page.type_into(edits["port"], "9999")
    page.click(page.radio_items(EN["IDS_SETTING_VIDEO"])[0])
    assert page.lab.wait_for(lambda: page.settings_row()[5] == 9999, 20)


def test_valid_values_are_stored_when_the_page_is_left(page, lab):
    folder = lab.wine.prefix / "drive_c/settings videos"
    folder.mkdir(exist_ok=True)
    edits = page.edits()
    page.set_checked(EN["IDS_SETTING_REMEMBER_PHONES"], False)
    page.set_checked(EN["IDS_SETTING_FIXED_CODE"], True)
    page.type_into(edits["code"], "2468")
    page.choose(EN["IDS_SETTING_VIDEO"], 1)
    page.type_into(edits["video"], "C:\\settings videos")
    page.type_into(edits["port"], "12001")
    assert page.leave(), "valid values must let the page go"
    assert not page.message_boxes()
    row = page.settings_row()
    assert row[1] == 0, "only new phones: off"
    assert (row[2], row[3]) == (1, "2468"), "the fixed code"
    assert '"reservedFolderPath":"C:\\\\settings videos"' in row[4] and '"useLastFolder":"n"' in row[4], row[4]
    assert row[5] == 12001
    assert lab.wait_for(lambda: 12001 in page.udp_ports(), 20), "discovery moved to the new port"

    # shown again, the page reads what was stored
    page.on_settings()
    edits = page.edits()
    assert not page.checked(page.control(text=EN["IDS_SETTING_REMEMBER_PHONES"]))
    assert page.checked(page.control(text=EN["IDS_SETTING_FIXED_CODE"]))
    assert page.text(edits["video"]) == "C:\\settings videos"
    assert page.checked(page.radio_items(EN["IDS_SETTING_VIDEO"])[1])
    assert page.text(edits["port"]) == "12001"

    # the immediate changes: the check boxes store at once
    before = page.settings_row()
    page.set_checked(EN["IDS_SETTING_REMEMBER_PHONES"], True)
    assert lab.wait_for(lambda: page.settings_row()[1] == 1, 10), "only new phones was not stored at once"
    assert page.settings_row()[2:6] == before[2:6]


def test_sel_opens_the_folder_browser_at_the_folder_and_its_choice_is_stored(page, lab):
    (lab.wine.prefix / "drive_c/settings music").mkdir(exist_ok=True)
    edits = page.edits()
    page.choose(EN["IDS_SETTING_AUDIO"], 1)
    page.type_into(edits["audio"], "C:\\settings music")
    before = {w.hwnd for w in lab.find(cls="#32770")}
    page.probe("click", page.page().hwnd, 1282)  # "Sel" of the audio row
    browser = lab.wait_for(lambda: [w for w in lab.find(cls="#32770", visible=True) if w.hwnd not in before], 30)
    assert browser, "no folder browser"
    texts = [c.text for c in lab.children(browser[0].hwnd)]
    assert EN["IDS_SETTING_BROWSE_AUDIO"] in texts, f"the browser's title is string 145: {texts}"
    page.probe("click", browser[0].hwnd, IDOK)  # the folder it opened at
    assert lab.wait_for(lambda: not [w for w in lab.find(cls="#32770", visible=True) if w.hwnd not in before], 20)
    assert page.text(edits["audio"]).lower() == "c:\\settings music"
    assert page.leave()
    row = page.settings_row()
    assert '"reservedFolderPath":"C:\\\\settings music"' in row[4].replace("c:", "C:"), row[4]
    # back to the last folder for the tests after this one
    page.on_settings()
    page.choose(EN["IDS_SETTING_AUDIO"], 0)
    assert page.leave()


def test_start_with_windows_writes_the_run_entry(page, lab):
    box = EN["IDS_SETTING_AUTORUN"]
    page.set_checked(box, True)
    assert lab.wait_for(lambda: run_entry(lab) is not None, 20), "no Run-key entry"
    assert run_entry(lab).endswith('DuvOdedov2.exe" /tray'), run_entry(lab)
    page.set_checked(box, False)
    assert lab.wait_for(lambda: run_entry(lab) is None, 20), "the Run-key entry stayed"


RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"


def reg(lab, *args):
    """The prefix's own reg.exe; its output (through a file: Wine's helpers may hold a pipe open)."""
    env = dict(os.environ, WINEDEBUG="-all")
    with tempfile.TemporaryFile() as out:
        subprocess.run(lab.command("reg", *args), env=env, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL, timeout=60)
        out.seek(0)
        return out.read().decode("utf-8", "replace")


def run_entry(lab):
    """The value "ZUN Remote2" of the user's Run key; None when there is none."""
    for line in reg(lab, "query", RUN_KEY, "/v", "ZUN Remote2").splitlines():
        if "ZUN Remote2" in line and "REG_SZ" in line:
            return line.split("REG_SZ", 1)[1].strip()
    return None


def select_language(page, name):
    combo = page.control(ident=LANGUAGE_ID)
    count = int(page.probe("send", combo.hwnd, CB_GETCOUNT, 0, 0))
    for index in range(count):
        page.probe("send", combo.hwnd, CB_SETCURSEL, index, 0)
        if page.text(combo) == name:
            # what the list tells its page when the user picks an item
            page.probe("post", page.page().hwnd, WM_COMMAND, (CBN_SELCHANGE << 16) | LANGUAGE_ID, combo.hwnd)
            return
    raise AssertionError(f"{name!r} is not in the language list")


def test_the_language_list_switches_every_text_at_once(page, lab):
    select_language(page, KO["IDS_LANGUAGE_NAME"])
    korean = [KO[n] for n in ("IDS_SETTING_START", "IDS_SETTING_AUTORUN", "IDS_SETTING_PORT_NOTE",
                              "IDS_SETTING_VIDEO")]
    assert lab.wait_for(lambda: all(t in [c.text for c in page.controls()] for t in korean), 30), \
        f"the page's texts did not change: {[c.text for c in page.controls()]}"
    assert page.page().visible, "the page stays on the screen"
    assert page.control(ident=LANGUAGE_ID).text == KO["IDS_LANGUAGE_NAME"]
    # the group's caption changes before its items are made again: wait for the items themselves
    expected = [KO["IDS_SETTING_LAST_FOLDER"], KO["IDS_SETTING_THIS_FOLDER"]]
    assert lab.wait_for(lambda: [i.text for i in page.radio_items(KO["IDS_SETTING_VIDEO"])] == expected, 10), \
        f"the folder choices are {[i.text for i in page.radio_items(KO['IDS_SETTING_VIDEO'])]}"
    assert lab.wait_for(lambda: "LastLangCode=ko" in lab.settings_text(), 10), lab.settings_text()

    # choosing the current language again changes nothing
    before = lab.settings_text()
    select_language(page, KO["IDS_LANGUAGE_NAME"])
    time.sleep(1)
    assert lab.settings_text() == before

    # Korean messages, too
    edits = page.edits()
    page.type_into(edits["port"], "80")
    page.show_tab(PAIRING_TAB)
    box = lab.wait_for(page.message_boxes, 20)
    assert box and KO["IDS_SETTING_BAD_PORT"] in page.box_texts(box[0])
    page.close_box(box[0])

    select_language(page, EN["IDS_LANGUAGE_NAME"])
    assert lab.wait_for(lambda: EN["IDS_SETTING_AUTORUN"] in [c.text for c in page.controls()], 30)
    assert lab.wait_for(lambda: "LastLangCode=en" in lab.settings_text(), 10)
    assert page.leave()
