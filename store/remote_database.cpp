/*
 * Persists controller settings, paired devices and last-used paths in one SQLite file, through a
 * RemoteDatabase that owns a single serialized connection. Each operation prepares its own
 * Statement, binds its parameters, steps, and then finalises when the Statement leaves scope.
 * Every failure, exceptions included, becomes false or a silent return. Open must succeed and
 * CreateTables must have run before any read or write works. The folder options of a settings row
 * travel as JSON text, built by BuildFolderOptionsJson and applied by ApplyFolderOptionsJson.
 * ConnectionLock keeps a step together with the row id or change count it produced when other
 * threads share the connection.
 */
#include "store/remote_database.h"

#include <sqlite3.h>

#include <string_view>
#include <vector>

#include <json/json.h>

#include "net/json_text.h"

namespace VuzErurid::Controller {

namespace {

// The statements, character for character as they run against the file.
constexpr std::string_view kCreateDatabaseVer =
    "CREATE TABLE IF NOT EXISTS T_DatabaseVer (F_ID INTEGER PRIMARY KEY AUTOINCREMENT, F_Ver TEXT, "
    "F_Desc TEXT)";
// F_ExtraData is never written or read by the code here. F_UpdateTime32 is set only by the
// database clock inside the statements.
constexpr std::string_view kCreateSettingData =
    "CREATE TABLE IF NOT EXISTS T_SettingData (F_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "F_AuthOnlyNewDevice INTEGER, F_UseFixedAuthCode INTEGER, F_FixedAuthCode TEXT, "
    "F_DefaultFolderOptionJson TEXT, F_UDPPort INTEGER, F_UpdateTime32 INTEGER, F_ExtraData TEXT)";
constexpr std::string_view kCreateAuthDeviceList =
    "CREATE TABLE IF NOT EXISTS T_AuthDeviceList (F_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "F_UDID TEXT UNIQUE, F_Name TEXT, F_IsRelayType INTEGER, F_UpdateTime32 INTEGER, F_ExtraData TEXT)";
constexpr std::string_view kCreatePathLog =
    "CREATE TABLE IF NOT EXISTS T_PathLog (F_ID INTEGER PRIMARY KEY AUTOINCREMENT, F_UDID TEXT, "
    "F_AppName TEXT, F_LastPathRoot TEXT, F_LastPathRPath TEXT, F_UpdateTime32 INTEGER, "
    "F_ExtraData TEXT)";

constexpr std::string_view kInsertVersion = "INSERT INTO T_DatabaseVer (F_Ver, F_Desc) VALUES (?,?)";
constexpr std::string_view kSchemaVersion = "0.1";
constexpr std::string_view kSchemaDescription = "DB Started!";

// The newest row by write time is taken, so when several rows exist only that one is read.
constexpr std::string_view kSelectSettings =
    "SELECT F_ID, F_AuthOnlyNewDevice, F_UseFixedAuthCode, F_FixedAuthCode, F_DefaultFolderOptionJson, "
    "F_UDPPort, F_UpdateTime32, F_ExtraData FROM T_SettingData ORDER BY F_UpdateTime32 DESC LIMIT 1";
// The row id is appended in decimal.
constexpr std::string_view kUpdateSettingsPrefix =
    "UPDATE T_SettingData SET F_AuthOnlyNewDevice = ?, F_UseFixedAuthCode = ?, F_FixedAuthCode = ?, "
    "F_DefaultFolderOptionJson = ?, F_UDPPort = ?, F_UpdateTime32 = strftime('%s','now') WHERE F_ID = ";
constexpr std::string_view kInsertSettings =
    "INSERT INTO T_SettingData (F_AuthOnlyNewDevice, F_UseFixedAuthCode, F_FixedAuthCode, "
    "F_DefaultFolderOptionJson, F_UDPPort, F_UpdateTime32) VALUES (?,?,?,?,?,strftime('%s','now'))";

// Together with the UNIQUE F_UDID, INSERT OR REPLACE turns pairing a known device again into a
// replacement of its row, with a fresh time and a new F_ID.
constexpr std::string_view kInsertAuthDevice =
    "INSERT OR REPLACE INTO T_AuthDeviceList(F_UDID, F_Name, F_IsRelayType, F_UpdateTime32) "
    "VALUES(?,?,?,strftime('%s','now'))";
constexpr std::string_view kCountAuthDevice = "SELECT count(F_ID) FROM T_AuthDeviceList WHERE F_UDID = ?";
// When two times are equal, the row with the higher F_ID, the later insert, comes first.
constexpr std::string_view kListAuthDevices =
    "SELECT F_UDID, F_Name, F_IsRelayType, F_UpdateTime32 FROM T_AuthDeviceList "
    "ORDER BY F_UpdateTime32 DESC, F_ID DESC";
constexpr std::string_view kDeleteAuthDevice = "DELETE FROM T_AuthDeviceList WHERE F_UDID = ?";

// The pair F_UDID and F_AppName is not unique in the table, so this reads the newest matching row.
constexpr std::string_view kSelectLastPath =
    "SELECT F_LastPathRoot, F_LastPathRPath FROM T_PathLog WHERE F_UDID = ? and F_AppName = ? "
    "ORDER BY F_UpdateTime32 DESC LIMIT 1";
constexpr std::string_view kFindPathRow = "SELECT F_ID FROM T_PathLog WHERE F_UDID = ? and F_AppName = ?";
// The row id is appended in decimal.
constexpr std::string_view kUpdatePathPrefix =
    "UPDATE T_PathLog SET F_UDID = ?, F_AppName = ?, F_LastPathRoot = ?, F_LastPathRPath = ?, "
    "F_UpdateTime32 = strftime('%s','now') WHERE F_ID = ";
constexpr std::string_view kInsertPath =
    "INSERT INTO T_PathLog(F_UDID, F_AppName, F_LastPathRoot, F_LastPathRPath, F_UpdateTime32) "
    "VALUES(?,?,?,?,strftime('%s','now'))";

// Folder options members.
constexpr const char* kVideoPlayerKey = "direziraz";
constexpr const char* kAudioPlayerKey = "dazorodi";
// These names are the members of each player's object inside the folder-options JSON.
constexpr const char* kUseLastFolderKey = "useLastFolder";
constexpr const char* kReservedFolderKey = "reservedFolderPath";

// One prepared statement, finalised when it goes out of scope.
class Statement {
 public:
  // After a null connection or a failed prepare, stmt stays null. sqlite3_finalize on null is a
  // no-op, so the error path and the destructor need no check, and callers must test Ok before
  // binding.
  Statement(sqlite3* db, std::string_view sql) {
    if (db == nullptr) return;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return stmt != nullptr; }

