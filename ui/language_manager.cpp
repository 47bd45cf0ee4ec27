/*
 * Registers the language libraries and makes one current. ScanFolder opens each library, reads its
 * description strings into a record, frees it, and passes the record to Register, which keeps
 * complete records with new codes. Select opens the chosen library again and keeps it open as the
 * process-wide resource source; a mutex guards that source so LoadLangString can read it from any
 * thread. ChooseInitial, ApplySavedChoice and SwitchByCommand decide which record to select. The
 * latter two write "LastLangCode" only after a change. ReleaseAll withdraws the source before
 * freeing the library.
 */
#include "ui/language_manager.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>

#include "base/numbers.h"
#include "base/registry.h"
#include "base/text.h"
#include "ui/language_ids.h"

namespace VuzErurid::View {

namespace {

// The process's source of language resources: the library that is current, and who opened it.
struct ResourceSource {
  // Guards modules and module together, so a reader never pairs one library with another's opener.
  std::mutex lock;
  ILanguageModules* modules = nullptr;
  LanguageModule module = nullptr;
};

ResourceSource& Source() {
  static ResourceSource source;
  return source;
}

// Puts a new library in place; once this returns, no reader still uses the previous one.
void SetResourceSource(ILanguageModules* modules, LanguageModule module) {
  std::lock_guard guard(Source().lock);
  Source().modules = modules;
  Source().module = module;
}

// Forgets the library when it is still the source (another registry may have replaced it).
void ClearResourceSource(LanguageModule module) {
  std::lock_guard guard(Source().lock);
  if (Source().module == module) {
    Source().modules = nullptr;
    Source().module = nullptr;
  }
}

// SUBLANG_DEFAULT in the sublanguage bits above the primary language.
constexpr int kSublangDefault = 0x400;
// The primary language is the low ten bits: 0x0809 & 0x3FF gives 0x009, and Select then sets 0x009
// | 0x400 = 0x409.
constexpr int kPrimaryLanguageMask = 0x3FF;

}  // namespace

int ParseLanguageNumber(const std::string& text) {
  const auto value = ParseDigits(text, 9);
  // -1 when ParseDigits yields nothing; Register rejects such a record.
  return value ? static_cast<int>(*value) : -1;
}

CLanguageManager::CLanguageManager(ILanguageModules& modules, ILanguageLocalState& localState)
    : modules(modules), localState(localState) {}

CLanguageManager::~CLanguageManager() { ReleaseAll(); }

int CLanguageManager::ScanFolder(const std::string& folder) {
  // The system lists files in no dependable order; name order makes "the first one found" stable.
  std::vector<std::string> paths = modules.ListLibraries(folder);
  std::stable_sort(paths.begin(), paths.end(), LessNoCase);
  const bool legacy = localState.IsLegacyWindows();
  int registered = 0;
  for (const std::string& path : paths) {
    LanguageModule module = modules.Load(path);
    if (!module) continue;
    _LanguageResInfo record;
    record.filePath = path;
    record.code = modules.ReadString(module, IDS_LANGUAGE_CODE);
    record.displayName = modules.ReadString(module, IDS_LANGUAGE_NAME);
    // Legacy systems get the other font-face string.
    record.fontFace = modules.ReadString(module, legacy ? IDS_FONT_FACE_LEGACY : IDS_FONT_FACE);
    record.registryTag = modules.ReadString(module, IDS_REGISTRY_TAG);
    record.primaryLanguageId = ParseLanguageNumber(modules.ReadString(module, IDS_PRIMARY_LANGUAGE_ID));
    record.charset = ParseLanguageNumber(modules.ReadString(module, IDS_CHARSET));
    // Each library is freed right after reading, so only a selected one stays open.
    modules.Free(module);
    if (Register(record)) ++registered;
  }
  return registered;
}

bool CLanguageManager::Register(const _LanguageResInfo& record) {
  if (record.filePath.empty() || record.code.empty() || record.displayName.empty() || record.fontFace.empty() ||
      record.registryTag.empty() || record.primaryLanguageId < 0 || record.charset < 0) {
    return false;
  }
  // The first record with a code wins, which after the name sort means the first file by name.
  if (FindByCode(record.code)) return false;
  // Menu commands beyond the reserved range would collide with other commands.
  if (nextCommandId > LAST_LANGUAGE_ID) return false;
  // The command ids run from 33000 to 34000 inclusive: after 34000 is given out, nextCommandId is
  // 34001 and every later record is refused.
  _LanguageResInfo copy = record;
  copy.commandId = nextCommandId++;
  records.push_back(std::move(copy));
  return true;
}

const _LanguageResInfo* CLanguageManager::FindByCode(const std::string& code) const {
  for (const auto& record : records) {
    // The pointers returned point into records and lose their validity when Register grows the
    // table or ReleaseAll clears it.
    if (record.code == code) return &record;
  }
  return nullptr;
}

const _LanguageResInfo* CLanguageManager::FindByCommandId(int commandId) const {
  for (const auto& record : records) {
    if (record.commandId == commandId) return &record;
  }
  return nullptr;
}

bool CLanguageManager::Select(const _LanguageResInfo& record) {
  LanguageModule module = modules.Load(record.filePath);
  // A library that will not open leaves the current language and source untouched.
  if (!module) return false;
  // The record lives in the table, which Select does not change; copy what is kept before anything else.
  const _LanguageResInfo chosen = record;
  // The new library becomes the source before the old one is freed.
  SetResourceSource(&modules, module);
  if (loadedModule) modules.Free(loadedModule);
  loadedModule = module;
  modules.SetThreadLanguage(chosen.primaryLanguageId | kSublangDefault);
  currentCommandId = chosen.commandId;
  currentCode = chosen.code;
  currentTag = chosen.registryTag;
  WriteRegistryText(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue, chosen.registryTag);
  return true;
}

bool CLanguageManager::SelectRecord(const _LanguageResInfo* record) { return record && Select(*record); }

std::optional<std::string> CLanguageManager::SelectByCode(const std::string& code) {
  SelectRecord(FindByCode(code));
  // currentCode may still be the previous language when selection failed, so callers compare the
  // result with the code they asked for.
  if (currentCode.empty()) return std::nullopt;
  return currentCode;
}

int CLanguageManager::SelectByCommandId(int commandId) {
  SelectRecord(FindByCommandId(commandId));
  // 0 only when nothing is current; otherwise it may be the old id when selection failed.
  return currentCommandId;
}

bool CLanguageManager::ChooseInitial() {
  // a. the language other programs of ours were told about
  if (auto tag = ReadRegistryText(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue)) {
    for (const auto& record : records) {
      if (record.registryTag != *tag) continue;
      const std::string code = record.code;
      if (SelectByCode(code) == code) return true;
      // Only the first record with the tag is tried; if it fails, the system language is tried
      // next.
      break;
    }
  }
  // b. the system's language
  const int system = modules.SystemDefaultLanguageId() & kPrimaryLanguageMask;
  for (const auto& record : records) {
    if (record.primaryLanguageId != system) continue;
    if (Select(record)) return true;
    break;
  }
  // c. English
  const _LanguageResInfo* english = FindByCode("en");
  if (english && modules.FileExists(english->filePath) && Select(*english)) return true;
  // d. any library that can still be opened
  for (const auto& record : records) {
    // The last resort tries every record in order until one opens.
    if (Select(record)) return true;
  }
  return false;
}

bool CLanguageManager::UsableFile(const _LanguageResInfo* record) {
  return record && modules.FileExists(record->filePath);
}

bool CLanguageManager::RunInitialChoiceAndRemember() {
  // Returns false while a language is current: an unusable request keeps it instead of replacing
  // it.
  if (currentCommandId != 0) return false;
  if (!ChooseInitial()) return false;
  localState.WriteLocalSetting(kLastLangCodeKey, currentCode);
  return true;
}

bool CLanguageManager::ApplySavedChoice(const std::string& code) {
  const _LanguageResInfo* record = code.empty() ? nullptr : FindByCode(code);
  // An empty code, an unknown code or a deleted file all fall back to the initial choice.
  if (!UsableFile(record)) return RunInitialChoiceAndRemember();
  if (currentCode == code) return false;
  if (SelectByCode(code) != code) return false;
  localState.WriteLocalSetting(kLastLangCodeKey, currentCode);
  return true;
}

bool CLanguageManager::SwitchByCommand(int commandId) {
  const _LanguageResInfo* record = nullptr;
  // Commands outside 33000..34000 are never looked up, so they too reach the fallback.
  if (commandId >= FIRST_LANGUAGE_ID && commandId <= LAST_LANGUAGE_ID) record = FindByCommandId(commandId);
  if (!UsableFile(record)) return RunInitialChoiceAndRemember();
  if (currentCommandId == commandId) return false;
  if (SelectByCommandId(commandId) != commandId) return false;
  localState.WriteLocalSetting(kLastLangCodeKey, currentCode);
  return true;
}

std::vector<LanguageMenuItem> CLanguageManager::MenuItems() const {
  std::vector<LanguageMenuItem> items;
  for (const auto& record : records) {
    items.push_back({record.commandId, record.displayName, record.commandId == currentCommandId});
  }
  return items;
}

void* CLanguageManager::BuildMenu() {
  std::vector<LanguageMenuItem> items = MenuItems();
  // An empty list returns null without asking for a menu.
  if (items.empty()) return nullptr;
  return modules.MakeMenu(items);
}

void CLanguageManager::ReleaseAll() {
  if (loadedModule) {
    // The source is cleared before Free, so LoadLangString never reads a freed library.
    ClearResourceSource(loadedModule);
    modules.Free(loadedModule);
    loadedModule = nullptr;
  }
  records.clear();
  // A later scan numbers its commands from 33000 again.
  nextCommandId = FIRST_LANGUAGE_ID;
  currentCommandId = 0;
  currentCode.clear();
  currentTag.clear();
}

std::string LoadLangString(int id) {
  // The lock is held through ReadString, so a Select on the user-interface thread waits until the
  // read ends.
  std::lock_guard guard(Source().lock);
  if (!Source().modules || !Source().module) return {};
  return Source().modules->ReadString(Source().module, id);
}

LanguageModule LanguageResourceModule() {
  // The lock covers only the read of the handle.
  std::lock_guard guard(Source().lock);
  return Source().module;
}

}  // namespace VuzErurid::View
