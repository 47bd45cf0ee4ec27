// The language registry's rules against libraries kept in memory: registration, the initial choice and
// its fall-backs, saved choices, menu commands, what is written where, and the texts LoadLangString gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/registry.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"

using namespace VuzErurid;
using namespace VuzErurid::View;

namespace {

using Strings = std::map<int, std::string>;

// Builds the eight strings a library needs to be registered; faces and app name derive from the
// code, so "ko" gives "Face ko", "Old ko" and "app-ko".
Strings Library(const std::string& code, const std::string& name, const std::string& primary, const std::string& tag) {
  return {{IDS_LANGUAGE_CODE, code},
          {IDS_LANGUAGE_NAME, name},
          {IDS_FONT_FACE, "Face " + code},
          {IDS_FONT_FACE_LEGACY, "Old " + code},
          {IDS_REGISTRY_TAG, tag},
          {IDS_PRIMARY_LANGUAGE_ID, primary},
          {IDS_CHARSET, "1"},
          {IDS_APP_NAME, "app-" + code}};
}

// Files in one folder; each is a library (its strings) or a file that opens as nothing.
class FakeModules final : public ILanguageModules {
 public:
  // Path to contents; an empty optional is a file that is listed and present but opens as nothing.
  std::map<std::string, std::optional<Strings>> files;
  std::vector<std::string> listing;   // the order the "system" lists files in
  std::set<std::string> unloadable;   // listed and present, but opening fails
  std::map<int, std::string> opened;  // module number -> path
  // Starts at 1 so no handle is null; Reset leaves it counting, so handles stay unique across
  // cases and a test can count loads by comparing it.
  int nextModule = 1;
  int systemLanguage = 0x409;
  // Every language id passed to SetThreadLanguage, the latest last.
  std::vector<int> threadLanguages;
  std::vector<LanguageMenuItem> lastMenu;
  int menus = 0;

  // Every path gets the prefix "L\\", the folder the tests scan.
  void Add(const std::string& name, std::optional<Strings> strings) {
    files["L\\" + name] = std::move(strings);
    listing.push_back("L\\" + name);
  }
  void Remove(const std::string& name) { files.erase("L\\" + name); }
  void Reset() {
    files.clear();
    listing.clear();
    unloadable.clear();
    opened.clear();
    contents.clear();
    systemLanguage = 0x409;
    threadLanguages.clear();
  }

  // Only listed files that are still present, in listing order; any sorting is left to the
  // manager.
  std::vector<std::string> ListLibraries(const std::string&) override {
    std::vector<std::string> present;
    for (const auto& path : listing) {
      if (files.count(path)) present.push_back(path);
    }
    return present;
  }
  bool FileExists(const std::string& path) override { return files.count(path) > 0; }
  // Fails for an unknown path, a file that opens as nothing or one marked unloadable; otherwise
  // the next number, cast to a module handle, is recorded against its path.
  LanguageModule Load(const std::string& path) override {
    std::lock_guard guard(lock);
    auto found = files.find(path);
    if (found == files.end() || !found->second || unloadable.count(path)) return nullptr;
    const int number = nextModule++;
    opened[number] = path;
    return reinterpret_cast<LanguageModule>(static_cast<std::intptr_t>(number));
  }
  // Freeing a handle twice, or one never opened, is a test failure.
  void Free(LanguageModule module) override {
    std::lock_guard guard(lock);
    const auto erased = opened.erase(static_cast<int>(reinterpret_cast<std::intptr_t>(module)));
    EXPECT_EQ(erased, 1u) << "freed a library that was not open";
  }
  std::string ReadString(LanguageModule module, int id) override {
    std::lock_guard guard(lock);
    auto open = opened.find(static_cast<int>(reinterpret_cast<std::intptr_t>(module)));
    if (open == opened.end()) {
      ADD_FAILURE() << "read from a library that is not open";
      return {};
    }
    // A library deleted from disk while open stays readable, as a mapped file does.
    auto file = contents.find(open->second);
    // The snapshot is preferred, so a path removed from files after Snapshot is still read from
    // it.
    const Strings& strings = file != contents.end() ? file->second : *files.at(open->second);
    auto text = strings.find(id);
    return text == strings.end() ? std::string() : text->second;
  }
  void SetThreadLanguage(int languageId) override { threadLanguages.push_back(languageId); }
  int SystemDefaultLanguageId() override { return systemLanguage; }
  // Keeps the items and returns the address of that copy as a non-null menu handle.
  void* MakeMenu(const std::vector<LanguageMenuItem>& items) override {
    lastMenu = items;
    ++menus;
    return &lastMenu;
  }