  // Binds UTF-8 text, or NULL when the text is empty.
  bool BindTextOrNull(int index, std::string_view text) {
    if (text.empty()) return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view only has to live until the call
    // returns.
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
  }
  bool BindInt(int index, sqlite3_int64 value) { return sqlite3_bind_int64(stmt, index, value) == SQLITE_OK; }

  int Step() { return sqlite3_step(stmt); }

  int ColumnInt(int index) { return sqlite3_column_int(stmt, index); }
  sqlite3_int64 ColumnInt64(int index) { return sqlite3_column_int64(stmt, index); }
  // Copies a text column into out; a NULL column leaves out unchanged.
  void ColumnTextIfNotNull(int index, std::string& out) {
    // The type is checked first so that a NULL column keeps the caller's default. Using the
    // explicit byte count keeps any embedded NUL bytes.
    if (sqlite3_column_type(stmt, index) == SQLITE_NULL) return;
    const unsigned char* text = sqlite3_column_text(stmt, index);
    if (text == nullptr) return;
    const int bytes = sqlite3_column_bytes(stmt, index);
    out.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
  }

 private:
  sqlite3_stmt* stmt = nullptr;
};

// Runs a statement without parameters or result rows.
bool Execute(sqlite3* db, std::string_view sql) {
  Statement statement(db, sql);
  return statement.Ok() && statement.Step() == SQLITE_DONE;
}

// Holds the connection's own (recursive) mutex, so that a step and the row id it produced are read
// without another thread's statement in between. A no-op outside serialized mode.
class ConnectionLock {
 public:
  explicit ConnectionLock(sqlite3* db) : mutex(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex); }
  ~ConnectionLock() { sqlite3_mutex_leave(mutex); }
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;

