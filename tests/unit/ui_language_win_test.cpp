// The built language libraries under Windows: every string the program asks for, the dialog templates
// and pictures, the scan next to broken files, libraries opened as data only, and live switching.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "base/registry.h"
#include "base/text.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/language_strings.h"

using namespace VuzErurid;
using namespace VuzErurid::View;
namespace fs = std::filesystem;

namespace {

// Folders set at build time: the built language libraries and the test fixtures.
const fs::path kLangDir = fs::path(DUV_LANG_DIR);
const fs::path kFixtureDir = fs::path(DUV_FIXTURE_DIR);

// What one built library must carry, as the texts ReadString returns for its ids.
struct ExpectedLibrary {
  const char* file;
  const char* code;
  const char* name;
  const char* primary;  // the system's primary language id
  const char* charset;  // the GDI character set
  const char* tag;
  LANGID threadLanguage;
};
const ExpectedLibrary kLibraries[] = {
    {"en.dll", "en", "English", "9", "1", "ENU", 0x409},
    {"ko.dll", "ko", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "18", "129", "KOR", 0x412},  // 한국어
};

// What the program's markup renderer accepts: "text" tags (with an optional colour "0x" + 6 hex digits)
// and "ln" tags, and no text outside a "text" tag (it would silently vanish). The program puts a
// coloured "text" tag in front of these strings.
std::string MarkupProblem(const std::string& markup) {
  // The prefix means leading text counts as inside a run; "a<ln>b" still fails, because "b"
  // follows the line break outside any text tag.
  std::string text = "<text color='0x666666'>" + markup;
  bool inRun = false;
  int runs = 0;
  std::size_t at = 0;
  // Text counts as a run only while a text tag is open; an ln tag closes the run, and a text tag
  // opens a new one.
  while (at < text.size()) {
    if (text[at] == '>') return "stray '>'";
    if (text[at] != '<') {
      const std::size_t end = std::min(text.find('<', at), text.size());
      if (!inRun) return "text outside a text tag: " + text.substr(at, end - at);
      ++runs;
      at = end;
      continue;
    }
    const std::size_t close = text.find('>', at);
    if (close == std::string::npos) return "unclosed tag";
    const std::string tag = text.substr(at + 1, close - at - 1);
    if (tag == "ln") {
      inRun = false;
    } else if (tag == "text" || tag.rfind("text ", 0) == 0) {
      inRun = true;
      const std::size_t colour = tag.find("color=");
      if (colour != std::string::npos) {
        // The colour runs to the next space and must be quote, 0x, six hex digits, quote: ten
        // characters, so the first non-hex character from index 3 must be the closing quote at 9.
        std::string value = tag.substr(colour + 6);
        value = value.substr(0, value.find(' '));
        if (value.size() != 10 || value.front() != '\'' || value.back() != '\'' || value.compare(1, 2, "0x") != 0 ||
            value.find_first_not_of("0123456789abcdefABCDEF", 3) != 9) {
          return "bad colour " + value;
        }
      }
    } else {
      // Any other tag, closing tags such as "/text" included, is refused.
      return "unknown tag <" + tag + ">";
    }
    at = close + 1;
  }
  // Empty markup leaves only the added tag with nothing after it, so runs stays 0.
  return runs > 0 ? "" : "no text";
}

struct Module {
  HMODULE handle = nullptr;
  // As data and image resource, resources can be read without running any of the library's code.
  explicit Module(const fs::path& path)
      : handle(::LoadLibraryExW(path.wstring().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Module() {
    if (handle) ::FreeLibrary(handle);
  }
};

// Empty if the resource is missing or cannot be loaded or locked; otherwise its bytes, sized by
// SizeofResource.
std::string ResourceBytes(HMODULE module, int id, const wchar_t* type) {
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  HGLOBAL loaded = ::LoadResource(module, found);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) return {};
  return std::string(static_cast<const char*>(data), ::SizeofResource(module, found));
}

// Four bytes from at, most significant first, the byte order of PNG header fields.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

bool RunningUnderWine() {
  // Wine's ntdll exports wine_get_version; the one on Windows does not.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The program sizes these windows to their content: no frame may take pixels from the client area.
bool Frameless(HWND window) {
  RECT outer{}, inner{};
  ::GetWindowRect(window, &outer);
  ::GetClientRect(window, &inner);
  // A client rectangle always starts at 0,0, so an outer size equal to the client's right and
  // bottom means no frame or caption; inner.right > 0 rules out a window with no width.
  return outer.right - outer.left == inner.right && outer.bottom - outer.top == inner.bottom && inner.right > 0;
}

// Returns TRUE only for WM_INITDIALOG and handles no other message.
INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A dialog from the library's template, created the way the program does: template from the language
// library, windows belonging to the program.
HWND CreateFromTemplate(HMODULE module, int id) {
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));  // RT_DIALOG
  if (!found) return nullptr;
  auto* dialog = static_cast<const DLGTEMPLATE*>(::LockResource(::LoadResource(module, found)));
  // Passing the program's instance makes class names in the template resolve to classes the
  // program registered.
  return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), dialog, nullptr, QuietDialog, 0);
}