  // Keeps the strings of every file, so that a file removed after opening is still readable.
  void Snapshot() {
    for (const auto& [path, strings] : files) {
      if (strings) contents[path] = *strings;
    }
  }

 private:
  std::mutex lock;  // the registry reads texts from any thread
  // Path to strings saved by Snapshot; Reset clears it.
  std::map<std::string, Strings> contents;
};

class FakeLocalState final : public ILanguageLocalState {
 public:
  std::vector<std::pair<std::string, std::string>> writes;
  bool legacy = false;
  // Records each setting written, in order, and always reports success.
  bool WriteLocalSetting(const std::string& key, const std::string& value) override {
    writes.emplace_back(key, value);
    return true;
  }
  bool IsLegacyWindows() override { return legacy; }
};

std::optional<std::string> RegistryTag() {
  return ReadRegistryText(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue);
}

class LanguageManager : public ::testing::Test {
 protected:
  // The registry value is real and outlives the process, so it is cleared before and after each
  // test.
  void SetUp() override {
    DeleteRegistryValue(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue);
  }
  void TearDown() override {
    // ReleaseAll must free every library the manager opened; Free removes each from opened.
    manager.ReleaseAll();
    EXPECT_TRUE(modules.opened.empty()) << "a library stayed open after release";
    DeleteRegistryValue(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue);
  }
  // English, Korean and German libraries, listed by the system in a scrambled order.
  void AddThree() {
    modules.Add("ko.dll", Library("ko", "Korean", "18", "KOR"));
    modules.Add("en.dll", Library("en", "English", "9", "ENU"));
    modules.Add("de.dll", Library("de", "German", "7", "DEU"));
    // Taken after adding, so a library a test removes later stays readable while it is open.
    modules.Snapshot();
  }
  // Dereferences the result of FindByCode, so it is only for a code already registered.
  int IdOf(const std::string& code) { return manager.FindByCode(code)->commandId; }

  FakeModules modules;
  FakeLocalState local;
  CLanguageManager manager{modules, local};
};

}  // namespace

// Only bare digits count; "007" reads as 7, while a sign, a space, a prefix or a value past int
// range, as in "9999999999", gives -1.
TEST(LanguageNumber, ReadsPlainDecimalNumbersOnly) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {{"9", 9},   {"18", 18},  {"129", 129}, {"0", 0},     {"007", 7},         {"", -1},
               {"-1", -1}, {"12a", -1}, {" 9", -1},   {"0x12", -1}, {"9999999999", -1}, {"+5", -1}};
  for (const auto& c : cases) EXPECT_EQ(ParseLanguageNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(LanguageManager, ScanRegistersCompleteLibrariesInNameOrderWithCommandIds) {
  AddThree();
  // Records come out by file name, de, en, ko, not in the ko, en, de listing order, and take
  // command ids from 33000 in that order.
  EXPECT_EQ(manager.ScanFolder("L"), 3);
  std::vector<std::string> codes;
  std::vector<int> ids;
  for (const auto& record : manager.Records()) {
    codes.push_back(record.code);
    ids.push_back(record.commandId);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"de", "en", "ko"}));
  EXPECT_EQ(ids, (std::vector<int>{33000, 33001, 33002}));
  const _LanguageResInfo* korean = manager.FindByCode("ko");
  ASSERT_NE(korean, nullptr);
  EXPECT_EQ(korean->filePath, "L\\ko.dll");
  EXPECT_EQ(korean->displayName, "Korean");
  EXPECT_EQ(korean->fontFace, "Face ko");
  EXPECT_EQ(korean->registryTag, "KOR");
  EXPECT_EQ(korean->primaryLanguageId, 18);
  EXPECT_EQ(korean->charset, 1);
  EXPECT_TRUE(modules.opened.empty()) << "the scan keeps no library open";
  EXPECT_EQ(manager.CurrentCommandId(), 0) << "scanning selects nothing";
  EXPECT_EQ(LanguageResourceModule(), nullptr);
}

// With IsLegacyWindows true the record takes IDS_FONT_FACE_LEGACY, "Old en", instead of "Face en".
TEST_F(LanguageManager, LegacySystemsTakeTheOlderFontFace) {
  local.legacy = true;
  AddThree();
  manager.ScanFolder("L");
  EXPECT_EQ(manager.FindByCode("en")->fontFace, "Old en");
}