 private:
  sqlite3_mutex* mutex;
};

// useLastFolder is stored as "y" or "n". An empty reserved folder is left out of the object rather
// than stored as empty text.
Json::Value PlayerFolderOptions(bool useLastFolder, const std::string& reservedFolder) {
  Json::Value options(Json::objectValue);
  options[kUseLastFolderKey] = useLastFolder ? "y" : "n";
  if (!reservedFolder.empty()) options[kReservedFolderKey] = reservedFolder;
  return options;
}

// A member that is absent, not a string, or empty keeps the record's current value, so a partial
// object changes only what it holds. Any flag text other than "y" means false.
void ApplyPlayerFolderOptions(const Json::Value& options, bool& useLastFolder, std::string& reservedFolder) {
  if (!options.isObject()) return;
  const Json::Value& flag = options[kUseLastFolderKey];
  if (flag.isString() && !flag.asString().empty()) useLastFolder = flag.asString() == "y";
  const Json::Value& folder = options[kReservedFolderKey];
  if (folder.isString() && !folder.asString().empty()) reservedFolder = folder.asString();
}

}  // namespace

// With video useLastFolder true and no video folder, the video member becomes
// {"useLastFolder":"y"}. Both players are always written.
std::string BuildFolderOptionsJson(const SettingsRecord& record) {
  Json::Value root(Json::objectValue);
  root[kVideoPlayerKey] = PlayerFolderOptions(record.videoUseLastFolder, record.videoReservedFolderPath);
  root[kAudioPlayerKey] = PlayerFolderOptions(record.audioUseLastFolder, record.audioReservedFolderPath);
  return WriteCompactJson(root);
}

// If the text does not parse, the result is false and the record is untouched. A root that is
// valid JSON but not an object, such as an array, gives true and applies nothing. A missing player
// key reads as a null value, which the helper ignores.
bool ApplyFolderOptionsJson(const std::string& text, SettingsRecord& record) {
  try {
    Json::Value root;
    if (!ReadJson(text, root)) return false;
    const Json::Value& players = root;
    if (!players.isObject()) return true;  // valid JSON without players: nothing to apply
    ApplyPlayerFolderOptions(players[kVideoPlayerKey], record.videoUseLastFolder, record.videoReservedFolderPath);
    ApplyPlayerFolderOptions(players[kAudioPlayerKey], record.audioUseLastFolder, record.audioReservedFolderPath);
    return true;
  } catch (...) {
    return false;
  }
}

RemoteDatabase::~RemoteDatabase() { Close(); }

bool RemoteDatabase::Open(const std::string& path) {
  Close();
  // The connection is shared by several threads: a library built without its mutexes cannot serve it.
  if (path.empty() || path.find('\0') != std::string::npos || sqlite3_threadsafe() == 0) return false;
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);  // a handle may come back even on failure
    return false;
  }
  // The connection is stored only after success. The earlier Close means a second Open releases
  // the first connection.
  connection = db;
  return true;
}

void RemoteDatabase::Close() {
  if (connection == nullptr) return;
  // Every statement is finalised by the operation that made it, so the close completes at once.
  sqlite3_close_v2(connection);
  connection = nullptr;
}

// A failing CREATE is ignored and the remaining ones still run. IF NOT EXISTS makes repeated calls
// change nothing.
void RemoteDatabase::CreateTables() {
  try {
    for (const std::string_view sql : {kCreateDatabaseVer, kCreateSettingData, kCreateAuthDeviceList, kCreatePathLog}) {
      Execute(connection, sql);
    }
  } catch (...) {}
}

void RemoteDatabase::InsertVersionRow() {
  try {
    Statement statement(connection, kInsertVersion);
    if (!statement.Ok() || !statement.BindTextOrNull(1, kSchemaVersion) ||
        !statement.BindTextOrNull(2, kSchemaDescription)) {
      return;
    }
    // The result of the step is not checked, so a failed insert goes unreported.
    statement.Step();
  } catch (...) {}
}

