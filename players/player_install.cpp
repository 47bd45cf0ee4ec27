#include "players/player_install.h"

#include "base/file_version.h"
#include "base/registry.h"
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
  // A key is taken as present when either value can be read (520 bytes: a path of MAX_PATH characters).
  constexpr std::size_t kMaxBytes = 520;
  const auto path = ReadRegistryText(RegistryRoot::LocalMachine, key, "ProgramPath", RegistryView::Default, kMaxBytes);
  const auto folder =
      ReadRegistryText(RegistryRoot::LocalMachine, key, "ProgramFolder", RegistryView::Default, kMaxBytes);
  if (path) paths.programPath = *path;
  if (folder) paths.programFolder = *folder;
  return path.has_value() || folder.has_value();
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

std::string LaunchArguments(int kind, bool fullscreen, int platform, const std::string* extra, bool openTab,
                            const std::string& tabName) {
  std::string text;
  if ((kind == kVideoPlus || kind == kVideoOld) && fullscreen) text += "/fullscreen ";
  text += LaunchSwitch(platform) + " ";
  if (openTab && !tabName.empty()) text += "/opentab \"" + tabName + "\" ";
  if (extra != nullptr) text += *extra;
  return text;
}

int LaunchPlayer(IPlayerPlatform& platform, int kind, bool fullscreen, const std::string* extra, bool openTab,
                 const std::string& tabName, int phone) {
  PlayerPaths paths;
  if (!GetPlayerPaths(kind, paths)) return 0;
  // The program path is quoted: unquoted, a path with blanks would let "C:\Program.exe" and the like run
  // in the player's place.
  const std::string commandLine =
      "\"" + paths.programPath + "\" " + LaunchArguments(kind, fullscreen, phone, extra, openTab, tabName);
  if (platform.StartProcess(commandLine, 3000)) platform.ShowPlayerWindow(PlayerWindowClass(kind));
  return 1;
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

int PlayWithVideoPlayer(IPlayerPlatform& platform, const std::vector<std::string>* paths, int phone) {
  if (paths == nullptr || paths->empty()) return 0;
  int kind = 0;
  if (IsPlayerInstalled(kVideoPlus)) {
    kind = kVideoPlus;
  } else if (IsPlayerInstalled(kVideoOld)) {
    kind = kVideoOld;
  } else {
    return 0;
  }
  const std::string file = platform.CreateTempFile("NV");
  platform.WriteFile(file, std::string("\xFF\xFE", 2) + ToUtf16Le(AsxPlaylistText(*paths)));
  const std::string extra = "\"" + file + "\"";
  return LaunchPlayer(platform, kind, false, &extra, false, {}, phone);
}

}  // namespace VuzErurid::AppController