TEST_F(LanguageManager, ScanSkipsUnusableFiles) {
  const struct {
    const char* name;
    int id;             // string changed
    const char* value;  // its new text ("" = removed)
  } broken[] = {
      {"b1.dll", IDS_LANGUAGE_CODE, ""},
      {"b2.dll", IDS_LANGUAGE_NAME, ""},
      {"b3.dll", IDS_FONT_FACE, ""},
      {"b4.dll", IDS_REGISTRY_TAG, ""},
      {"b5.dll", IDS_PRIMARY_LANGUAGE_ID, ""},
      {"b6.dll", IDS_CHARSET, ""},
      {"b7.dll", IDS_PRIMARY_LANGUAGE_ID, "-3"},
      {"b8.dll", IDS_CHARSET, "x"},
  };
  for (const auto& b : broken) {
    // Each broken library gets its own code, such as "cb1.dll", so it is refused for its changed
    // string, not as a repeated code.
    Strings strings = Library(std::string("c") + b.name, "Broken", "9", "TAG");
    if (*b.value) {
      strings[b.id] = b.value;
    } else {
      strings.erase(b.id);
    }
    modules.Add(b.name, strings);
  }
  modules.Add("notes.dll", std::nullopt);  // not a library: opening fails
  modules.Add("a_en.dll", Library("en", "English", "9", "ENU"));
  modules.Add("z_en.dll", Library("en", "English again", "9", "ENU2"));  // same code: the first found wins
  // Of eleven listed files only a_en.dll is registered; a_en comes before z_en by name, so it is
  // the first found with code en.
  EXPECT_EQ(manager.ScanFolder("L"), 1);
  ASSERT_EQ(manager.Records().size(), 1u);
  EXPECT_EQ(manager.Records()[0].filePath, "L\\a_en.dll");
  EXPECT_EQ(manager.Records()[0].displayName, "English");
}

TEST_F(LanguageManager, RegisterRefusesIncompleteRecordsAndIdsBeyondTheRange) {
  // Every text set, primary id 9 and charset 0; each bad copy empties one text or makes one number
  // negative.
  _LanguageResInfo good{0, "p", "c", "n", "f", "t", 9, 0};
  std::vector<_LanguageResInfo> bad(7, good);
  bad[0].filePath.clear();
  bad[1].code.clear();
  bad[2].displayName.clear();
  bad[3].fontFace.clear();
  bad[4].registryTag.clear();
  bad[5].primaryLanguageId = -1;
  bad[6].charset = -1;
  for (std::size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(manager.Register(bad[i])) << "case " << i;
  EXPECT_TRUE(manager.Records().empty());
  // 33000 ... 34000 holds 1001 languages; the next would leave the reserved command range.
  for (int i = 0; i <= 1000; ++i) {
    // The codes are distinct, so only the id range can stop registration; the 1001st record, i =
    // 1000, takes LAST_LANGUAGE_ID.
    good.code = "c" + std::to_string(i);
    ASSERT_TRUE(manager.Register(good)) << i;
  }
  EXPECT_EQ(manager.Records().back().commandId, CLanguageManager::LAST_LANGUAGE_ID);
  good.code = "one-too-many";
  EXPECT_FALSE(manager.Register(good));
}

// The chain runs: exact registry tag, then the system language's primary id (0x412 and 0x812 both
// give 0x12, 18, like ko), then en, then the records in name order, each skipped if its file is
// gone.
TEST_F(LanguageManager, InitialChoiceFallsThroughTagSystemLanguageEnglishThenAny) {
  const struct {
    const char* what;
    const char* storedTag;  // nullptr: no registry value
    int systemLanguage;
    std::vector<const char*> removed;  // files deleted after the scan
    const char* expected;
  } cases[] = {
      {"registry tag wins", "DEU", 0x412, {}, "de"},
      {"tag must match exactly", "deu", 0x412, {}, "ko"},
      {"unknown tag: system language", "XXX", 0x412, {}, "ko"},
      {"system language by its primary id only", nullptr, 0x812, {}, "ko"},
      {"tag of a deleted file: system language", "DEU", 0x412, {"de.dll"}, "ko"},
      {"no matching system language: English", nullptr, 0x411, {}, "en"},
      {"system language deleted: English", nullptr, 0x412, {"ko.dll"}, "en"},
      {"neither: the first library", nullptr, 0x411, {"en.dll"}, "de"},
      {"the first is gone too: the next one", nullptr, 0x411, {"en.dll", "de.dll"}, "ko"},
  };
  // Each case starts from a fresh scan, and files are removed only afterwards, so their records
  // remain but the choice must pass over them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    manager.ReleaseAll();
    modules.Reset();
    AddThree();
    ASSERT_EQ(manager.ScanFolder("L"), 3);
    for (const char* name : c.removed) modules.Remove(name);
    modules.systemLanguage = c.systemLanguage;
    if (c.storedTag) {
      WriteRegistryText(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue, c.storedTag);
    } else {
      DeleteRegistryValue(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue);
    }
    // The chosen library must be opened, its tag written to the registry, and no other library
    // kept open.
    EXPECT_TRUE(manager.ChooseInitial());
    EXPECT_EQ(manager.CurrentCode(), c.expected);
    EXPECT_EQ(manager.CurrentRegistryTag(), manager.FindByCode(c.expected)->registryTag);
    EXPECT_EQ(RegistryTag(), manager.FindByCode(c.expected)->registryTag) << "the choice is told to the registry";
    EXPECT_EQ(modules.opened.size(), 1u) << "exactly the current library stays open";
  }
}