// noRow tells an empty table (false with noRow true) from an error (false with noRow false). The
// scalar fields are overwritten from the row, while the folder options change only what their JSON
// holds.
bool RemoteDatabase::LoadSettings(SettingsRecord& record, bool& noRow) {
  noRow = false;
  try {
    Statement statement(connection, kSelectSettings);
    if (!statement.Ok()) return false;
    const int rc = statement.Step();
    if (rc == SQLITE_DONE) {
      noRow = true;
      return false;
    }
    if (rc != SQLITE_ROW) return false;

    record.id = statement.ColumnInt(0);
    // Only the integer 1 counts as true, and a NULL column reads as 0.
    record.authOnlyNewDevice = statement.ColumnInt(1) == 1;
    record.useFixedAuthCode = statement.ColumnInt(2) == 1;
    statement.ColumnTextIfNotNull(3, record.fixedAuthCode);
    std::string folderOptions;
    statement.ColumnTextIfNotNull(4, folderOptions);
    // A malformed JSON text is ignored here, so the folder fields keep their earlier values.
    if (!folderOptions.empty()) ApplyFolderOptionsJson(folderOptions, record);
    // The cast keeps the low 16 bits, so a stored 70000 becomes 4464.
    record.udpPort = static_cast<std::uint16_t>(statement.ColumnInt(5));
    // Column 6 (time of the write) and 7 (unused) are not needed here.

    // Only one row can come; anything but the end is an error, though the values read stand.
    return statement.Step() == SQLITE_DONE;
  } catch (...) {
    return false;
  }
}

// An id above zero updates that row, and any other id inserts a new one. On insert the record
// takes the new row id. Any failure sets the id to -1, so the next save inserts instead of
// updating.
bool RemoteDatabase::SaveSettings(SettingsRecord& record) {
  try {
    const bool update = record.id > 0;
    std::string sql;
    if (update) {
      sql.assign(kUpdateSettingsPrefix);
      // The id comes from an int formatted in decimal, so only digits and possibly a minus sign
      // are appended to the SQL.
      sql += std::to_string(record.id);
    } else {
      sql.assign(kInsertSettings);
    }
    const std::string folderOptions = BuildFolderOptionsJson(record);

    Statement statement(connection, sql);
    bool done = statement.Ok() && statement.BindInt(1, record.authOnlyNewDevice ? 1 : 0) &&
                statement.BindInt(2, record.useFixedAuthCode ? 1 : 0) &&
                statement.BindTextOrNull(3, record.fixedAuthCode) && statement.BindTextOrNull(4, folderOptions) &&
                statement.BindInt(5, record.udpPort);
    sqlite3_int64 insertedId = 0;
    if (done) {
      // The lock spans the step and sqlite3_last_insert_rowid, so an insert by another thread on
      // the shared connection cannot slip in between and change the id.
      ConnectionLock lock(connection);
      done = statement.Step() == SQLITE_DONE;
      if (done && !update) insertedId = sqlite3_last_insert_rowid(connection);
    }
    if (!done) {
      record.id = -1;
      return false;
    }
    // After an UPDATE the row keeps its id: the connection's last inserted id belongs to another table.
    if (!update) record.id = static_cast<std::int32_t>(insertedId);
    return true;
  } catch (...) {
    record.id = -1;
    return false;
  }
}

bool RemoteDatabase::AddAuthDevice(const std::string& udid, const std::string& name, bool isRelay) {
  // Both texts must be non-empty, because an empty text would be bound as NULL.
  if (udid.empty() || name.empty()) return false;
  try {
    Statement statement(connection, kInsertAuthDevice);
    return statement.Ok() && statement.BindTextOrNull(1, udid) && statement.BindTextOrNull(2, name) &&
           statement.BindInt(3, isRelay ? 1 : 0) && statement.Step() == SQLITE_DONE;
  } catch (...) {
    return false;
  }
}

bool RemoteDatabase::IsAuthDevice(const std::string& udid) {
  if (udid.empty()) return false;
  try {
    Statement statement(connection, kCountAuthDevice);
    // count() always yields exactly one row, and a count above zero means the device is paired.
    return statement.Ok() && statement.BindTextOrNull(1, udid) && statement.Step() == SQLITE_ROW &&
           statement.ColumnInt64(0) > 0;
  } catch (...) {
    return false;
  }
}

