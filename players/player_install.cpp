#include "players/player_install.h"

#include <chrono>

#include "base/file_version.h"
#include "base/registry.h"
#include "base/test_switches.h"
#include "base/text.h"
#include "players/player_xml.h"

namespace VuzErurid::AppController {

namespace {

const char* Subkey(int kind) {
  switch (kind) {
    case kVideoOld: return "DIREZIRAZ";
    case kAudio: return "DAZORODI";
    case kVideoPlus: return "DIREZIRAZPLUS";
    default: return nullptr;
  }
}

}  // namespace

std::string PlayerWindowClass(int kind) {
  switch (kind) {
    case kVideoOld: return kVideoOldClass;
    case kAudio: return kAudioClass;
    case kVideoPlus: return kVideoPlusClass;
    default: return {};
  }
}

bool GetPlayerPaths(int kind, PlayerPaths& paths) {
  paths = PlayerPaths();
  const char* subkey = Subkey(kind);
  if (subkey == nullptr) return false;
  const std::string key = std::string("SOFTWARE\\NORVALE\\") + subkey + "\\";
  // A key is taken as present when either value can be read. The players' installers write it into the
  // 64-bit or, being 32-bit programs themselves, the 32-bit view: look in both, in that order. Values are
  // read whole (up to the longest path Windows knows), not cut at a fixed buffer.
  constexpr std::size_t kMaxBytes = 32768 * 2;
  // A view whose key names no program gives way to the other.
  bool found = false;
  for (const RegistryView view : {RegistryView::Bits64, RegistryView::Bits32}) {
    const auto path = ReadRegistryText(RegistryRoot::LocalMachine, key, "ProgramPath", view, kMaxBytes);
    const auto folder = ReadRegistryText(RegistryRoot::LocalMachine, key, "ProgramFolder", view, kMaxBytes);
    if (!path && !folder) continue;
    if (!found || (path && !path->empty())) {
      paths.programPath = path.value_or("");
      paths.programFolder = folder.value_or("");
    }
    found = true;
    if (!paths.programPath.empty()) break;
  }
  return found;
}

bool IsPlayerInstalled(int kind) {
  PlayerPaths paths;
  return GetPlayerPaths(kind, paths) && !paths.programPath.empty();
}

std::string GetProgramPath(int kind) {
  PlayerPaths paths;
  GetPlayerPaths(kind, paths);
  return paths.programPath;
}

std::string GetRequiredVersion(Player player) { return player == Player::Video ? "2.3.3" : "2.1.2"; }

std::string GetLaunchedVersion(Player player, int fields) {
  return GetLaunchedVersion(player, fields, GetFileVersionString);
}

std::string GetLaunchedVersion(Player player, int fields,
                               const std::function<std::string(const std::string&)>& readVersion) {
  std::string path;
  if (player == Player::Audio) {
    path = GetProgramPath(kAudio);
  } else {
    path = GetProgramPath(kVideoPlus);
    if (path.empty()) path = GetProgramPath(kVideoOld);
  }
  if (path.empty()) return {};
  return VersionFields(readVersion(path), fields);
}

std::string LaunchSwitch(int platform) {
  return platform == 1 ? "/duvodedov2_android" : (platform == 2 ? "/duvodedov2_ios" : "/duvodedov2");
}

bool IsValidTabName(const std::string& name) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string QuotedArgument(const std::string& text) {
  // Backslashes before the closing quote are doubled, so that the quote still ends the argument.
  std::size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') ++trailing;
  return "\"" + text + std::string(trailing, '\\') + "\"";
}

std::string LaunchArguments(int kind, bool fullscreen, int platform, const std::string* extra, bool openTab,
                            const std::string& tabName) {
  std::string text;
  if ((kind == kVideoPlus || kind == kVideoOld) && fullscreen) text += "/fullscreen ";
  text += LaunchSwitch(platform) + " ";
  if (openTab && !tabName.empty()) text += "/opentab " + QuotedArgument(tabName) + " ";
  if (extra != nullptr) text += *extra;
  return text;
}

int LaunchPlayer(IPlayerPlatform& platform, int kind, bool fullscreen, const std::string* extra, bool openTab,
                 const std::string& tabName, int phone) {
  if (openTab && !IsValidTabName(tabName)) return kLaunchNotInstalled;
  PlayerPaths paths;
  if (!GetPlayerPaths(kind, paths) || paths.programPath.empty()) return kLaunchNotInstalled;
  // The program is named on its own and its path is quoted: unquoted, a path with blanks would let
  // "C:\Program.exe" and the like run in the player's place.
  const std::string commandLine =
      QuotedArgument(paths.programPath) + " " + LaunchArguments(kind, fullscreen, phone, extra, openTab, tabName);
  if (!platform.StartProcess(paths.programPath, commandLine)) return kLaunchFailed;
  // The player is ready once its window exists; a player that is already running takes the new start
  // over at once, a slow one is found later by the poll.
  const std::string windowClass = PlayerWindowClass(kind);
  for (unsigned waited = 0; waited < kLaunchWaitMs && platform.FindWindowByClass(windowClass) == 0;
       waited += kLaunchPollMs) {
    platform.Sleep(kLaunchPollMs);
  }
  platform.ShowPlayerWindow(windowClass);
  return kLaunchStarted;
}

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AsxPlaylistText(const std::vector<std::string>& paths) {
  std::string text = "<asx version=\"3.1\" select=\"0\">\r\n";
  for (const std::string& path : paths) {
    text += "<entry>\r\n";
    text += "<title>" + XmlEscape(FileNamePart(path)) + "</title>\r\n";
    text += "<ref href=\"" + XmlEscape(path) + "\"/>\r\n";
    text += "</entry>\r\n";
  }
  text += "</asx>\r\n";
  return text;
}

std::string PlsPlaylistText(const std::vector<std::string>& paths) {
  std::string text = "[playlist]\r\n";
  text += "NumberOfEntries=" + std::to_string(paths.size()) + "\r\n";
  text += "Version=2\r\n";
  int i = 0;
  for (const std::string& path : paths) {
    const std::string n = std::to_string(++i);
    text += "File" + n + "=" + path + "\r\n";
    text += "Title" + n + "=" + FileNamePart(path) + "\r\n";
    text += "Length" + n + "=-1\r\n";
  }
  return text;
}

bool ArePlaylistPaths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path.empty()) return false;
    // No file name holds a control character; in a playlist one would start a line of its own.
    for (const char ch : path) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F) return false;
    }
  }
  return true;
}