TEST_F(LanguageManager, InitialChoiceFailsOnlyWhenNothingOpens) {
  AddThree();
  manager.ScanFolder("L");
  // Every library fails to open, so every step of the fall-back fails.
  for (const char* name : {"L\\de.dll", "L\\en.dll", "L\\ko.dll"}) modules.unloadable.insert(name);
  EXPECT_FALSE(manager.ChooseInitial());
  EXPECT_EQ(manager.CurrentCommandId(), 0);
  // The saved choice fails too, and neither the local setting nor the registry tag is written.
  EXPECT_FALSE(manager.ApplySavedChoice("en"));
  EXPECT_TRUE(local.writes.empty());
  EXPECT_EQ(RegistryTag(), std::nullopt);
}

TEST_F(LanguageManager, SelectionSetsThreadLanguageAndKeepsTheOldOneOnFailure) {
  AddThree();
  manager.ScanFolder("L");
  // SelectByCode returns the code current afterwards; ko's primary id 18 becomes thread language
  // 0x412, that is 0x12 plus 0x400.
  EXPECT_EQ(manager.SelectByCode("ko"), std::optional<std::string>("ko"));
  EXPECT_EQ(modules.threadLanguages.back(), 0x412) << "primary language with the default sublanguage";
  EXPECT_EQ(LoadLangString(IDS_APP_NAME), "app-ko");
  modules.unloadable.insert("L\\en.dll");
  EXPECT_EQ(manager.SelectByCode("en"), std::optional<std::string>("ko")) << "a failed selection changes nothing";
  EXPECT_EQ(manager.SelectByCode("xx"), std::optional<std::string>("ko"));
  // SelectByCommandId likewise returns the id current afterwards; German's primary 7 gives 0x407,
  // and an id no record has leaves de.
  EXPECT_EQ(manager.SelectByCommandId(IdOf("de")), IdOf("de"));
  EXPECT_EQ(modules.threadLanguages.back(), 0x407);
  EXPECT_EQ(manager.SelectByCommandId(12345), IdOf("de"));
  EXPECT_EQ(modules.opened.size(), 1u) << "the previous library is freed once the new one is in place";
}

TEST_F(LanguageManager, SavedChoiceIsAppliedWhenUsableElseTheInitialChoice) {
  const struct {
    const char* what;
    const char* saved;
    std::vector<const char*> removed;
    const char* expected;
  } cases[] = {
      {"saved code", "de", {}, "de"},
      {"empty: initial choice", "", {}, "en"},
      {"unknown: initial choice", "fr", {}, "en"},
      {"file deleted after the scan: initial choice", "de", {"de.dll"}, "en"},
  };
  // Reset restores system language 0x409, primary 9, and the registry value is cleared, so every
  // fall-back lands on en.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    manager.ReleaseAll();
    modules.Reset();
    local.writes.clear();
    DeleteRegistryValue(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue);
    AddThree();
    manager.ScanFolder("L");
    for (const char* name : c.removed) modules.Remove(name);
    EXPECT_TRUE(manager.ApplySavedChoice(c.saved));
    EXPECT_EQ(manager.CurrentCode(), c.expected);
    // Exactly one local write, under "LastLangCode", of the code that became current, whether it
    // came from the saved choice or the fall-back.
    EXPECT_EQ(local.writes, (std::vector<std::pair<std::string, std::string>>{{"LastLangCode", c.expected}}));
  }
}

