#pragma once
// Where the players are installed, which versions they are, and how they are started.
#include <functional>
#include <string>
#include <vector>

#include "players/player_platform.h"

namespace VuzErurid::AppController {

enum PlayerKind { kVideoOld = 1, kAudio = 2, kVideoPlus = 4 };
enum class Player { Video, Audio };

constexpr const char* kVideoPlusClass = "DirEzirazPlus64_2.x";
constexpr const char* kVideoOldClass = "DirEziraz1.x";
constexpr const char* kAudioClass = "DazOrodi1.x";

// The main window class of a kind; empty for an unknown kind.
std::string PlayerWindowClass(int kind);

struct PlayerPaths {
  std::string programPath;
  std::string programFolder;
};
// "ProgramPath" and "ProgramFolder" of the kind's install key; false for an unknown kind or a missing key.
bool GetPlayerPaths(int kind, PlayerPaths& paths);
bool IsPlayerInstalled(int kind);
std::string GetProgramPath(int kind);

std::string GetRequiredVersion(Player player);
// The installed player's file version, cut to `fields` pieces (0: all of them); empty when unknown.
// `readVersion` reads a program file's version text (normally GetFileVersionString).
std::string GetLaunchedVersion(Player player, int fields);
std::string GetLaunchedVersion(Player player, int fields,
                               const std::function<std::string(const std::string&)>& readVersion);
constexpr const char* kVideoFeatureVersion = "2.3.5.5258";

// The launch switch of the connected phone's platform (1 Android, 2 iOS, else none).
std::string LaunchSwitch(int platform);
// The argument text of a launch (without the program path).
std::string LaunchArguments(int kind, bool fullscreen, int platform, const std::string* extra, bool openTab,
                            const std::string& tabName);
// Starts the player: 0 when it is not installed, else 1 (also when the program would not start).
// `phone` is the connected phone's platform.
int LaunchPlayer(IPlayerPlatform& platform, int kind, bool fullscreen, const std::string* extra, bool openTab,
                 const std::string& tabName, int phone);

// The .asx playlist text (without the byte-order mark) for these paths.
std::string AsxPlaylistText(const std::vector<std::string>& paths);
// The file-name part of a path, after its last slash or backslash.
std::string FileNamePart(const std::string& path);
// Writes the .asx into a new temporary file and starts the video player with it; 0 when nothing ran.
int PlayWithVideoPlayer(IPlayerPlatform& platform, const std::vector<std::string>* paths, int phone);

}  // namespace VuzErurid::AppController
