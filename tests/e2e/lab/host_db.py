"""The PC's database file as the tests see it: its expected layout, a writer that prepares a data
folder before the host starts (settings row, known phones) and readers for checking it afterwards.

Written from the table layout alone with Python's sqlite3 module; shares no code with the program.
"""

import sqlite3
import time
from pathlib import Path

FILE_NAME = "vuzerurid.sqlite"

# table -> [(column, declared type, primary key)], in creation order
TABLES = {
    "T_DatabaseVer": [
        ("F_ID", "INTEGER", 1), ("F_Ver", "TEXT", 0), ("F_Desc", "TEXT", 0),
    ],
    "T_SettingData": [
        ("F_ID", "INTEGER", 1), ("F_AuthOnlyNewDevice", "INTEGER", 0), ("F_UseFixedAuthCode", "INTEGER", 0),
        ("F_FixedAuthCode", "TEXT", 0), ("F_DefaultFolderOptionJson", "TEXT", 0), ("F_UDPPort", "INTEGER", 0),
        ("F_UpdateTime32", "INTEGER", 0), ("F_ExtraData", "TEXT", 0),
    ],
    "T_AuthDeviceList": [
        ("F_ID", "INTEGER", 1), ("F_UDID", "TEXT", 0), ("F_Name", "TEXT", 0), ("F_IsRelayType", "INTEGER", 0),
        ("F_UpdateTime32", "INTEGER", 0), ("F_ExtraData", "TEXT", 0),
    ],
    "T_PathLog": [
        ("F_ID", "INTEGER", 1), ("F_UDID", "TEXT", 0), ("F_AppName", "TEXT", 0), ("F_LastPathRoot", "TEXT", 0),
        ("F_LastPathRPath", "TEXT", 0), ("F_UpdateTime32", "INTEGER", 0), ("F_ExtraData", "TEXT", 0),
    ],
}
UNIQUE_COLUMNS = {"T_AuthDeviceList": ["F_UDID"]}
DEFAULT_FOLDER_OPTIONS = '{"dazorodi":{"useLastFolder":"y"},"direziraz":{"useLastFolder":"y"}}\n'


def _create_statement(table):
    columns = []
    for name, decl, pk in TABLES[table]:
        text = f"{name} {decl}"
        if pk:
            text += " PRIMARY KEY AUTOINCREMENT"
        if name in UNIQUE_COLUMNS.get(table, ()):
            text += " UNIQUE"
        columns.append(text)
    return f"CREATE TABLE IF NOT EXISTS {table} ({', '.join(columns)})"


def path_in(data_dir):
    return Path(data_dir) / FILE_NAME


def prepare(data_dir, auth_only_new_device=1, use_fixed_code=0, fixed_code=None, udp_port=9999,
            known_devices=()):
    """Write a database as an earlier run would have left it: tables, version row, one settings
    row and the given known phones [(udid, name)]."""
    Path(data_dir).mkdir(parents=True, exist_ok=True)
    with sqlite3.connect(path_in(data_dir)) as db:
        for table in TABLES:
            db.execute(_create_statement(table))
        db.execute("INSERT INTO T_DatabaseVer (F_Ver, F_Desc) VALUES (?,?)", ("0.1", "DB Started!"))
        db.execute("INSERT INTO T_SettingData (F_AuthOnlyNewDevice, F_UseFixedAuthCode, F_FixedAuthCode, "
                   "F_DefaultFolderOptionJson, F_UDPPort, F_UpdateTime32) VALUES (?,?,?,?,?,?)",
                   (auth_only_new_device, use_fixed_code, fixed_code, DEFAULT_FOLDER_OPTIONS, udp_port,
                    int(time.time())))
        for udid, name in known_devices:
            db.execute("INSERT INTO T_AuthDeviceList (F_UDID, F_Name, F_IsRelayType, F_UpdateTime32) "
                       "VALUES (?,?,0,?)", (udid, name, int(time.time())))
    db.close()


def open_read_only(data_dir):
    return sqlite3.connect(f"file:{path_in(data_dir)}?mode=ro", uri=True)


def table_names(db):
    return {row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")
            if not row[0].startswith("sqlite_")}


def columns(db, table):
    return [(name, decl, pk) for _, name, decl, _, _, pk in db.execute(f"PRAGMA table_info({table})")]


def unique_columns(db, table):
    found = []
    for _, index, unique, *_ in db.execute(f"PRAGMA index_list({table})"):
        if unique:
            found += [row[2] for row in db.execute(f"PRAGMA index_info({index})")]
    return found


def rows(db, table):
    """All rows of a table as dicts, in row id order."""
    cursor = db.execute(f"SELECT * FROM {table} ORDER BY F_ID")
    names = [d[0] for d in cursor.description]
    return [dict(zip(names, row)) for row in cursor]