class FakeLocalState final : public ILanguageLocalState {
 public:
  std::vector<std::pair<std::string, std::string>> writes;
  bool WriteLocalSetting(const std::string& key, const std::string& value) override {
    writes.emplace_back(key, value);
    return true;
  }
  bool IsLegacyWindows() override { return false; }
};

// A private language folder for one test, removed afterwards.
class LanguageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // Process id and test name make the folder this test's own; leftovers from an earlier run are
    // removed first.
    folder = fs::path(temp) / ("duv-lang-" + std::to_string(::GetCurrentProcessId()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    DeleteRegistryValue(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue);
  }
  void TearDown() override {
    // Libraries are released before the folder is removed so open files cannot block it; the
    // error_code keeps a failed removal from throwing.
    manager.ReleaseAll();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    DeleteRegistryValue(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue);
  }
  void Copy(const fs::path& from, const std::string& name) {
    fs::copy_file(from, folder / name, fs::copy_options::overwrite_existing);
  }

  fs::path folder;
  FakeLocalState local;
  // The real system modules, so the libraries are actually loaded from the folder.
  CLanguageManager manager{SystemLanguageModules(), local};
};

}  // namespace

TEST(LanguageLibraries, CarryEveryStringTheProgramAsksFor) {
  for (const auto& expected : kLibraries) {
    SCOPED_TRACE(expected.file);
    Module library(kLangDir / expected.file);
    ASSERT_NE(library.handle, nullptr) << "cannot open " << (kLangDir / expected.file).string();
    ILanguageModules& modules = SystemLanguageModules();
    std::set<int> seen;
    for (const LangStringUse& use : LanguageStringTable()) {
      SCOPED_TRACE("string " + std::to_string(use.id));
      EXPECT_TRUE(seen.insert(use.id).second) << "listed twice";
      // Read through the same module interface the manager uses.
      const std::string text = modules.ReadString(library.handle, use.id);
      switch (use.kind) {
        case LangStringKind::Text:
          EXPECT_FALSE(text.empty());
          EXPECT_EQ(text.find_first_of("<>"), std::string::npos) << "plain text with a tag: " << text;
          break;
        case LangStringKind::Markup: EXPECT_EQ(MarkupProblem(text), "") << text; break;
        case LangStringKind::Number: EXPECT_GE(ParseLanguageNumber(text), 0) << '"' << text << '"'; break;
        case LangStringKind::Address: EXPECT_TRUE(text.empty() || text.rfind("https://", 0) == 0) << text; break;
      }
    }
    EXPECT_EQ(seen.size(), 107u);
    // Texts with fields that the program fills in: every library keeps the field.
    const struct {
      int id;
      const char* field;
    } fields[] = {{IDS_PAIRING_PAUSED_CODES, "{time}"},
                  {IDS_PAIRING_PAUSED_PAIRINGS, "{time}"},
                  {IDS_PAIRING_FAILED_COUNT, "{count}"},
                  {IDS_SETTING_PAIRED_PHONES, "{count}"},
                  {IDS_PHONES_CONFIRM, "{name}"}};
    for (const auto& f : fields) {
      EXPECT_NE(modules.ReadString(library.handle, f.id).find(f.field), std::string::npos) << f.id << " " << f.field;
    }
    EXPECT_EQ(modules.ReadString(library.handle, IDS_LANGUAGE_CODE), expected.code);
    EXPECT_EQ(modules.ReadString(library.handle, IDS_LANGUAGE_NAME), expected.name);
    EXPECT_EQ(modules.ReadString(library.handle, IDS_PRIMARY_LANGUAGE_ID), expected.primary);
    EXPECT_EQ(modules.ReadString(library.handle, IDS_CHARSET), expected.charset);
    EXPECT_EQ(modules.ReadString(library.handle, IDS_REGISTRY_TAG), expected.tag);
    // The power descriptions: the first line follows the count, the rest goes below it.
    for (int id : {IDS_POWER_OFF_COUNT, IDS_POWER_REBOOT_COUNT, IDS_POWER_SLEEP_COUNT}) {
      const std::string text = modules.ReadString(library.handle, id);
      const std::size_t lineBreak = text.find('\n');
      // The break may be neither first nor last, so both the first line and the rest are
      // non-empty.
      EXPECT_TRUE(lineBreak != std::string::npos && lineBreak > 0 && lineBreak + 1 < text.size()) << id << ": " << text;
    }
    EXPECT_EQ(modules.ReadString(library.handle, 4242), "") << "an id no library has";
  }
}

