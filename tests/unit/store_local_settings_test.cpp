/*
 * Tests local settings storage, first as pure rules and then as operations on a profile that
 * LocalState resets before and after each test. The rules cover the update-check timing,
 * window-position text, the promotion flag, GUID file bytes, the autorun command, folder walking,
 * and reading and writing INI-style profile text. The operations cover creating the data folder,
 * creating the GUID file and copying it from Documents, keys kept in the InitSetting section,
 * deleting data files, the autorun registry entry, and a data folder that cannot be created.
 * UseDataFolder sends every later path lookup to the given folder. The last test covers DUV_TEST_*
 * environment switches.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "base/local_platform.h"
#include "store/local_settings.h"
#include "base/registry.h"
#include "base/test_switches.h"
#include "base/text.h"
#include "tests/unit/clean_profile.h"

using namespace VuzErurid;
using namespace VuzErurid::Testing;

namespace {

// Lower-case 8-4-4-4-12 hex text, the form expected from newly made GUIDs.
const std::regex kUuidText("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
const std::string kKnownGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Uses the platform separator, so the expected paths match on both Windows and POSIX builds.
std::string Join(const std::string& folder, const std::string& name) {
  return folder + LocalPlatform::Separator() + name;
}

}  // namespace

// ---- The rules ----

TEST(LocalRules, UpdateCheckIsDueAfterOneDayAndForADateFarAhead) {
  // The clock is fixed so the rule can be traced. A check is due when the stored time is more than
  // 86400 seconds before now or more than 86400 seconds after it. Exactly 86400 either way is not
  // due: now-86400 is false and now-86401 is true. Text that does not parse reads as 0, which is
  // far in the past and so due, while a leading blank is still accepted.
  const std::int64_t now = 1'700'000'000;
  const struct {
    std::string stored;
    bool due;
  } cases[] = {
      {"", true},
      {std::to_string(now - 86400), false},
      {std::to_string(now - 86401), true},
      {std::to_string(now), false},
      {"no digits", true},  // reads as 0
      {" " + std::to_string(now - 10), false},
      {std::to_string(now + 86400), false},
      {std::to_string(now + 86401), true},  // a clock set back must not stop the checks
      {std::to_string(now + 10 * 365 * 86400LL), true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUpdateDueAt(c.stored, now), c.due) << '"' << c.stored << '"';
}

// Both numbers are required. A single number, or a missing first number as in ", 200", gives
// nothing. A doubled comma between two numbers still parses, blanks around the numbers are
// ignored, and a third number is dropped.
TEST(LocalRules, MainWindowPositionNeedsBothNumbers) {
  const struct {
    const char* text;
    std::optional<WindowPos> pos;
  } cases[] = {
      {"", std::nullopt},
      {"100", std::nullopt},
      {", 200", std::nullopt},
      {",,,", std::nullopt},
      {"100, 200", WindowPos{100, 200}},
      {"-1700, 50", WindowPos{-1700, 50}},
      {"100,,200", WindowPos{100, 200}},
      {"  7 ,  8", WindowPos{7, 8}},
      {"1, 2, 3", WindowPos{1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMainWindowPos(c.text), c.pos) << '"' << c.text << '"';
  EXPECT_EQ(FormatMainWindowPos(-1700, 50), "-1700, 50");
  // The formatter writes "x, y" with a comma and a space, and its output parses back to the same
  // pair.
  EXPECT_EQ(ParseMainWindowPos(FormatMainWindowPos(-3, 4)), (WindowPos{-3, 4}));
}

// Only the exact text "N" turns the promotion off. Lower-case "n", "NO", other values and empty
// text all leave it wanted.
TEST(LocalRules, PromotionIsWantedUnlessExactlyUpperCaseN) {
  EXPECT_FALSE(PromotionWantedFor("N"));
  for (const char* text : {"", "n", "NO", "Y", "0"}) EXPECT_TRUE(PromotionWantedFor(text)) << text;
}

// The GUID file's UTF-16LE bytes become UTF-8 text. Leading blanks and trailing blanks or line
// ends are cut, a UTF-16 NUL ends the text, and a lone last byte is kept as a character. Only the
// first 1024 bytes are read: 600 characters are 1200 bytes, so 512 characters come back.
TEST(LocalRules, GuidTextFromFileBytes) {
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", Utf16(u"0f8fad5b-d9cb-469f-a165-70867728950e"), kKnownGuid},
      {"blanks before, line end after", Utf16(u"  \t0f8fad5b-d9cb-469f-a165-70867728950e\r\n"), kKnownGuid},
      {"NUL ends the text", Utf16(u"abc") + std::string(2, '\0') + Utf16(u"def"), "abc"},
      {"empty", "", ""},
      {"only blanks", Utf16(u" \r\n\t "), ""},
      {"odd last byte", Utf16(u"ab") + "c", "abc"},
      {"non-ASCII", Utf16(u"\uD55C\uAE00"), "\xED\x95\x9C\xEA\xB8\x80"},
      {"only the first 1024 bytes", Utf16(std::u16string(600, u'x')), std::string(512, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(GuidTextFromFile(c.bytes), c.text) << c.what;

  const std::string bytes = GuidFileBytes(kKnownGuid);
  // 36 characters at 2 bytes each make 72 bytes.
  EXPECT_EQ(bytes.size(), 72u);
  EXPECT_EQ(bytes, Utf16(u"0f8fad5b-d9cb-469f-a165-70867728950e"));  // no byte-order mark, no terminator
  // A four-byte UTF-8 sequence becomes a UTF-16 surrogate pair, and the three-byte one becomes a
  // single unit.
  EXPECT_EQ(GuidFileBytes("\xED\x95\x9C\xF0\x9F\x98\x80"), Utf16(u"\uD55C\U0001F600"));
}

// The path is always put in quotes, so a path with spaces stays one argument before "/tray".
TEST(LocalRules, AutoRunCommandQuotesTheProgramPath) {
  EXPECT_EQ(AutoRunCommandFor("C:\\Apps\\remote.exe"), "\"C:\\Apps\\remote.exe\" /tray");
  EXPECT_EQ(AutoRunCommandFor("C:\\Program Files\\x y\\a.exe"), "\"C:\\Program Files\\x y\\a.exe\" /tray");
}

// Returns each folder prefix from the first folder below the root down to the full path. A drive
// root alone gives no steps, doubled or trailing separators are dropped, and both separators are
// recognised. A UNC path starts at the first folder below server and share, a relative path starts
// at its first part, and an empty path gives nothing.
TEST(LocalRules, FolderWalkGoesFromTheRootDown) {
  using Steps = std::vector<std::string>;
  const struct {
    const char* folder;
    Steps steps;
  } cases[] = {
      {"C:\\Users\\me\\AppData\\Roaming\\NORVALE\\DuvOdedov2",
       {"C:\\Users", "C:\\Users\\me", "C:\\Users\\me\\AppData", "C:\\Users\\me\\AppData\\Roaming",
        "C:\\Users\\me\\AppData\\Roaming\\NORVALE", "C:\\Users\\me\\AppData\\Roaming\\NORVALE\\DuvOdedov2"}},
      {"C:\\a\\\\b\\", {"C:\\a", "C:\\a\\b"}},
      {"C:\\", {}},
      {"Z:/tmp/x", {"Z:/tmp", "Z:/tmp/x"}},
      {"\\\\server\\share\\a\\b", {"\\\\server\\share\\a", "\\\\server\\share\\a\\b"}},
      {"/home/me/.local", {"/home", "/home/me", "/home/me/.local"}},
      {"rel\\dir", {"rel", "rel\\dir"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderWalkSteps(c.folder), c.steps) << c.folder;
}

TEST(LocalRules, ProfileTextReadAndWrite) {
  // Written into nothing: the section and the key appear.
  std::string file = ProfileWrite("", "InitSetting", "LastLangCode", "ko");
  // Writing into empty text creates the section and the key, each line ending in CRLF.
  EXPECT_EQ(file, "[InitSetting]\r\nLastLangCode=ko\r\n");
  EXPECT_EQ(ProfileRead(file, "InitSetting", "LastLangCode"), "ko");

  // A second key joins the section; a rewrite replaces the value in place; other sections stay.
  file = "[Other]\nLastLangCode=xx\n\n[initsetting]\nlastlangcode = en \n\n[Tail]\nA=1\n";
  // Sections and keys match without regard to case. The existing "[initsetting]" header keeps its
  // spelling, but the key line is rewritten with the caller's spelling and without the blanks
  // around "=". All LF line ends come back as CRLF.
  file = ProfileWrite(file, "InitSetting", "LastLangCode", "ko");
  // A new key goes after the section's last key, before the blank line that separates it from
  // "[Tail]".
  file = ProfileWrite(file, "InitSetting", "ShowMobilePromotion", "N");
  EXPECT_EQ(file,
            "[Other]\r\nLastLangCode=xx\r\n\r\n[initsetting]\r\nLastLangCode=ko\r\nShowMobilePromotion=N\r\n"
            "\r\n[Tail]\r\nA=1\r\n");
  EXPECT_EQ(ProfileRead(file, "InitSetting", "lastLANGcode"), "ko");
  EXPECT_EQ(ProfileRead(file, "Other", "LastLangCode"), "xx");
  EXPECT_EQ(ProfileRead(file, "Tail", "A"), "1");

  const struct {
    const char* what;
    const char* content;
    const char* value;
  } reads[] = {
      {"absent key", "[InitSetting]\r\nA=1\r\n", ""},
      {"absent section", "[Other]\r\nKey=1\r\n", ""},
      {"blanks around", "[ InitSetting ]\r\n  Key =   100, 200  \r\n", "100, 200"},
      {"quoted", "[InitSetting]\r\nKey=\" x \"\r\n", " x "},
      {"one quote only", "[InitSetting]\r\nKey=\"x\r\n", "\"x"},
      {"first of two", "[InitSetting]\nKey=1\nKey=2\n", "1"},
      {"empty value", "[InitSetting]\nKey=\n", ""},
  };
  // Reading trims blanks, removes a quote only when the value has quotes at both ends, returns the
  // first of two matching keys, and gives empty text when the section or key is absent.
  for (const auto& r : reads) EXPECT_EQ(ProfileRead(r.content, "InitSetting", "Key"), r.value) << r.what;
  // A 2000-character value reads back as only 1023 characters.
  EXPECT_EQ(ProfileRead("[InitSetting]\nKey=" + std::string(2000, 'v') + "\n", "InitSetting", "Key"),
            std::string(1023, 'v'));

  // A line break cannot smuggle a second key in.
  file = ProfileWrite("", "InitSetting", "Key", "1\r\nOther=2");
  EXPECT_EQ(ProfileRead(file, "InitSetting", "Key"), "1");
  EXPECT_EQ(ProfileRead(file, "InitSetting", "Other"), "");
}

// ---- The operations on a clean profile (the real one under Wine) ----

class LocalState : public ::testing::Test {
 protected:
  // Resetting on both sides keeps files and registry values made by one test from reaching the
  // next.
  void SetUp() override { ResetProfile(); }
  void TearDown() override { ResetProfile(); }

  // These are the expected GUID file locations: the working copy under the app-data base and the
  // older copy under Documents.
  static std::string GuidFolder() { return Join(AppDataBase(), "NORVALE"); }
  static std::string GuidFile() { return Join(GuidFolder(), "norvale.GUID"); }
  static std::string DocumentsGuidFile() { return Join(Join(DocumentsBase(), "NORVALE"), "norvale.GUID"); }
};

TEST_F(LocalState, FirstRunCreatesTheDataFolderAndAFreshGuidFile) {
  const std::string data = Join(Join(LocalPlatform::UserDataBase(), "NORVALE"), "DuvOdedov2");
  // The data folder does not exist yet. Asking for the settings path creates it, as the next check
  // shows.
  ASSERT_FALSE(FolderExists(data));
  EXPECT_EQ(GetSettingsFilePath(), Join(data, "vuzerurid.ini"));
  EXPECT_TRUE(FolderExists(data));
  EXPECT_EQ(GetDatabasePath(), Join(data, "vuzerurid.sqlite"));
  EXPECT_EQ(GetDataFolder(), data);
  const std::string program = LocalPlatform::ProgramFilePath();
  EXPECT_NE(program.find("local_settings_tests"), std::string::npos) << program;
  // The language folder sits next to the program file; find_last_of accepts either separator.
  EXPECT_EQ(GetLanguageFolder(), Join(program.substr(0, program.find_last_of("\\/")), "lang"));

  EXPECT_EQ(GetGuidFilePath(), GuidFile());
  EXPECT_EQ(GetLegacyGuidFilePath(), DocumentsGuidFile());
  const std::string text = GetGuidText();
  EXPECT_TRUE(std::regex_match(text, kUuidText)) << text;
  const std::string bytes = ReadFileBytes(GuidFile());
  ASSERT_EQ(bytes.size(), 72u);
  // A new GUID is written as 72 bytes of plain UTF-16, with no byte-order mark.
  EXPECT_EQ(bytes, GuidFileBytes(text));
  EXPECT_NE(bytes.substr(0, 2), "\xFF\xFE");
  // The second call reads the file back rather than making a new GUID, while NewUuidText always
  // makes a fresh one.
  EXPECT_EQ(GetGuidText(), text);  // read back, not made again
  EXPECT_NE(NewUuidText(), text);
  EXPECT_FALSE(FolderExists(Join(DocumentsBase(), "NORVALE")));  // the older place is only read
}

// When only the Documents copy exists, its GUID is used, copied to the app-data location, and left
// in place. From then on the app-data copy wins, even if Documents changes.
TEST_F(LocalState, GuidOnlyInDocumentsIsCopiedAndKept) {
  WriteFileBytes(DocumentsGuidFile(), GuidFileBytes(kKnownGuid));
  EXPECT_EQ(GetGuidText(), kKnownGuid);
  EXPECT_EQ(ReadFileBytes(GuidFile()), GuidFileBytes(kKnownGuid));
  EXPECT_EQ(ReadFileBytes(DocumentsGuidFile()), GuidFileBytes(kKnownGuid));

  // The working copy then wins over a different one in Documents.
  WriteFileBytes(DocumentsGuidFile(), GuidFileBytes("11111111-2222-3333-4444-555555555555"));
  EXPECT_EQ(GetGuidText(), kKnownGuid);
}

TEST_F(LocalState, GuidFileIsTrimmedOrReplacedWhole) {
  const std::string padded = Utf16(u"  0f8fad5b-d9cb-469f-a165-70867728950e\r\n");
  WriteFileBytes(GuidFile(), padded);
  EXPECT_EQ(GetGuidText(), kKnownGuid);
  // When a file holds usable text, the trimmed text is used but the file is not rewritten.
  EXPECT_EQ(ReadFileBytes(GuidFile()), padded);  // a file with a text is never changed

  // A file of blanks longer than a GUID is replaced, and none of its old tail stays behind.
  WriteFileBytes(GuidFile(), Utf16(std::u16string(300, u' ')));
  const std::string fresh = GetGuidText();
  EXPECT_TRUE(std::regex_match(fresh, kUuidText)) << fresh;
  EXPECT_EQ(ReadFileBytes(GuidFile()), GuidFileBytes(fresh));
}

TEST_F(LocalState, SettingsFileOperations) {
  EXPECT_EQ(ReadLocalSetting("LastLangCode"), "");
  WriteLocalSetting("LastLangCode", "ko");
  EXPECT_EQ(ReadLocalSetting("LastLangCode"), "ko");
  // Settings live in the InitSetting section of the settings file, read here straight from disk.
  EXPECT_EQ(ProfileRead(ReadFileBytes(GetSettingsFilePath()), "InitSetting", "LastLangCode"), "ko");

  EXPECT_EQ(LoadMainWindowPos(), std::nullopt);
  const struct {
    const char* stored;
    std::optional<WindowPos> pos;
  } positions[] = {{"100", std::nullopt},
                   {", 200", std::nullopt},
                   {"100, 200", WindowPos{100, 200}},
                   {"-1700, 50", WindowPos{-1700, 50}}};
  for (const auto& p : positions) {
    // Positions are stored as text under LastMainDlgPos and parsed when loaded, so a bad stored
    // value loads as nothing.
    WriteLocalSetting("LastMainDlgPos", p.stored);
    EXPECT_EQ(LoadMainWindowPos(), p.pos) << p.stored;
  }
  SaveMainWindowPos(-5, 7);
  EXPECT_EQ(ReadLocalSetting("LastMainDlgPos"), "-5, 7");
  EXPECT_EQ(LoadMainWindowPos(), (WindowPos{-5, 7}));

  EXPECT_TRUE(IsPromotionWanted());
  WriteLocalSetting("ShowMobilePromotion", "n");
  EXPECT_TRUE(IsPromotionWanted());
  // Writing "n" still counts as wanted. SetPromotionDone stores the exact "N".
  SetPromotionDone();
  EXPECT_FALSE(IsPromotionWanted());
  EXPECT_EQ(ReadLocalSetting("ShowMobilePromotion"), "N");

  EXPECT_TRUE(IsUpdateCheckDue());
  // MarkUpdateChecked stores the current time in seconds, which makes the check not due.
  MarkUpdateChecked();
  EXPECT_FALSE(IsUpdateCheckDue());
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  // A margin of a minute on the "not due" side keeps the test away from the second's boundary.
  WriteLocalSetting("ForceUpdateCheckDate", std::to_string(now - 86401));
  EXPECT_TRUE(IsUpdateCheckDue());
  // The 60-second margin keeps this case not due even if a second passes between writing and
  // checking.
  WriteLocalSetting("ForceUpdateCheckDate", std::to_string(now - 86400 + 60));
  EXPECT_FALSE(IsUpdateCheckDue());
  // A date three days ahead counts as due, the same rule as a clock that was set back.
  WriteLocalSetting("ForceUpdateCheckDate", std::to_string(now + 3 * 86400));
  EXPECT_TRUE(IsUpdateCheckDue());
  WriteLocalSetting("ForceUpdateCheckDate", "soon");
  EXPECT_TRUE(IsUpdateCheckDue());

  // Every key kept its own value in the one section.
  EXPECT_EQ(ReadLocalSetting("LastLangCode"), "ko");
  EXPECT_EQ(ReadLocalSetting("LastMainDlgPos"), "-5, 7");
}

// With a given data folder, the database, the settings file and the GUID file all go into it, and
// the folder is created. No Documents path is offered and nothing is created under the user's
// app-data folder.
TEST_F(LocalState, GivenDataFolderHoldsEverythingAndMayHaveAnyName) {
  // Names outside any ANSI code page must work: everything goes to the system as UTF-16.
  const std::string folder = Join(TempFolder("duv-\xED\x95\x9C\xEA\xB8\x80-\xC3\xBC"), "data");
  UseDataFolder(folder);
  EXPECT_EQ(GetDatabasePath(), Join(folder, "vuzerurid.sqlite"));
  EXPECT_TRUE(FolderExists(folder));
  EXPECT_EQ(GetGuidFilePath(), Join(folder, "norvale.GUID"));
  EXPECT_EQ(GetLegacyGuidFilePath(), "");
  WriteLocalSetting("LastLangCode", "en");
  EXPECT_EQ(ReadLocalSetting("LastLangCode"), "en");
  EXPECT_EQ(ProfileRead(ReadFileBytes(Join(folder, "vuzerurid.ini")), "InitSetting", "LastLangCode"), "en");
  const std::string text = GetGuidText();
  EXPECT_EQ(ReadFileBytes(Join(folder, "norvale.GUID")), GuidFileBytes(text));
  EXPECT_FALSE(FolderExists(GuidFolder()));  // nothing in the user's folders
}

// Only the settings file and the database are deleted, by name; the GUID file stays. A second call
// with the files already gone still returns true. On POSIX, the data folder as a symlink, or the
// two files as symlinks, make the call return false, and the linked files elsewhere keep their
// contents.
TEST_F(LocalState, UnregDeletesOnlyOurPlainFilesAndNeverFollowsALink) {
  const std::string base = TempFolder("duv-unreg");
  const std::string data = Join(base, "data");
  UseDataFolder(data);
  WriteLocalSetting("LastLangCode", "en");
  WriteFileBytes(GetDatabasePath(), "database");
  WriteFileBytes(Join(data, "norvale.GUID"), "guid");
  EXPECT_TRUE(DeleteOwnDataFiles());
  EXPECT_EQ(ReadFileBytes(GetSettingsFilePath()), "");
  EXPECT_EQ(ReadFileBytes(GetDatabasePath()), "");
  EXPECT_EQ(ReadFileBytes(Join(data, "norvale.GUID")), "guid");  // only the two, by name
  EXPECT_TRUE(DeleteOwnDataFiles());                             // nothing left is no failure
#ifndef _WIN32
  // Files that are not ours, reached through a link in place of the data folder or of a file, stay.
  // (Under Wine the end-to-end test of "/unreg" puts the links into the prefix.)
  const std::string elsewhere = Join(base, "elsewhere");
  for (const char* name : {"vuzerurid.ini", "vuzerurid.sqlite"}) WriteFileBytes(Join(elsewhere, name), "not ours");
  const std::string linkedFolder = Join(base, "linked");
  ASSERT_EQ(::symlink(elsewhere.c_str(), linkedFolder.c_str()), 0);
  UseDataFolder(linkedFolder);
  EXPECT_FALSE(DeleteOwnDataFiles());
  UseDataFolder(data);
  for (const char* name : {"vuzerurid.ini", "vuzerurid.sqlite"}) {
    ASSERT_EQ(::symlink(Join(elsewhere, name).c_str(), Join(data, name).c_str()), 0);
  }
  EXPECT_FALSE(DeleteOwnDataFiles());
  for (const char* name : {"vuzerurid.ini", "vuzerurid.sqlite"}) {
    EXPECT_EQ(ReadFileBytes(Join(elsewhere, name)), "not ours") << name;
  }
#endif
}

// The command quotes this program's own path. The entry is stored as type-1 text in UTF-16 without
// a terminator, so the byte count is twice the length of the ASCII command.
TEST_F(LocalState, AutoRunEntry) {
  const std::string command = GetAutoRunCommand();
  EXPECT_EQ(command, AutoRunCommandFor(LocalPlatform::ProgramFilePath()));
  EXPECT_EQ(command.front(), '"');
  EXPECT_FALSE(IsAutoRunRegistered());
  // Turning autorun off when no entry exists still returns true.
  EXPECT_TRUE(SetAutoRun(false));  // nothing to remove

  ASSERT_TRUE(SetAutoRun(true));
  EXPECT_TRUE(IsAutoRunRegistered());
  const auto raw = ReadRegistryRaw(RegistryRoot::CurrentUser, kRunKey, kAutoRunValueName);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, 1u);                                   // REG_SZ
  EXPECT_EQ(raw->bytes, EncodeRegistryText(command, false));  // characters x 2, no terminator
  EXPECT_EQ(raw->bytes.size(), 2 * command.size());           // the path of a test program is ASCII

  ASSERT_TRUE(SetAutoRun(false));
  EXPECT_FALSE(IsAutoRunRegistered());
  EXPECT_EQ(QueryRegistryValueKind(RegistryRoot::CurrentUser, kRunKey, kAutoRunValueName), RegistryValueKind::Absent);

  // Entries that are not ours count as off, and turning autorun off leaves them alone.
  const struct {
    const char* what;
    RegistryRaw raw;
  } foreign[] = {
      {"another type", {2, EncodeRegistryText(command, true)}},
      {"empty text", {1, ""}},
      {"points elsewhere", {1, EncodeRegistryText("\"C:\\Other\\remote.exe\" /tray", true)}},
  };
  // An entry of another type, empty text or another program's path counts as not registered.
  // Turning autorun off still returns true but leaves such an entry in place, while turning it on
  // overwrites it.
  for (const auto& f : foreign) {
    ASSERT_TRUE(WriteRegistryRaw(RegistryRoot::CurrentUser, kRunKey, kAutoRunValueName, f.raw)) << f.what;
    EXPECT_FALSE(IsAutoRunRegistered()) << f.what;
    EXPECT_TRUE(SetAutoRun(false)) << f.what;
    EXPECT_NE(QueryRegistryValueKind(RegistryRoot::CurrentUser, kRunKey, kAutoRunValueName), RegistryValueKind::Absent)
        << f.what;
  }
  // Turning it on replaces any of them.
  ASSERT_TRUE(SetAutoRun(true));
  EXPECT_TRUE(IsAutoRunRegistered());
}

TEST_F(LocalState, WindowsVersionIsAskedOnce) {
  // On Windows the major version is at least 6 and the system is not counted as legacy. Elsewhere
  // the version reads as 0.
  if (LocalPlatform::RunsOnWindows()) {
    EXPECT_GE(WindowsMajorVersion(), 6);
    EXPECT_FALSE(IsLegacyWindows());
  } else {
    EXPECT_EQ(WindowsMajorVersion(), 0);
    EXPECT_FALSE(IsLegacyWindows());
  }
}

// The data folder would sit under a regular file, so it cannot be created, yet the paths are still
// returned. Writes are lost and reads give empty text, so the defaults apply: the update check is
// due and the promotion is wanted. With no GUID file kept, every call makes a new GUID, and the
// blocking file is left untouched.
TEST_F(LocalState, FolderThatCannotBeMadeFailsQuietly) {
  // A file stands where a folder of the path should be: the walk stops, the path is still given.
  const std::string blocker = Join(TempFolder("duv-blocked"), "file");
  WriteFileBytes(blocker, "not a folder");
  const std::string folder = Join(blocker, "data");
  UseDataFolder(folder);
  EXPECT_EQ(GetSettingsFilePath(), Join(folder, "vuzerurid.ini"));
  EXPECT_FALSE(FolderExists(folder));
  WriteLocalSetting("LastLangCode", "ko");
  EXPECT_EQ(ReadLocalSetting("LastLangCode"), "");
  EXPECT_TRUE(IsUpdateCheckDue());
  EXPECT_TRUE(IsPromotionWanted());
  // Without a GUID file each start has a new identity.
  const std::string first = GetGuidText();
  EXPECT_TRUE(std::regex_match(first, kUuidText)) << first;
  EXPECT_NE(GetGuidText(), first);
  EXPECT_EQ(ReadFileBytes(blocker), "not a folder");
}

namespace {

// Sets or removes a variable the same way on both platforms. On Windows, _putenv_s with an empty
// value removes the variable, which stands in for the unset branch.
void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

}  // namespace

// Test switches come only from DUV_TEST_* environment variables; a malformed duration keeps the real one.
TEST(TestSwitches, OnlyPrefixedNamesAndWholeMillisecondCounts) {
  using std::chrono::milliseconds;
  // The fallback duration, returned whenever the variable is missing or rejected.
  const milliseconds real(30000);
  struct Case {
    const char* value;
    long long expected;
  };
  // Only plain decimal counts from 1 to 86400000 ms are accepted, that is up to one day. Zero,
  // negative values, suffixes, leading blanks, larger values and empty text all keep the 30000
  // fallback.
  const Case cases[] = {{nullptr, 30000},    {"250", 250},         {"1", 1},      {"0", 30000},
                        {"-5", 30000},       {"12ms", 30000},      {" 7", 30000}, {"86400000", 86400000},
                        {"86400001", 30000}, {"999999999", 30000}, {"", 30000}};
  for (const Case& c : cases) {
    SetEnvironment("DUV_TEST_SAMPLE_MS", c.value);
    EXPECT_EQ(TestDuration("DUV_TEST_SAMPLE_MS", real).count(), c.expected) << (c.value ? c.value : "(unset)");
  }
  // Clears the variable so later tests do not see the last value set.
  SetEnvironment("DUV_TEST_SAMPLE_MS", nullptr);

  SetEnvironment("DUV_TEST_SAMPLE", "C:\\log file.txt");
  EXPECT_EQ(TestSwitch("DUV_TEST_SAMPLE"), "C:\\log file.txt");
  SetEnvironment("DUV_TEST_SAMPLE", nullptr);
  EXPECT_EQ(TestSwitch("DUV_TEST_SAMPLE"), "");
  SetEnvironment("DUVX_SAMPLE", "set");
  // A name without the DUV_TEST_ prefix always gives empty text, even when that variable is set.
  EXPECT_EQ(TestSwitch("DUVX_SAMPLE"), "");  // not a test switch, whatever the environment holds
  SetEnvironment("DUVX_SAMPLE", nullptr);
}
