/*
 * Holds the pure rules first: update timing, window-position text, GUID file encoding and the
 * folder walk. The operations after them resolve paths and read or write the settings file, the
 * GUID file and the Run-key value. A function-local LocalState under one mutex keeps the given
 * folder, the resolved data folder and the autorun command. Path resolution and file work run
 * outside that lock, and when threads race, the first result stored is the one every caller gets.
 * UseDataFolder drops the cached data folder, and ForgetLocalPaths also clears the autorun command
 * and the kept Windows version.
 */
#include "store/local_settings.h"

#include <climits>
#include <ctime>
#include <mutex>

#include "base/file_io.h"
#include "base/local_platform.h"
#include "base/numbers.h"
#include "base/profile_text.h"
#include "base/registry.h"
#include "base/text.h"
#include "base/windows_version.h"

namespace VuzErurid {

// Both directions use a strict bound. With a stored "1000", a now of 87400 is exactly one day
// later and not due, while 87401 is due; a now of 0 lies only 1000 seconds before the stored time
// and is not due.
bool IsUpdateDueAt(const std::string& stored, std::int64_t now) {
  if (stored.empty()) return true;
  const std::int64_t elapsed = now - ToInt(stored);
  return elapsed > kUpdateCheckInterval || elapsed < -kUpdateCheckInterval;
}

std::string FormatMainWindowPos(int x, int y) { return std::to_string(x) + ", " + std::to_string(y); }

// The loop splits at commas and stops after two non-empty tokens. So "10, 20, 30" gives "10" and "
// 20", and ",,5" gives only "5" and therefore nullopt. Tokens keep their blanks and go to ToInt as
// they are.
std::optional<WindowPos> ParseMainWindowPos(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  // Because the bound is start <= size, the last token is still taken when no comma follows it.
  while (start <= text.size() && tokens.size() < 2) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) tokens.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  if (tokens.size() < 2) return std::nullopt;
  return WindowPos{ToInt(tokens[0]), ToInt(tokens[1])};
}

bool PromotionWantedFor(const std::string& stored) { return stored != "N"; }