TEST_F(LanguageManager, NothingToDoWhenTheLanguageIsAlreadyCurrent) {
  AddThree();
  manager.ScanFolder("L");
  ASSERT_TRUE(manager.ApplySavedChoice("ko"));
  local.writes.clear();
  // The marker shows whether anything rewrites the tag, and nextModule whether anything is loaded.
  WriteRegistryText(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue, "marker");
  const int loads = modules.nextModule;
  EXPECT_FALSE(manager.ApplySavedChoice("ko"));
  EXPECT_FALSE(manager.ApplySavedChoice(""));  // unusable, but a language is current
  EXPECT_FALSE(manager.SwitchByCommand(IdOf("ko")));
  EXPECT_FALSE(manager.SwitchByCommand(32999));  // outside the range, a language is current
  EXPECT_FALSE(manager.SwitchByCommand(34001));
  EXPECT_EQ(manager.CurrentCode(), "ko");
  EXPECT_TRUE(local.writes.empty()) << "nothing written";
  EXPECT_EQ(RegistryTag(), std::optional<std::string>("marker")) << "nothing written";
  EXPECT_EQ(modules.nextModule, loads) << "nothing opened";
}

TEST_F(LanguageManager, SwitchByCommandChangesTheTextsWithoutRestart) {
  AddThree();
  manager.ScanFolder("L");
  ASSERT_TRUE(manager.ApplySavedChoice("en"));
  EXPECT_EQ(LoadLangString(IDS_APP_NAME), "app-en");
  EXPECT_TRUE(manager.SwitchByCommand(IdOf("ko")));
  EXPECT_EQ(LoadLangString(IDS_APP_NAME), "app-ko");
  EXPECT_EQ(LoadLangString(IDS_LANGUAGE_NAME), "Korean");
  EXPECT_EQ(LoadLangString(4242), "") << "a string the library lacks is empty";
  EXPECT_EQ(RegistryTag(), std::optional<std::string>("KOR"));
  EXPECT_EQ(local.writes.back(), (std::pair<std::string, std::string>{"LastLangCode", "ko"}));
  // A deleted file is not switched to; the current language stays.
  modules.Remove("de.dll");
  EXPECT_FALSE(manager.SwitchByCommand(IdOf("de")));
  EXPECT_EQ(manager.CurrentCode(), "ko");
  // ReleaseAll frees the current library and drops every record.
  manager.ReleaseAll();
  EXPECT_EQ(LoadLangString(IDS_APP_NAME), "") << "no texts once the libraries are released";
  EXPECT_EQ(LanguageResourceModule(), nullptr);
  EXPECT_TRUE(manager.Records().empty());
}

TEST_F(LanguageManager, SwitchWithoutACurrentLanguageRunsTheInitialChoice) {
  AddThree();
  manager.ScanFolder("L");
  modules.systemLanguage = 0x407;
  // 33999 is in the command range but no record has it; with no language current the switch still
  // runs the initial choice, and 0x407 picks de.
  EXPECT_TRUE(manager.SwitchByCommand(33999));
  EXPECT_EQ(manager.CurrentCode(), "de");
  EXPECT_EQ(local.writes.back(), (std::pair<std::string, std::string>{"LastLangCode", "de"}));
}

TEST_F(LanguageManager, MenuListsEveryLanguageWithTheCurrentOneChecked) {
  // With no records BuildMenu returns null without calling MakeMenu.
  EXPECT_EQ(manager.BuildMenu(), nullptr) << "no languages, no menu";
  EXPECT_EQ(modules.menus, 0);
  AddThree();
  manager.ScanFolder("L");
  ASSERT_TRUE(manager.ApplySavedChoice("en"));
  EXPECT_NE(manager.BuildMenu(), nullptr);
  ASSERT_EQ(modules.lastMenu.size(), 3u);
  const struct {
    int id;
    const char* text;
    bool checked;
  } expected[] = {{33000, "German", false}, {33001, "English", true}, {33002, "Korean", false}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(modules.lastMenu[i].commandId, expected[i].id);
    EXPECT_EQ(modules.lastMenu[i].text, expected[i].text);
    EXPECT_EQ(modules.lastMenu[i].checked, expected[i].checked);
  }
}

TEST_F(LanguageManager, TextsReadOnAnotherThreadDuringSwitchesComeWhole) {
  AddThree();
  manager.ScanFolder("L");
  ASSERT_TRUE(manager.ApplySavedChoice("en"));
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<int> wrong{0};
  // Reads texts without pause while the main thread switches 200 times between ko and en; each
  // read must be one library's whole text.
  std::thread reader([&] {
    while (!stop) {
      const std::string text = LoadLangString(IDS_APP_NAME);
      if (text != "app-en" && text != "app-ko") ++wrong;
      ++reads;
    }
  });
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(manager.SwitchByCommand(IdOf(i % 2 == 0 ? "ko" : "en")));
  while (reads < 10) std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(wrong, 0);
  // After the last switch, to en, only that library stays open.
  EXPECT_EQ(modules.opened.size(), 1u);
}
