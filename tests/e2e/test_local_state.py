"""End to end: the headless host's own state in its data folder (--data DIR): the GUID file it
makes or keeps, the PC identifier that phones see (SHA-256 of the GUID text), and the settings file."""

import hashlib
import re

import pytest

from lab.phone.sim import Phone, check_login_reply, new_udid

GUID_FILE = "norvale.GUID"
SETTINGS_FILE = "vuzerurid.ini"
UUID_TEXT = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")
KNOWN_GUID = "0f8fad5b-d9cb-469f-a165-70867728950e"


def pc_id_seen_by_phone(host, udid):
    with Phone(host.port, udid=udid) as phone:
        reply = phone.login()
        check_login_reply(reply, "0")
        return reply["udid"]


def sha256_hex(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def settings_value(folder, key):
    """The value of key in section InitSetting, read as plain text lines."""
    section = None
    for line in (folder / SETTINGS_FILE).read_text(encoding="latin-1").splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]").strip().lower()
        elif section == "initsetting" and "=" in line:
            name, value = line.split("=", 1)
            if name.strip().lower() == key.lower():
                return value.strip()
    return None


def test_first_run_makes_the_guid_file_and_keeps_the_identity(headless_host):
    udid = new_udid("known")
    host = headless_host(known_devices=[(udid, "Known")])
    folder = host.data_dir
    raw = (folder / GUID_FILE).read_bytes()
    assert len(raw) == 72, raw  # 36 characters of UTF-16LE: no byte-order mark, terminator or line end
    text = raw.decode("utf-16-le")
    assert UUID_TEXT.fullmatch(text), text
    pc_id = pc_id_seen_by_phone(host, udid)
    assert pc_id == sha256_hex(text)
    assert settings_value(folder, "LastLangCode") == "en"
    assert (folder / "vuzerurid.sqlite").is_file()
    assert host.stop() == 0

    again = headless_host(data_dir=folder)
    assert pc_id_seen_by_phone(again, udid) == pc_id
    assert (folder / GUID_FILE).read_bytes() == raw


@pytest.mark.parametrize("content, kept", [
    ("  " + KNOWN_GUID + "\r\n", KNOWN_GUID),  # blanks and a line end around the text
    (KNOWN_GUID, KNOWN_GUID),
    (" " * 300, None),  # no text: replaced by a fresh one, and none of the old tail stays
    ("", None),
], ids=["padded", "plain", "blank", "empty"])
def test_existing_guid_file(headless_host, tmp_path, content, kept):
    folder = tmp_path / "kept"
    folder.mkdir()
    written = content.encode("utf-16-le")
    (folder / GUID_FILE).write_bytes(written)
    udid = new_udid("known")
    host = headless_host(data_dir=folder, known_devices=[(udid, "Known")])
    raw = (folder / GUID_FILE).read_bytes()
    if kept is not None:
        assert raw == written  # a file with a text is never changed
        text = kept
    else:
        assert len(raw) == 72, raw
        text = raw.decode("utf-16-le")
        assert UUID_TEXT.fullmatch(text), text
    assert pc_id_seen_by_phone(host, udid) == sha256_hex(text)


def test_data_folder_named_outside_the_ansi_code_page(headless_host, tmp_path):
    # Korean and Greek letters: no single ANSI code page holds both, so only UTF-16 reaches this folder.
    folder = tmp_path / "데이터-δεδομένα"
    udid = new_udid("known")
    host = headless_host(data_dir=folder, known_devices=[(udid, "Known")])
    text = (folder / GUID_FILE).read_bytes().decode("utf-16-le")
    assert UUID_TEXT.fullmatch(text), text
    assert settings_value(folder, "LastLangCode") == "en"
    assert pc_id_seen_by_phone(host, udid) == sha256_hex(text)
    assert sorted(p.name for p in tmp_path.iterdir()) == [folder.name]  # nothing beside it