// Rows with a NULL or empty UDID are skipped. On any error the list is emptied rather than left
// partial.
bool RemoteDatabase::ListAuthDevices(std::vector<AuthDevice>& devices) {
  devices.clear();
  try {
    Statement statement(connection, kListAuthDevices);
    if (!statement.Ok()) return false;
    for (;;) {
      const int rc = statement.Step();
      if (rc == SQLITE_DONE) return true;
      if (rc != SQLITE_ROW) {
        devices.clear();
        return false;
      }
      AuthDevice device;
      statement.ColumnTextIfNotNull(0, device.udid);
      statement.ColumnTextIfNotNull(1, device.name);
      device.isRelay = statement.ColumnInt(2) == 1;
      device.pairedAt = statement.ColumnInt64(3);
      if (!device.udid.empty()) devices.push_back(std::move(device));
    }
  } catch (...) {
    devices.clear();
    return false;
  }
}

bool RemoteDatabase::RemoveAuthDevice(const std::string& udid) {
  if (udid.empty() || connection == nullptr) return false;
  try {
    // The lock is taken before the statement exists, so sqlite3_changes reports this DELETE and
    // not a statement from another thread. Zero changed rows, meaning the device was not listed,
    // gives false.
    const ConnectionLock lock(connection);
    Statement statement(connection, kDeleteAuthDevice);
    return statement.Ok() && statement.BindTextOrNull(1, udid) && statement.Step() == SQLITE_DONE &&
           sqlite3_changes(connection) > 0;
  } catch (...) {
    return false;
  }
}

// noRow follows the same meaning as in LoadSettings. A NULL column leaves root or relPath as the
// caller passed it.
bool RemoteDatabase::GetLastPath(const std::string& udid, const std::string& appName, std::string& root,
                                 std::string& relPath, bool& noRow) {
  noRow = false;
  if (udid.empty() || appName.empty()) return false;
  try {
    Statement statement(connection, kSelectLastPath);
    if (!statement.Ok() || !statement.BindTextOrNull(1, udid) || !statement.BindTextOrNull(2, appName)) {
      return false;
    }
    const int rc = statement.Step();
    if (rc == SQLITE_DONE) {
      noRow = true;
      return false;
    }
    if (rc != SQLITE_ROW) return false;
    statement.ColumnTextIfNotNull(0, root);
    statement.ColumnTextIfNotNull(1, relPath);
    return true;
  } catch (...) {
    return false;
  }
}

bool RemoteDatabase::SetLastPath(const std::string& root, const std::string& relPath, const std::string& udid,
                                 const std::string& appName) {
  // All four texts must be non-empty, so NULL is never bound in this table's path columns.
  if (root.empty() || relPath.empty() || udid.empty() || appName.empty()) return false;
  try {
    std::string sql;
    {
      // The lookup lives in its own block, so it is finalised before the write statement is
      // prepared.
      Statement lookup(connection, kFindPathRow);
      if (!lookup.Ok() || !lookup.BindTextOrNull(1, udid) || !lookup.BindTextOrNull(2, appName)) return false;
      const int rc = lookup.Step();
      // When several rows match, only the first row returned is updated.
      if (rc == SQLITE_ROW) {
        sql.assign(kUpdatePathPrefix);
        sql += std::to_string(lookup.ColumnInt64(0));
      } else if (rc == SQLITE_DONE) {
        sql.assign(kInsertPath);
      } else {
        return false;
      }
    }
    // The UPDATE and the INSERT both take udid, appName, root and relPath as parameters 1 to 4, so
    // one bind sequence serves either statement.
    Statement statement(connection, sql);
    return statement.Ok() && statement.BindTextOrNull(1, udid) && statement.BindTextOrNull(2, appName) &&
           statement.BindTextOrNull(3, root) && statement.BindTextOrNull(4, relPath) && statement.Step() == SQLITE_DONE;
  } catch (...) {
    return false;
  }
}

}  // namespace VuzErurid::Controller