TEST(LanguageLibraries, CarryTheDialogTemplatesAndPictures) {
  WNDCLASSEXW dialogClass{};
  dialogClass.cbSize = sizeof dialogClass;
  // Copies the system dialog class and registers it for the program under the two names the
  // templates ask for.
  ASSERT_TRUE(::GetClassInfoExW(nullptr, L"#32770", &dialogClass));
  dialogClass.hInstance = ::GetModuleHandleW(nullptr);
  dialogClass.lpszClassName = L"DuvOdedov2";
  ASSERT_NE(::RegisterClassExW(&dialogClass), 0);
  dialogClass.lpszClassName = L"DuvOdedov2Main";  // the main window's template names its own class
  ASSERT_NE(::RegisterClassExW(&dialogClass), 0);
  for (const auto& expected : kLibraries) {
    SCOPED_TRACE(expected.file);
    Module library(kLangDir / expected.file);
    ASSERT_NE(library.handle, nullptr);

    HWND hidden = CreateFromTemplate(library.handle, IDD_HIDDEN_MAIN);
    ASSERT_NE(hidden, nullptr);
    wchar_t className[64] = {};
    ::GetClassNameW(hidden, className, 64);
    // The hidden main dialog must come up with the registered class and stay invisible.
    EXPECT_STREQ(className, L"DuvOdedov2") << "the single-instance listener finds the dialog by this class";
    EXPECT_FALSE(::IsWindowVisible(hidden));
    ::DestroyWindow(hidden);

    HWND main = CreateFromTemplate(library.handle, IDD_MAIN_WINDOW);
    ASSERT_NE(main, nullptr);
    const LONG_PTR style = ::GetWindowLongPtrW(main, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_EQ(style & WS_CAPTION, 0) << "caption-less";
    EXPECT_TRUE(Frameless(main));
    for (int control : {IDC_TAB_PAIRING, IDC_TAB_SETTINGS, IDC_TAB_HELP, IDC_TAB_ABOUT, IDC_PAGE_HOST}) {
      EXPECT_NE(::GetDlgItem(main, control), nullptr) << "control " << control;
    }
    ::DestroyWindow(main);

    HWND box = CreateFromTemplate(library.handle, IDD_MESSAGE_BOX);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(::GetWindowLongPtrW(box, GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_TRUE(Frameless(box));
    ::DestroyWindow(box);

    std::vector<int> pictures;
    // Every tutorial id from first to last, plus the promotion picture.
    for (int id = IDP_TUTORIAL_FIRST; id <= IDP_TUTORIAL_LAST; ++id) pictures.push_back(id);
    pictures.push_back(IDP_PROMOTION);
    std::set<std::string> distinct;
    for (int id : pictures) {
      SCOPED_TRACE("picture " + std::to_string(id));
      const std::string png = ResourceBytes(library.handle, id, L"PNG");
      // The 8-byte signature and 25-byte IHDR chunk make 33 bytes, so more than that means the
      // width at offset 16 and the height at offset 20 can be read.
      ASSERT_GT(png.size(), 33u);
      EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
      EXPECT_EQ(png.substr(12, 4), "IHDR");
      // The tutorial and promotion windows are 600 x 565 with a one-pixel frame.
      EXPECT_GT(BigEndian(png, 16), 100u);
      // 600 x 565 less one frame pixel on each side leaves at most 598 x 563; each side must also
      // exceed 100.
      EXPECT_LE(BigEndian(png, 16), 598u);
      EXPECT_GT(BigEndian(png, 20), 100u);
      EXPECT_LE(BigEndian(png, 20), 563u);
      distinct.insert(png);
    }
    // Equal bytes collapse in the set, so two pages sharing a picture make it smaller.
    EXPECT_EQ(distinct.size(), pictures.size()) << "every page has its own picture";
  }
  ::UnregisterClassW(L"DuvOdedov2", ::GetModuleHandleW(nullptr));
}

TEST_F(LanguageFolder, ScanRegistersTheRealLibrariesAndSkipsBrokenFiles) {
  Copy(kLangDir / "en.dll", "en.dll");
  Copy(kLangDir / "ko.dll", "ko.dll");
  Copy(kLangDir / "en.dll", "en_copy.dll");  // the same code again: the first found wins
  Copy(kFixtureDir / "lang_fixture_no219.dll", "no219.dll");
  std::ofstream(folder / "readme.dll") << "not a library\n";  // a text file with a library's name
  fs::create_directory(folder / "folder.dll");
  Copy(kLangDir / "ko.dll", "ko.dll.old");  // not "*.dll"

  // Two registered: en.dll and ko.dll; en_copy.dll repeats en, the fixture, text file and folder
  // are refused, and ko.dll.old does not end in .dll.
  EXPECT_EQ(manager.ScanFolder(ToUtf8(folder.wstring())), 2);
  std::map<std::string, std::string> files;
  for (const auto& record : manager.Records())
    files[record.code] = fs::path(ToWide(record.filePath)).filename().string();
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"en", "en.dll"}, {"ko", "ko.dll"}}));
  const _LanguageResInfo* korean = manager.FindByCode("ko");
  ASSERT_NE(korean, nullptr);
  // The local state reports no legacy system, so the ordinary face is taken.
  EXPECT_EQ(korean->fontFace, "Malgun Gothic");
  EXPECT_EQ(korean->primaryLanguageId, 18);
  EXPECT_EQ(korean->charset, 129);
  // The scan keeps nothing open: the files can be replaced at once.
  EXPECT_TRUE(fs::remove(folder / "en_copy.dll"));
}