// Reads pairs of bytes as little-endian 16-bit units, and an odd final byte is paired with zero.
// For example, the bytes 'A',0,'B',0,0,0 give "AB". Anything after the first zero unit is ignored.
std::string GuidTextFromFile(const std::string& bytes) {
  const std::size_t size = bytes.size() < 1024 ? bytes.size() : 1024;
  std::wstring text;
  for (std::size_t i = 0; i < size; i += 2) {
    const unsigned low = static_cast<unsigned char>(bytes[i]);
    const unsigned high = i + 1 < size ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    const auto unit = static_cast<wchar_t>(low | (high << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return TrimBlanks(ToUtf8(text));
}

std::string GuidFileBytes(const std::string& text) { return ToUtf16Le(text); }

std::string AutoRunCommandFor(const std::string& programPath) { return "\"" + programPath + "\" /tray"; }

std::vector<std::string> FolderWalkSteps(const std::string& folder) {
  // The output separator is a backslash if the input holds any backslash, and a slash otherwise.
  // So the mixed input "C:\a/b" gives "C:\a" and "C:\a\b".
  const char sep = folder.find('\\') != std::string::npos ? '\\' : '/';
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  std::size_t pos = 0;
  std::string path;
  if (folder.size() >= 2 && folder[1] == ':') {
    path = folder.substr(0, 2);
    pos = 2;
  } else if (folder.size() >= 2 && isSep(folder[0]) && isSep(folder[1])) {
    // \\server\share: the share is where the walk starts.
    std::size_t end = 2;
    // Takes "\\server\share" as the start. For "\\srv\share\x" the end moves to 11, so the only
    // step is "\\srv\share\x".
    for (int part = 0; part < 2 && end <= folder.size(); ++part) {
      while (end < folder.size() && !isSep(folder[end])) ++end;
      // Steps past the separator after the server name, so the second pass scans the share name.
      if (part == 0) ++end;
    }
    // For "\\srv" with no share, the step past the separator leaves end one beyond the text, so it
    // is clamped here.
    if (end > folder.size()) end = folder.size();
    path = folder.substr(0, end);
    pos = end;
  }
  // rooted decides whether the first component gets a leading separator. "/a/b" gives "/a" and
  // "/a/b", while "a/b" gives "a" and "a/b". Runs of separators collapse into one.
  const bool rooted = !path.empty() || (pos < folder.size() && isSep(folder[pos]));
  std::vector<std::string> steps;
  while (pos < folder.size()) {
    while (pos < folder.size() && isSep(folder[pos])) ++pos;
    std::size_t end = pos;
    while (end < folder.size() && !isSep(folder[end])) ++end;
    if (end > pos) {
      if (rooted || !steps.empty()) path.push_back(sep);
      path += folder.substr(pos, end - pos);
      steps.push_back(path);
    }
    pos = end;
  }
  return steps;
}

// ---- The operations ----

namespace {

// givenFolder stays empty unless UseDataFolder set it. Each optional stays empty until its first
// resolution.
struct LocalState {
  std::mutex lock;
  std::string givenFolder;
  std::optional<std::string> dataFolder;
  std::optional<std::string> autoRunCommand;
};

LocalState& State() {
  static LocalState state;
  return state;
}

// Adds the platform separator only when the folder does not already end in one. An empty folder
// gives the bare name.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '\\' || last == '/') return folder + name;
  return folder + LocalPlatform::Separator() + name;
}

// "C:\x\y.exe" gives "C:\x". A path with no slash or backslash gives empty text, and callers then
// skip creating a folder.
std::string ParentOf(const std::string& path) {
  const std::size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

// Creates every missing folder along the path, from the root down; stops at the first failure.
void CreateFolderWalk(const std::string& folder) {
  for (const std::string& step : FolderWalkSteps(folder)) {
    const LocalPlatform::PathState state = LocalPlatform::QueryPath(step);
    if (state == LocalPlatform::PathState::Exists) continue;
    // An unknown state or a failed MakeFolder ends the walk, since the deeper folders would lie
    // under one that is not there.
    if (state == LocalPlatform::PathState::Unknown || !LocalPlatform::MakeFolder(step)) return;
  }
}

}  // namespace

// The lock is released while folders are created. If two threads race, both do the creation, and
// the first to store its folder sets the value both return.
std::string GetDataFolder() {
  LocalState& state = State();
  std::string given;
  {
    std::lock_guard guard(state.lock);
    if (state.dataFolder) return *state.dataFolder;
    given = state.givenFolder;
  }
  const std::string folder =
      !given.empty() ? given : Join(Join(LocalPlatform::UserDataBase(), "NORVALE"), "DuvOdedov2");
  CreateFolderWalk(folder);
  std::lock_guard guard(state.lock);
  if (!state.dataFolder) state.dataFolder = folder;
  return *state.dataFolder;
}

bool DeleteOwnDataFiles() {
  std::string given;
  {
    LocalState& state = State();
    std::lock_guard guard(state.lock);
    given = state.givenFolder;
  }
  // Unlike GetDataFolder, this neither caches the folder nor creates it.
  const std::string folder =
      !given.empty() ? given : Join(Join(LocalPlatform::UserDataBase(), "NORVALE"), "DuvOdedov2");
  // Without a given folder or a user data base, the default path would be relative. In that case
  // nothing is deleted and false is returned.
  if (LocalPlatform::UserDataBase().empty() && given.empty()) return false;
  bool gone = true;
  for (const char* name : {"vuzerurid.ini", "vuzerurid.sqlite"}) {
    // With the call written first, every file is tried even after an earlier deletion failed.
    gone = LocalPlatform::DeletePlainFile(Join(folder, name)) && gone;
  }
  return gone;
}

std::string GetSettingsFilePath() { return Join(GetDataFolder(), "vuzerurid.ini"); }
std::string GetDatabasePath() { return Join(GetDataFolder(), "vuzerurid.sqlite"); }
std::string GetLanguageFolder() { return Join(ParentOf(LocalPlatform::ProgramFilePath()), "lang"); }

std::string GetGuidFilePath() {
  std::string given;
  {
    LocalState& state = State();
    std::lock_guard guard(state.lock);
    given = state.givenFolder;
  }
  // A given folder holds the GUID file directly, with no subfolder.
  if (!given.empty()) return Join(given, "norvale.GUID");
  return Join(Join(LocalPlatform::GuidBase(), "NORVALE"), "norvale.GUID");
}

std::string GetLegacyGuidFilePath() {
  {
    LocalState& state = State();
    std::lock_guard guard(state.lock);
    // A given folder has no older GUID place.
    if (!state.givenFolder.empty()) return {};
  }
  const std::string documents = LocalPlatform::DocumentsBase();
  if (documents.empty()) return {};
  return Join(Join(documents, "NORVALE"), "norvale.GUID");
}

std::string ReadLocalSetting(const std::string& key) {
  return LocalPlatform::ReadProfileValue(GetSettingsFilePath(), kSettingsSection, key);
}

void WriteLocalSetting(const std::string& key, const std::string& value) {
  LocalPlatform::WriteProfileValue(GetSettingsFilePath(), kSettingsSection, key, value);
}

bool IsUpdateCheckDue() {
  return IsUpdateDueAt(ReadLocalSetting("ForceUpdateCheckDate"), static_cast<std::int64_t>(std::time(nullptr)));
}

void MarkUpdateChecked() {
  // The stored form is the 32-bit time value, as the reading side expects.
  WriteLocalSetting("ForceUpdateCheckDate", std::to_string(static_cast<std::int32_t>(std::time(nullptr))));
}

std::optional<WindowPos> LoadMainWindowPos() { return ParseMainWindowPos(ReadLocalSetting("LastMainDlgPos")); }
void SaveMainWindowPos(int x, int y) { WriteLocalSetting("LastMainDlgPos", FormatMainWindowPos(x, y)); }
bool IsPromotionWanted() { return PromotionWantedFor(ReadLocalSetting("ShowMobilePromotion")); }
void SetPromotionDone() { WriteLocalSetting("ShowMobilePromotion", "N"); }

// prepare creates the folder of the working file. It copies the older file in only when the
// working file is absent, so an existing working file always wins.
std::string GetGuidText() {
  const std::string working = GetGuidFilePath();
  const std::string older = GetLegacyGuidFilePath();
  auto prepare = [&] {
    const std::string folder = ParentOf(working);
    if (!folder.empty() && !IsFolder(folder)) CreateFolderWalk(folder);
    if (!older.empty() && IsFile(older) && !IsFile(working)) {
      LocalPlatform::CopyFileIfAbsent(older, working);
    }
  };
  prepare();
  std::string text;
  // Only the first 1024 bytes are read, the same limit GuidTextFromFile applies.
  if (auto bytes = LocalPlatform::ReadFileHead(working, 1024)) text = GuidTextFromFile(*bytes);
  if (!text.empty()) return text;
  // A missing, unreadable or blank file leads to a new UUID. The new text is returned even if the
  // write fails, in which case it lasts for this run only.
  text = NewUuidText();
  // Runs again before the write, so that the folder exists for it.
  prepare();
  LocalPlatform::WriteWholeFile(working, GuidFileBytes(text));
  return text;
}

// Follows the same pattern as GetDataFolder: the command is built outside the lock, and the first
// value stored wins.
std::string GetAutoRunCommand() {
  LocalState& state = State();
  {
    std::lock_guard guard(state.lock);
    if (state.autoRunCommand) return *state.autoRunCommand;
  }
  const std::string command = AutoRunCommandFor(LocalPlatform::ProgramFilePath());
  std::lock_guard guard(state.lock);
  if (!state.autoRunCommand) state.autoRunCommand = command;
  return *state.autoRunCommand;
}

bool IsAutoRunRegistered() {
  const auto text = ReadRegistryText(RegistryRoot::CurrentUser, kRunKey, kAutoRunValueName);
  // The comparison is exact, so a value with another path or other quoting counts as not
  // registered.
  return text && !text->empty() && *text == GetAutoRunCommand();
}

bool SetAutoRun(bool enable) {
  if (enable) {
    return WriteRegistryText(RegistryRoot::CurrentUser, kRunKey, kAutoRunValueName, GetAutoRunCommand(), false);
  }
  // When the value is absent or holds another command, disabling succeeds without touching the
  // registry, and that other entry is left in place.
  if (!IsAutoRunRegistered()) return true;
  return DeleteRegistryValue(RegistryRoot::CurrentUser, kRunKey, kAutoRunValueName);
}

std::string NewUuidText() { return LocalPlatform::NewUuid(); }

// Drops the cached data folder, so the next GetDataFolder resolves against the new one; the
// autorun command is kept.
void UseDataFolder(const std::string& folder) {
  LocalState& state = State();
  std::lock_guard guard(state.lock);
  state.givenFolder = folder;
  state.dataFolder.reset();
}

// givenFolder is kept, so the paths resolve again against the same choice.
void ForgetLocalPaths() {
  LocalState& state = State();
  std::lock_guard guard(state.lock);
  state.dataFolder.reset();
  state.autoRunCommand.reset();
  ForgetWindowsVersion();
}

}  // namespace VuzErurid