std::string WritePlaylistFile(IPlayerPlatform& platform, const std::string& text, bool pls) {
  const std::string temp = platform.CreateTempFile("NV");
  if (temp.empty()) return {};
  const std::string path = pls ? temp + ".pls" : temp;
  if (!platform.WriteFile(path, std::string("\xFF\xFE", 2) + ToUtf16Le(text))) {
    if (pls) platform.RemoveFile(path);
    platform.RemoveFile(temp);
    return {};
  }
  return path;
}

namespace {

constexpr const char* kPlaylistPrefix = "NV";
constexpr const char* kPlsEnding = ".tmp.pls";

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The files of one playlist: a .pls lies beside the empty .tmp that reserved its name.
std::vector<std::string> FilesOf(const std::string& playlist) {
  if (EndsWith(Lower(playlist), ".pls")) return {playlist.substr(0, playlist.size() - 4), playlist};
  return {playlist};
}

// What this system's playlist files begin with: the byte-order mark and the first line.
bool IsOurPlaylist(const std::string& start) {
  static const std::string asx = std::string("\xFF\xFE", 2) + ToUtf16Le("<asx version=\"3.1\" select=\"0\">\r\n");
  static const std::string pls = std::string("\xFF\xFE", 2) + ToUtf16Le("[playlist]\r\nNumberOfEntries=");
  return start.compare(0, asx.size(), asx) == 0 || start.compare(0, pls.size(), pls) == 0;
}

}  // namespace