TEST_F(LanguageFolder, LibrariesAreOpenedAsDataAndNeverRunCode) {
  Copy(kFixtureDir / "lang_fixture_code.dll", "withcode.dll");
  ::SetEnvironmentVariableW(L"DUV_LANGUAGE_CODE_RAN", nullptr);
  ASSERT_EQ(manager.ScanFolder(ToUtf8(folder.wstring())), 1);
  // With one library registered it becomes current, from the saved code or the fall-back.
  ASSERT_TRUE(manager.ApplySavedChoice("xx"));
  EXPECT_EQ(LoadLangString(IDS_APP_NAME), "code fixture");
  EXPECT_EQ(::GetEnvironmentVariableW(L"DUV_LANGUAGE_CODE_RAN", nullptr, 0), 0u) << "the library's code ran";
  manager.ReleaseAll();

  // The fixture does leave its mark when loaded the ordinary way, so the check above can fail.
  HMODULE ordinary = ::LoadLibraryW((folder / "withcode.dll").wstring().c_str());
  ASSERT_NE(ordinary, nullptr);
  EXPECT_GT(::GetEnvironmentVariableW(L"DUV_LANGUAGE_CODE_RAN", nullptr, 0), 0u);
  ::FreeLibrary(ordinary);
  ::SetEnvironmentVariableW(L"DUV_LANGUAGE_CODE_RAN", nullptr);
}

