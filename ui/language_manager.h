#pragma once
// The language registry: every usable language library in the folder "lang" beside the program, the
// one that is current, and the texts it provides. A language library is a resource-only DLL; it is
// opened as data only (its code never runs in our process) and becomes the process's source of texts,
// dialog templates and language pictures while it is current.
//
// All operations run on the user-interface thread; LoadLangString may be called from any thread.
#include <optional>
#include <string>
#include <vector>

namespace VuzErurid::View {

// One usable language library.
struct _LanguageResInfo {
  int commandId = 0;           // 33000, 33001, ... in the order of registration
  std::string filePath;        // full path of the library
  std::string code;            // string 213, unique: "en", "ko", ...
  std::string displayName;     // string 215
  std::string fontFace;        // string 106, or 107 on legacy systems
  std::string registryTag;     // string 220, kept in the shared registry value
  int primaryLanguageId = -1;  // string 219 as a decimal number, -1 when empty
  int charset = -1;            // string 190 as a decimal number, -1 when empty
};

// An opened language library (an HMODULE on Windows); null when none.
using LanguageModule = void*;

// One entry of the language menu.
struct LanguageMenuItem {
  int commandId = 0;
  std::string text;
  bool checked = false;
};

// The system side: files, libraries opened as data, the thread language, menus.
class ILanguageModules {
 public:
  virtual ~ILanguageModules() = default;
  // Full paths of the files "*.dll" directly in the folder, in the order the system lists them.
  virtual std::vector<std::string> ListLibraries(const std::string& folder) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Opens a library as data (never runs its code); null when it is not a library or cannot be read.
  virtual LanguageModule Load(const std::string& path) = 0;
  virtual void Free(LanguageModule module) = 0;
  // The string with that id; empty when the library has none.
  virtual std::string ReadString(LanguageModule module, int id) = 0;
  // Thread user-interface language and locale (a language id with its sublanguage).
  virtual void SetThreadLanguage(int languageId) = 0;
  virtual int SystemDefaultLanguageId() = 0;
  // A popup menu with these entries (the caller owns it); null when it cannot be made.
  virtual void* MakeMenu(const std::vector<LanguageMenuItem>& items) = 0;
};

// The system's own implementation (natively no library can be opened: there are no windows there).
ILanguageModules& SystemLanguageModules();

// The program's local memory the registry uses ("LastLangCode") and the system age it asks about.
class ILanguageLocalState {
 public:
  virtual ~ILanguageLocalState() = default;
  virtual bool WriteLocalSetting(const std::string& key, const std::string& value) = 0;
  virtual bool IsLegacyWindows() = 0;
};

inline constexpr const char* kLanguageRegistryKey = "SOFTWARE\\NORVALE\\DuvOdedov2\\OPTION";
inline constexpr const char* kLanguageRegistryValue = "sSettingLanguage";
inline constexpr const char* kLastLangCodeKey = "LastLangCode";

class CLanguageManager {
 public:
  static constexpr int FIRST_LANGUAGE_ID = 33000;
  static constexpr int LAST_LANGUAGE_ID = 34000;

  CLanguageManager(ILanguageModules& modules, ILanguageLocalState& localState);
  ~CLanguageManager();
  CLanguageManager(const CLanguageManager&) = delete;
  CLanguageManager& operator=(const CLanguageManager&) = delete;

  // Registers every usable library in the folder; returns how many were registered.
  int ScanFolder(const std::string& folder);
  // Accepts a complete record whose code is new; gives it the next command id.
  bool Register(const _LanguageResInfo& record);

  // Make that library current; the current code (or id) afterwards, none (0) when the selection failed.
  std::optional<std::string> SelectByCode(const std::string& code);
  int SelectByCommandId(int commandId);

  // Registry tag, then system language, then "en", then any library; false when none could be selected.
  bool ChooseInitial();
  // The saved code when usable, else the initial choice when nothing is current; true when a language
  // was put into effect (and "LastLangCode" written).
  bool ApplySavedChoice(const std::string& code);
  // A language menu command; true when the language changed (and "LastLangCode" written).
  bool SwitchByCommand(int commandId);

  // The language menu, current language checked; null without any language.
  void* BuildMenu();
  std::vector<LanguageMenuItem> MenuItems() const;

  const _LanguageResInfo* FindByCode(const std::string& code) const;
  const _LanguageResInfo* FindByCommandId(int commandId) const;
  // In registration (= command id) order.
  const std::vector<_LanguageResInfo>& Records() const { return records; }
  const std::string& CurrentCode() const { return currentCode; }
  int CurrentCommandId() const { return currentCommandId; }
  const std::string& CurrentRegistryTag() const { return currentTag; }

  // Frees the current library and forgets every record.
  void ReleaseAll();

 private:
  bool Select(const _LanguageResInfo& record);
  bool SelectRecord(const _LanguageResInfo* record);
  bool UsableFile(const _LanguageResInfo* record);
  bool RunInitialChoiceAndRemember();

  ILanguageModules& modules;
  ILanguageLocalState& localState;
  std::vector<_LanguageResInfo> records;
  int nextCommandId = FIRST_LANGUAGE_ID;
  LanguageModule loadedModule = nullptr;
  int currentCommandId = 0;
  std::string currentCode;
  std::string currentTag;
};

// A library string read as a decimal number: -1 when empty or not a plain decimal number.
int ParseLanguageNumber(const std::string& text);

// The text with that id from the current language library; empty when there is none.
std::string LoadLangString(int id);
// The current language library, for its dialog templates and pictures; null when none is current.
LanguageModule LanguageResourceModule();

}  // namespace VuzErurid::View
