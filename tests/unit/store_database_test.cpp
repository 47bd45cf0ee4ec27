// RemoteDatabase against real database files; what ends up stored is read back with plain sqlite3 calls.
#include "store/remote_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VuzErurid::Controller {
namespace {

namespace fs = std::filesystem;

using Cell = std::optional<std::string>;  // nullopt for NULL
using Row = std::vector<Cell>;

// The folder-options JSON expected for a default record: both players keep the last folder and
// have no reserved path. Keys are sorted, and a newline ends the text.
const char kDefaultFolderJson[] = R"({"dazorodi":{"useLastFolder":"y"},"direziraz":{"useLastFolder":"y"}})"
                                  "\n";

// Copies the path's UTF-8 form byte for byte, so non-ASCII file names reach sqlite3 and
// RemoteDatabase::Open as UTF-8 on every platform.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The inverse of Utf8, so fs::exists can check a file that was opened through a UTF-8 name.
fs::path FromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Each test gets its own database file in the temporary folder, removed afterwards.
class StoreDatabaseTest : public ::testing::Test {
 protected:
  // The random tag makes a collision between runs unlikely, and the test name keeps leftover files
  // identifiable. Removing any old file means every test starts with no database; the first-run
  // test asserts exactly that.
  void SetUp() override {
    std::random_device random;
    // random() yields an unsigned int. The first draw is widened and shifted into the high 32
    // bits, then combined with the second by XOR.
    const std::uint64_t tag = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    const std::string name = std::string("duv_store_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(tag) + ".sqlite";
    path = fs::temp_directory_path() / name;
    fs::remove(path);
  }

  // Close comes first so the file is no longer held by the connection. The error_code overloads
  // keep a missing file or journal from throwing during teardown.
  void TearDown() override {
    db.Close();
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(fs::path(path).concat("-journal"), ignored);
  }

  // Open, create the tables and add the version row, as the controller's start does for a new file.
  void OpenNew() {
    // A fatal assertion here returns only from OpenNew, not from the calling test.
    ASSERT_TRUE(db.Open(Utf8(path)));
    db.CreateTables();
    db.InsertVersionRow();
  }

  // Runs one statement on a connection of its own; texts are bound in order.
  void Exec(const std::string& sql, std::initializer_list<Cell> params = {}) {
    sqlite3* raw = nullptr;
    // Opening read-write without the create flag fails if the database file does not exist, rather
    // than quietly creating an empty one. The separate connection commits its change outside db.
    ASSERT_EQ(sqlite3_open_v2(Utf8(path).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    int index = 1;
    for (const Cell& param : params) {
      if (param) {
        // The length is passed explicitly and SQLITE_TRANSIENT makes sqlite3 copy the text. The
        // binding therefore holds the exact bytes independently of the Cell.
        sqlite3_bind_text(stmt, index, param->data(), static_cast<int>(param->size()), SQLITE_TRANSIENT);
      } else {
        // nullopt becomes SQL NULL, which is how a NULL JSON column is set up in the
        // folder-options test.
        sqlite3_bind_null(stmt, index);
      }
      ++index;
    }
    // Only statements that return no rows are expected here; a SELECT would stop at SQLITE_ROW and
    // fail this check.
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(raw);
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
  }

  // Every row of a query, each column as text (integers in decimal) or nullopt for NULL.
  std::vector<Row> Query(const std::string& sql, std::initializer_list<std::string> params = {}) {
    std::vector<Row> rows;
    sqlite3* raw = nullptr;
    // sqlite3 can hand back a handle even when opening fails, so it is closed on this path as
    // well.
    if (sqlite3_open_v2(Utf8(path).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << Utf8(path);
      sqlite3_close(raw);
      return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    // A prepare failure is recorded and falls through to sqlite3_finalize, which accepts a null
    // statement.
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(raw) << " in " << sql;
    } else {
      int index = 1;
      for (const std::string& param : params) {
        sqlite3_bind_text(stmt, index++, param.data(), static_cast<int>(param.size()), SQLITE_TRANSIENT);
      }
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        Row row;
        for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
          // NULL is detected by type first, because the text accessor would otherwise make a NULL
          // column look like an empty string.
          if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
            row.emplace_back(std::nullopt);
          } else {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            // The byte count is read after sqlite3_column_text, so it measures the converted text,
            // and any embedded zero bytes are kept.
            row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
          }
        }
        rows.push_back(std::move(row));
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return rows;
  }

  // Returns "?" unless the query yields exactly one non-NULL cell, so a bad count shows up as a
  // mismatch instead of an out-of-range access.
  std::string Count(const std::string& table) {
    const auto rows = Query("SELECT count(*) FROM " + table);
    return rows.size() == 1 && rows[0][0] ? *rows[0][0] : "?";
  }

  fs::path path;
  RemoteDatabase db;
};

// Compares field by field, so a failure names the field that differs.
void ExpectSameSettings(const SettingsRecord& actual, const SettingsRecord& expected) {
  EXPECT_EQ(actual.id, expected.id);
  EXPECT_EQ(actual.authOnlyNewDevice, expected.authOnlyNewDevice);
  EXPECT_EQ(actual.useFixedAuthCode, expected.useFixedAuthCode);
  EXPECT_EQ(actual.fixedAuthCode, expected.fixedAuthCode);
  EXPECT_EQ(actual.videoUseLastFolder, expected.videoUseLastFolder);
  EXPECT_EQ(actual.videoReservedFolderPath, expected.videoReservedFolderPath);
  EXPECT_EQ(actual.audioUseLastFolder, expected.audioUseLastFolder);
  EXPECT_EQ(actual.audioReservedFolderPath, expected.audioReservedFolderPath);
  EXPECT_EQ(actual.udpPort, expected.udpPort);
}

// On an empty table, LoadSettings fails with noRow set, and saving an untouched record inserts the
// default row with id 1. The default row has flags 1 and 0, a NULL code, port 9999, an integer
// update time and NULL extra data.
TEST_F(StoreDatabaseTest, FirstRunCreatesTablesVersionRowAndDefaultSettings) {
  ASSERT_FALSE(fs::exists(path));
  OpenNew();
  EXPECT_TRUE(fs::exists(path));

  SettingsRecord record;
  bool noRow = false;
  EXPECT_FALSE(db.LoadSettings(record, noRow));
  EXPECT_TRUE(noRow);
  ASSERT_TRUE(db.SaveSettings(record));
  EXPECT_EQ(record.id, 1);

  // sqlite_sequence is excluded because AUTOINCREMENT tables make sqlite3 create it.
  EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                  "ORDER BY name"),
            (std::vector<Row>{{"T_AuthDeviceList"}, {"T_DatabaseVer"}, {"T_PathLog"}, {"T_SettingData"}}));
  EXPECT_EQ(Query("SELECT F_ID, F_Ver, F_Desc FROM T_DatabaseVer"), (std::vector<Row>{{"1", "0.1", "DB Started!"}}));
  EXPECT_EQ(Query("SELECT F_ID, F_AuthOnlyNewDevice, F_UseFixedAuthCode, F_FixedAuthCode, "
                  "F_DefaultFolderOptionJson, F_UDPPort, typeof(F_UpdateTime32), F_ExtraData FROM T_SettingData"),
            (std::vector<Row>{{"1", "1", "0", std::nullopt, kDefaultFolderJson, "9999", "integer", std::nullopt}}));
}

TEST_F(StoreDatabaseTest, TablesHaveTheirColumnsAndKeys) {
  OpenNew();
  struct Case {
    const char* table;
    std::vector<Row> columns;  // name, declared type, primary key
  };
  const Case cases[] = {
      {"T_DatabaseVer", {{"F_ID", "INTEGER", "1"}, {"F_Ver", "TEXT", "0"}, {"F_Desc", "TEXT", "0"}}},
      {"T_SettingData",
       {{"F_ID", "INTEGER", "1"},
        {"F_AuthOnlyNewDevice", "INTEGER", "0"},
        {"F_UseFixedAuthCode", "INTEGER", "0"},
        {"F_FixedAuthCode", "TEXT", "0"},
        {"F_DefaultFolderOptionJson", "TEXT", "0"},
        {"F_UDPPort", "INTEGER", "0"},
        {"F_UpdateTime32", "INTEGER", "0"},
        {"F_ExtraData", "TEXT", "0"}}},
      {"T_AuthDeviceList",
       {{"F_ID", "INTEGER", "1"},
        {"F_UDID", "TEXT", "0"},
        {"F_Name", "TEXT", "0"},
        {"F_IsRelayType", "INTEGER", "0"},
        {"F_UpdateTime32", "INTEGER", "0"},
        {"F_ExtraData", "TEXT", "0"}}},
      {"T_PathLog",
       {{"F_ID", "INTEGER", "1"},
        {"F_UDID", "TEXT", "0"},
        {"F_AppName", "TEXT", "0"},
        {"F_LastPathRoot", "TEXT", "0"},
        {"F_LastPathRPath", "TEXT", "0"},
        {"F_UpdateTime32", "INTEGER", "0"},
        {"F_ExtraData", "TEXT", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(Query("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid", {c.table}), c.columns);
    // Row ids are never reused.
    EXPECT_EQ(Query("SELECT count(*) FROM sqlite_master WHERE name = ? AND sql LIKE "
                    "'%F_ID INTEGER PRIMARY KEY AUTOINCREMENT%'",
                    {c.table}),
              (std::vector<Row>{{"1"}}));
  }
  // F_UDID is the only unique column.
  EXPECT_EQ(Query("SELECT ii.name FROM pragma_index_list('T_AuthDeviceList') AS il, pragma_index_info(il.name) AS ii "
                  "WHERE il.\"unique\" = 1"),
            (std::vector<Row>{{"F_UDID"}}));
}

// The values include non-ASCII characters, backslashes and quotes, to check both the JSON escaping
// and the round trip after reopening.
TEST_F(StoreDatabaseTest, SettingsSurviveReopening) {
  OpenNew();
  SettingsRecord saved;
  saved.authOnlyNewDevice = false;
  saved.useFixedAuthCode = true;
  saved.fixedAuthCode = "4821";
  saved.videoUseLastFolder = false;
  saved.videoReservedFolderPath = "D:\\영상\\Ünïcode 動画";
  saved.audioReservedFolderPath = "E:\\\"Music\"";
  saved.udpPort = 65535;
  ASSERT_TRUE(db.SaveSettings(saved));
  ASSERT_EQ(saved.id, 1);
  // The folder settings are stored only inside the JSON column. Video lands under direziraz and
  // audio under dazorodi, with the backslashes and quotes escaped.
  EXPECT_EQ(Query("SELECT F_AuthOnlyNewDevice, F_UseFixedAuthCode, F_FixedAuthCode, F_DefaultFolderOptionJson, "
                  "F_UDPPort FROM T_SettingData"),
            (std::vector<Row>{{"0", "1", "4821",
                               R"({"dazorodi":{"reservedFolderPath":"E:\\\"Music\"","useLastFolder":"y"},)"
                               R"("direziraz":{"reservedFolderPath":"D:\\영상\\Ünïcode 動画","useLastFolder":"n"}})"
                               "\n",
                               "65535"}}));

  db.Close();
  ASSERT_TRUE(db.Open(Utf8(path)));
  db.CreateTables();  // harmless on an existing file
  SettingsRecord loaded;
  bool noRow = true;
  ASSERT_TRUE(db.LoadSettings(loaded, noRow));
  EXPECT_FALSE(noRow);
  ExpectSameSettings(loaded, saved);
}

// Empty folder paths leave out the reservedFolderPath key, and the flags are written as "y" or
// "n".
TEST_F(StoreDatabaseTest, FolderOptionsJsonIsCompactSortedAndOmitsEmptyFolders) {
  struct Case {
    bool videoUse;
    std::string videoFolder;
    bool audioUse;
    std::string audioFolder;
    std::string json;
  };
  const Case cases[] = {
      {true, "", true, "", kDefaultFolderJson},
      {false, "", false, "",
       R"({"dazorodi":{"useLastFolder":"n"},"direziraz":{"useLastFolder":"n"}})"
       "\n"},
      {true, "C:/Видео", false, "/mnt/música",
       R"({"dazorodi":{"reservedFolderPath":"/mnt/música","useLastFolder":"n"},)"
       R"("direziraz":{"reservedFolderPath":"C:/Видео","useLastFolder":"y"}})"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    SettingsRecord record;
    record.videoUseLastFolder = c.videoUse;
    record.videoReservedFolderPath = c.videoFolder;
    record.audioUseLastFolder = c.audioUse;
    record.audioReservedFolderPath = c.audioFolder;
    EXPECT_EQ(BuildFolderOptionsJson(record), c.json);
  }
}

// A non-empty string useLastFolder sets the flag to whether it is exactly "y", so "Y" turns the
// flag off. An empty string or a non-string value leaves the flag unchanged. A path is taken only
// from a non-empty string. Malformed JSON, non-object players or root, and a NULL column change
// nothing, yet LoadSettings still succeeds.
TEST_F(StoreDatabaseTest, LoadSettingsAppliesOnlyUsableFolderOptions) {
  OpenNew();
  struct Case {
    const char* name;
    Cell json;
    bool videoUse;
    std::string videoFolder;
    bool audioUse;
    std::string audioFolder;
  };
  // The record starts with video on / "keep-v" and audio off / "keep-a".
  const Case cases[] = {
      {"upper-case Y is not set", R"({"direziraz":{"useLastFolder":"Y"},"dazorodi":{"useLastFolder":"y"}})", false,
       "keep-v", true, "keep-a"},
      {"non-ASCII folder", R"({"direziraz":{"useLastFolder":"n","reservedFolderPath":"C:/Музыка/日本"}})", false,
       "C:/Музыка/日本", false, "keep-a"},
      {"not JSON", "{\"direziraz\":{\"useLastFolder\":\"n\"", true, "keep-v", false, "keep-a"},
      {"empty strings and other types",
       R"({"direziraz":{"useLastFolder":"","reservedFolderPath":""},)"
       R"("dazorodi":{"useLastFolder":1,"reservedFolderPath":["x"]}})",
       true, "keep-v", false, "keep-a"},
      {"players not objects", R"({"direziraz":"n","dazorodi":null})", true, "keep-v", false, "keep-a"},
      {"root not an object", R"(["direziraz",{"useLastFolder":"n"}])", true, "keep-v", false, "keep-a"},
      {"NULL column", std::nullopt, true, "keep-v", false, "keep-a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleting first leaves only the row inserted below for LoadSettings to read.
    Exec("DELETE FROM T_SettingData");
    Exec(
        "INSERT INTO T_SettingData (F_AuthOnlyNewDevice, F_UseFixedAuthCode, F_DefaultFolderOptionJson, F_UDPPort, "
        "F_UpdateTime32) VALUES (1, 0, ?, 9999, 1)",
        {c.json});
    SettingsRecord record;
    // The starting values differ from what any case sets, so a field that stays unchanged can be
    // told apart from one that was set.
    record.audioUseLastFolder = false;
    record.videoReservedFolderPath = "keep-v";
    record.audioReservedFolderPath = "keep-a";
    bool noRow = true;
    EXPECT_TRUE(db.LoadSettings(record, noRow));
    EXPECT_FALSE(noRow);
    EXPECT_EQ(record.videoUseLastFolder, c.videoUse);
    EXPECT_EQ(record.videoReservedFolderPath, c.videoFolder);
    EXPECT_EQ(record.audioUseLastFolder, c.audioUse);
    EXPECT_EQ(record.audioReservedFolderPath, c.audioFolder);
  }
}

// The row with update time 200 wins over the one with 100, even though its id is lower. Flag 2
// reads as false, and port 70000 wraps to 4464.
TEST_F(StoreDatabaseTest, LoadSettingsReadsTheNewestRow) {
  OpenNew();
  // The newer row has the lower id; flags count only as 1; the port is cut to 16 bits.
  Exec(
      "INSERT INTO T_SettingData (F_ID, F_AuthOnlyNewDevice, F_UseFixedAuthCode, F_FixedAuthCode, F_UDPPort, "
      "F_UpdateTime32) VALUES (7, 2, 1, NULL, 70000, 200)");
  Exec(
      "INSERT INTO T_SettingData (F_ID, F_AuthOnlyNewDevice, F_UseFixedAuthCode, F_FixedAuthCode, F_UDPPort, "
      "F_UpdateTime32) VALUES (9, 1, 0, '9999', 12000, 100)");
  SettingsRecord record;
  record.fixedAuthCode = "1234";
  bool noRow = true;
  ASSERT_TRUE(db.LoadSettings(record, noRow));
  EXPECT_EQ(record.id, 7);
  EXPECT_FALSE(record.authOnlyNewDevice);
  EXPECT_TRUE(record.useFixedAuthCode);
  EXPECT_EQ(record.fixedAuthCode, "1234");  // NULL leaves the text as it was
  EXPECT_EQ(record.udpPort, 70000 - 65536);
}

// Each case must fail. noRow starts as the opposite of the expected value, so the check proves
// LoadSettings wrote it. On failure, id is set to -1 and udpPort is left at 1234.
TEST_F(StoreDatabaseTest, LoadSettingsTellsAnEmptyTableFromAnError) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool noRow;
  };
  const Case cases[] = {
      {"empty table", [&] { OpenNew(); }, true},
      {"no tables", [&] { ASSERT_TRUE(db.Open(Utf8(path))); }, false},
      {"not opened", [] {}, false},
      {"not a database file",
       [&] {
         // 4096 bytes of 'x' make a file that is not a valid sqlite3 database. Open still
         // succeeds, but the data is unusable.
         std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
         ASSERT_TRUE(db.Open(Utf8(path)));
         db.CreateTables();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing and removing the file before each case means every prepare step starts with no file.
    db.Close();
    fs::remove(path);
    c.prepare();
    SettingsRecord record;
    record.udpPort = 1234;
    bool noRow = !c.noRow;
    EXPECT_FALSE(db.LoadSettings(record, noRow));
    EXPECT_EQ(noRow, c.noRow);
    EXPECT_EQ(record.id, -1);
    EXPECT_EQ(record.udpPort, 1234);
  }
}

// After the first save, the record keeps id 1, and each later save updates that row. Only one
// settings row remains, holding the last values.
TEST_F(StoreDatabaseTest, SavingAfterPairingUpdatesTheSameRow) {
  OpenNew();
  SettingsRecord record;
  ASSERT_TRUE(db.SaveSettings(record));
  ASSERT_EQ(record.id, 1);

  // Pairing inserts into another table, which moves the connection's last inserted row id.
  ASSERT_TRUE(db.AddAuthDevice("phone-a", "Phone A", false));
  ASSERT_TRUE(db.AddAuthDevice("phone-b", "Phone B", true));
  record.udpPort = 10001;
  ASSERT_TRUE(db.SaveSettings(record));
  EXPECT_EQ(record.id, 1);

  ASSERT_TRUE(db.AddAuthDevice("phone-c", "Phone C", false));
  record.useFixedAuthCode = true;
  record.fixedAuthCode = "0007";
  ASSERT_TRUE(db.SaveSettings(record));
  EXPECT_EQ(record.id, 1);

  EXPECT_EQ(Query("SELECT F_ID, F_UseFixedAuthCode, F_FixedAuthCode, F_UDPPort FROM T_SettingData"),
            (std::vector<Row>{{"1", "1", "0007", "10001"}}));
}

TEST_F(StoreDatabaseTest, ConcurrentInsertsKeepEachSettingsRowId) {
  // The connection is shared by the host threads and the user-interface thread: the id a settings
  // insert reports must be its own row, however other inserts interleave.
  OpenNew();
  constexpr int kRounds = 200;
  std::thread pairing([&] {
    for (int i = 0; i < kRounds; ++i) db.AddAuthDevice("phone-" + std::to_string(i), "Phone", false);
  });
  std::thread browsing([&] {
    for (int i = 0; i < kRounds; ++i) {
      db.SetLastPath("Videos", std::to_string(i), "phone-" + std::to_string(i), "direziraz");
    }
  });
  std::vector<std::pair<int, int>> saved;  // id, port
  for (int i = 0; i < kRounds; ++i) {
    SettingsRecord record;
    record.udpPort = static_cast<std::uint16_t>(20000 + i);
    // Each fresh record is inserted as a new row, and its reported id is kept with the port it
    // saved.
    if (db.SaveSettings(record)) saved.emplace_back(record.id, record.udpPort);
  }
  pairing.join();
  browsing.join();

  // Every save must succeed while the other two threads are writing.
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(kRounds));
  // Each reported id must hold exactly the port its own save wrote.
  for (const auto& [id, port] : saved) {
    EXPECT_EQ(Query("SELECT F_UDPPort FROM T_SettingData WHERE F_ID = ?", {std::to_string(id)}),
              (std::vector<Row>{{std::to_string(port)}}))
        << "id " << id;
  }
  EXPECT_EQ(Count("T_AuthDeviceList"), std::to_string(kRounds));
  EXPECT_EQ(Count("T_PathLog"), std::to_string(kRounds));
}

// Adding the same UDID again replaces the entry: the expected id is 2, so the old row is gone and
// a new one is inserted. Quotes and an SQL-like string are stored and matched as plain text, and
// matching is exact, so "phone" does not find "phone-1".
TEST_F(StoreDatabaseTest, AddAuthDeviceReplacesTheEntryOfTheSameUdid) {
  OpenNew();
  ASSERT_TRUE(db.AddAuthDevice("phone-1", "Old name", false));
  EXPECT_EQ(Query("SELECT F_ID, F_UDID, F_Name, F_IsRelayType FROM T_AuthDeviceList"),
            (std::vector<Row>{{"1", "phone-1", "Old name", "0"}}));

  ASSERT_TRUE(db.AddAuthDevice("phone-1", "새 이름", true));
  EXPECT_EQ(Query("SELECT F_ID, F_UDID, F_Name, F_IsRelayType, typeof(F_UpdateTime32) FROM T_AuthDeviceList"),
            (std::vector<Row>{{"2", "phone-1", "새 이름", "1", "integer"}}));

  ASSERT_TRUE(db.AddAuthDevice("it's \"mine\"", "Quoted", false));
  EXPECT_TRUE(db.IsAuthDevice("phone-1"));
  EXPECT_TRUE(db.IsAuthDevice("it's \"mine\""));
  EXPECT_FALSE(db.IsAuthDevice("phone"));
  EXPECT_FALSE(db.IsAuthDevice("x' OR '1'='1"));
}

TEST_F(StoreDatabaseTest, SetLastPathInsertsOnceAndThenUpdatesThatRow) {
  OpenNew();
  const std::string udids[] = {"phone-1", "it's \"quoted\"", "x' OR '1'='1"};
  for (const std::string& udid : udids) {
    SCOPED_TRACE(udid);
    // The first call for a UDID inserts; the second call below must update that same F_ID.
    ASSERT_TRUE(db.SetLastPath("Videos", "series/s01", udid, "direziraz"));
    const auto inserted = Query("SELECT F_ID FROM T_PathLog WHERE F_UDID = ?", {udid});
    ASSERT_EQ(inserted.size(), 1u);

    ASSERT_TRUE(db.SetLastPath("Music", "앨범/2024", udid, "direziraz"));
    EXPECT_EQ(Query("SELECT F_ID, F_AppName, F_LastPathRoot, F_LastPathRPath FROM T_PathLog WHERE F_UDID = ?", {udid}),
              (std::vector<Row>{{inserted[0][0], "direziraz", "Music", "앨범/2024"}}));

    std::string root = "unchanged";
    std::string relPath = "unchanged";
    bool noRow = true;
    ASSERT_TRUE(db.GetLastPath(udid, "direziraz", root, relPath, noRow));
    EXPECT_FALSE(noRow);
    EXPECT_EQ(root, "Music");
    EXPECT_EQ(relPath, "앨범/2024");

    // The other player has no folder for this phone yet.
    root = relPath = "unchanged";
    // With no row for this pair, GetLastPath fails, sets noRow and leaves both outputs untouched.
    EXPECT_FALSE(db.GetLastPath(udid, "dazorodi", root, relPath, noRow));
    EXPECT_TRUE(noRow);
    EXPECT_EQ(root, "unchanged");
    EXPECT_EQ(relPath, "unchanged");
  }
  ASSERT_TRUE(db.SetLastPath("Music", "x", udids[0], "dazorodi"));
  // Three UDIDs for direziraz plus one dazorodi row for the first UDID make 4 rows.
  EXPECT_EQ(Count("T_PathLog"), "4");
}

// Every empty argument is refused. For GetLastPath, "|| noRow" also fails the case if noRow was
// set. The rows written before stay exactly as they were, and the outputs stay empty.
TEST_F(StoreDatabaseTest, EmptyArgumentsAreRefusedWithoutWriting) {
  OpenNew();
  ASSERT_TRUE(db.AddAuthDevice("phone-1", "Phone", false));
  ASSERT_TRUE(db.SetLastPath("Videos", "a", "phone-1", "direziraz"));
  std::string root;
  std::string relPath;
  bool noRow = true;
  struct Case {
    const char* name;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"AddAuthDevice udid", [&] { return db.AddAuthDevice("", "Phone", false); }},
      {"AddAuthDevice name", [&] { return db.AddAuthDevice("phone-2", "", false); }},
      {"IsAuthDevice udid", [&] { return db.IsAuthDevice(""); }},
      {"GetLastPath udid", [&] { return db.GetLastPath("", "direziraz", root, relPath, noRow) || noRow; }},
      {"GetLastPath app", [&] { return db.GetLastPath("phone-1", "", root, relPath, noRow) || noRow; }},
      {"SetLastPath root", [&] { return db.SetLastPath("", "b", "phone-1", "direziraz"); }},
      {"SetLastPath relPath", [&] { return db.SetLastPath("Music", "", "phone-1", "direziraz"); }},
      {"SetLastPath udid", [&] { return db.SetLastPath("Music", "b", "", "direziraz"); }},
      {"SetLastPath app", [&] { return db.SetLastPath("Music", "b", "phone-1", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    noRow = true;
    EXPECT_FALSE(c.call());
  }
  EXPECT_EQ(Query("SELECT F_UDID, F_Name FROM T_AuthDeviceList"), (std::vector<Row>{{"phone-1", "Phone"}}));
  EXPECT_EQ(Query("SELECT F_UDID, F_AppName, F_LastPathRoot, F_LastPathRPath FROM T_PathLog"),
            (std::vector<Row>{{"phone-1", "direziraz", "Videos", "a"}}));
  EXPECT_TRUE(root.empty());
  EXPECT_TRUE(relPath.empty());
}

// With no tables, every call fails. A failed save resets id to -1 even when it was 3, and
// GetLastPath leaves noRow false, so this error is distinguishable from an empty table.
TEST_F(StoreDatabaseTest, OperationsFailWithoutUsableTables) {
  struct Case {
    const char* name;
    bool open;
  };
  for (const Case& c : {Case{"opened without tables", true}, Case{"never opened", false}}) {
    SCOPED_TRACE(c.name);
    db.Close();
    if (c.open) {
      ASSERT_TRUE(db.Open(Utf8(path)));
    }

    SettingsRecord updated;
    updated.id = 3;
    EXPECT_FALSE(db.SaveSettings(updated));
    EXPECT_EQ(updated.id, -1);  // the next save inserts
    SettingsRecord inserted;
    EXPECT_FALSE(db.SaveSettings(inserted));
    EXPECT_EQ(inserted.id, -1);

    EXPECT_FALSE(db.AddAuthDevice("phone-1", "Phone", false));
    EXPECT_FALSE(db.IsAuthDevice("phone-1"));
    std::string root;
    std::string relPath;
    bool noRow = true;
    EXPECT_FALSE(db.GetLastPath("phone-1", "direziraz", root, relPath, noRow));
    EXPECT_FALSE(noRow);
    EXPECT_FALSE(db.SetLastPath("Videos", "a", "phone-1", "direziraz"));
    db.InsertVersionRow();  // must neither throw nor crash
  }
}

TEST_F(StoreDatabaseTest, OpenTakesUtf8PathsAndRefusesUnusableOnes) {
  // The test's own path without its extension gives a folder name that is unique to this test.
  const fs::path folder = fs::path(path).replace_extension();
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string utf8Path = Utf8(folder) + "/설정 データ.sqlite";
  ASSERT_TRUE(db.Open(utf8Path));
  EXPECT_TRUE(db.IsOpen());
  db.CreateTables();
  EXPECT_TRUE(db.AddAuthDevice("phone-1", "Phone", false));
  db.Close();
  EXPECT_FALSE(db.IsOpen());
  EXPECT_TRUE(fs::exists(FromUtf8(utf8Path)));
  fs::remove_all(folder);

  // The cases are an empty path, a missing parent folder, and a path with an embedded zero byte.
  // The part before that zero byte is this test's own path, so the final check confirms nothing
  // was created under the cut-off name.
  for (const std::string& bad : {std::string(), Utf8(folder / "missing" / "db.sqlite"), Utf8(path) + '\0' + "x"}) {
    EXPECT_FALSE(db.Open(bad)) << bad;
    EXPECT_FALSE(db.IsOpen());
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace VuzErurid::Controller