PlaylistFiles::PlaylistFiles(IPlayerPlatform& p)
    : platform(p),
      keepUnits(TestDuration("DUV_TEST_PLAYLIST_KEEP_MS", std::chrono::milliseconds(kKeepMs)).count() * 10000) {}

void PlaylistFiles::Handed(const std::vector<std::string>& files, int launchResult) {
  if (launchResult != kLaunchStarted) {
    // Nobody has the file: it goes now.
    for (const std::string& file : files) platform.RemoveFile(file);
    return;
  }
  const std::lock_guard<std::mutex> guard(lock);
  kept.push_back({files, platform.Now()});
}

void PlaylistFiles::DeleteExpired() {
  std::vector<std::string> due;
  {
    const std::lock_guard<std::mutex> guard(lock);
    const std::int64_t now = platform.Now();
    for (auto it = kept.begin(); it != kept.end();) {
      if (now - it->since >= keepUnits) {
        due.insert(due.end(), it->files.begin(), it->files.end());
        it = kept.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const std::string& file : due) platform.RemoveFile(file);
}

void PlaylistFiles::DeleteLeftovers() {
  const std::int64_t now = platform.Now();
  for (const std::string& path : platform.TempFiles(kPlaylistPrefix)) {
    const std::string lower = Lower(path);
    if (!EndsWith(lower, ".tmp") && !EndsWith(lower, kPlsEnding)) continue;
    const FileFacts facts = platform.GetFileFacts(path);
    if (!facts.exists || now - facts.writeTime < keepUnits) continue;
    // The longest start that tells ours from other files.
    if (!IsOurPlaylist(platform.ReadFileStart(path, 80))) continue;
    // The .tmp first: an interrupted clean-up leaves the .pls, which is still recognised next time.
    for (const std::string& file : FilesOf(path)) platform.RemoveFile(file);
  }
}

std::size_t PlaylistFiles::KeptCount() {
  const std::lock_guard<std::mutex> guard(lock);
  std::size_t count = 0;
  for (const auto& k : kept) count += k.files.size();
  return count;
}

int PlayWithVideoPlayer(IPlayerPlatform& platform, const std::vector<std::string>* paths, int phone,
                        PlaylistFiles* playlists) {
  if (paths == nullptr || paths->empty() || !ArePlaylistPaths(*paths)) return kLaunchNotInstalled;
  int kind = 0;
  if (IsPlayerInstalled(kVideoPlus)) {
    kind = kVideoPlus;
  } else if (IsPlayerInstalled(kVideoOld)) {
    kind = kVideoOld;
  } else {
    return kLaunchNotInstalled;
  }
  const std::string file = WritePlaylistFile(platform, AsxPlaylistText(*paths), false);
  if (file.empty()) return kLaunchNotInstalled;
  const std::string extra = "\"" + file + "\"";
  const int launched = LaunchPlayer(platform, kind, false, &extra, false, {}, phone);
  if (playlists != nullptr) playlists->Handed(FilesOf(file), launched);
  return launched;
}

int PlayWithAudioPlayer(IPlayerPlatform& platform, const std::vector<std::string>* paths, int phone,
                        PlaylistFiles* playlists) {
  if (paths == nullptr || paths->empty() || !ArePlaylistPaths(*paths)) return kLaunchNotInstalled;
  if (!IsPlayerInstalled(kAudio)) return kLaunchNotInstalled;
  const std::string file = WritePlaylistFile(platform, PlsPlaylistText(*paths), true);
  if (file.empty()) return kLaunchNotInstalled;
  const std::string extra = "\"" + file + "\"";
  const int launched = LaunchPlayer(platform, kAudio, false, &extra, false, {}, phone);
  if (playlists != nullptr) playlists->Handed(FilesOf(file), launched);
  return launched;
}

}  // namespace VuzErurid::AppController