TEST_F(LanguageFolder, SwitchingLanguageChangesTheTextsAtOnce) {
  Copy(kLangDir / "en.dll", "en.dll");
  Copy(kLangDir / "ko.dll", "ko.dll");
  ASSERT_EQ(manager.ScanFolder(ToUtf8(folder.wstring())), 2);
  ASSERT_TRUE(manager.ApplySavedChoice("en"));
  EXPECT_EQ(LoadLangString(IDS_CANCEL), "Cancel");
  // Selecting en sets the thread locale to its language, 0x409, with the default sort.
  EXPECT_EQ(::GetThreadLocale(), MAKELCID(0x409, SORT_DEFAULT));
  EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue),
            std::optional<std::string>("ENU"));

  const int korean = manager.FindByCode("ko")->commandId;
  // Here BuildMenu gives a real menu handle, which the test must destroy.
  HMENU menu = static_cast<HMENU>(manager.BuildMenu());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(::GetMenuItemCount(menu), 2);
  EXPECT_TRUE(::GetMenuState(menu, manager.CurrentCommandId(), MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(::GetMenuState(menu, korean, MF_BYCOMMAND) & MF_CHECKED);
  wchar_t label[64] = {};
  ::GetMenuStringW(menu, korean, label, 64, MF_BYCOMMAND);
  EXPECT_EQ(ToUtf8(label), kLibraries[1].name);
  ::DestroyMenu(menu);

  ASSERT_TRUE(manager.SwitchByCommand(korean));
  EXPECT_EQ(LoadLangString(IDS_CANCEL), "\xEC\xB7\xA8\xEC\x86\x8C");  // 취소
  EXPECT_EQ(LoadLangString(IDS_LANGUAGE_CODE), "ko");
  EXPECT_EQ(::GetThreadLocale(), MAKELCID(0x412, SORT_DEFAULT));
  // Wine keeps the thread's user-interface language unchanged (docs/wine.md); Windows switches it.
  if (!RunningUnderWine()) {
    EXPECT_EQ(::GetThreadUILanguage(), 0x412);
  }
  EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue),
            std::optional<std::string>("KOR"));
  EXPECT_EQ(local.writes.back(), (std::pair<std::string, std::string>{"LastLangCode", "ko"}));
  // The temporary Module lives to the end of the full expression, so its handle stays valid while
  // the bytes are read.
  EXPECT_EQ(ResourceBytes(static_cast<HMODULE>(LanguageResourceModule()), IDP_PROMOTION, L"PNG"),
            ResourceBytes(Module(folder / "ko.dll").handle, IDP_PROMOTION, L"PNG"))
      << "pictures come from the current library too";

  // The replaced library is closed: its file can go.
  EXPECT_TRUE(fs::remove(folder / "en.dll"));
  // The record for en is still there but its file is gone, so the switch fails and ko stays
  // current.
  EXPECT_FALSE(manager.SwitchByCommand(manager.FindByCode("en")->commandId)) << "its file is gone";
  EXPECT_EQ(LoadLangString(IDS_LANGUAGE_CODE), "ko");
}
