#pragma once
// Where the players are installed, which versions they are, and how they are started.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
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
constexpr const char* kAudioFeatureVersion = "2.2.0.0";

// How long a launch waits for the player's window, and how often it looks.
constexpr unsigned kLaunchWaitMs = 3000;
constexpr unsigned kLaunchPollMs = 50;

// A tab name the player's command line can carry: no quote, no control character.
bool IsValidTabName(const std::string& name);
// The text in double quotes as one command-line argument (trailing backslashes doubled).
std::string QuotedArgument(const std::string& text);
// The launch switch of the connected phone's platform (1 Android, 2 iOS, else none).
std::string LaunchSwitch(int platform);
// The argument text of a launch (without the program path).
std::string LaunchArguments(int kind, bool fullscreen, int platform, const std::string* extra, bool openTab,
                            const std::string& tabName);
// What LaunchPlayer did.
constexpr int kLaunchStarted = 1;       // the program started (and had its window looked for)
constexpr int kLaunchNotInstalled = 0;  // not installed, or the tab name is not valid: nothing was tried
constexpr int kLaunchFailed = -1;       // installed, but the program could not be started
// Starts the player and waits (at most kLaunchWaitMs) for its window. `phone` is the connected phone's
// platform.
int LaunchPlayer(IPlayerPlatform& platform, int kind, bool fullscreen, const std::string* extra, bool openTab,
                 const std::string& tabName, int phone);

// The .asx playlist text (without the byte-order mark) for these paths.
std::string AsxPlaylistText(const std::vector<std::string>& paths);
// The file-name part of a path, after its last slash or backslash.
std::string FileNamePart(const std::string& path);
// The .pls playlist text (without the byte-order mark) for these paths.
std::string PlsPlaylistText(const std::vector<std::string>& paths);
// True when every path is non-empty and free of control characters.
bool ArePlaylistPaths(const std::vector<std::string>& paths);
// The playlist (UTF-16LE with its byte-order mark) in a new temporary file: the unique .tmp file itself,
// or (pls) that name with ".pls" added. Empty when the file could not be made or written (the temporary
// file made for it is deleted again).
std::string WritePlaylistFile(IPlayerPlatform& platform, const std::string& text, bool pls);

// The temporary playlist files handed to the players. A player reads its playlist when it starts (or when
// a running player takes the new start's command line over), so each file is deleted once its player has
// had time for that; what a run leaves behind goes at the next start. The temporary folder's unique
// names ("NVxxxx.tmp") thus never run out. Thread-safe.
class PlaylistFiles {
 public:
  // How long a playlist stays after its launch returned; a test run may shorten it
  // (DUV_TEST_PLAYLIST_KEEP_MS).
  static constexpr std::int64_t kKeepMs = 60000;

  explicit PlaylistFiles(IPlayerPlatform& platform);
  // The files of one launch: kept when the player started, deleted at once when it did not.
  void Handed(const std::vector<std::string>& files, int launchResult);
  // Deletes the files kept longer than the keep time (the players' one-second poll).
  void DeleteExpired();
  // Deletes this system's playlists in the temporary folder that are older than the keep time: those a
  // run left behind, never another program's files (the name and the first bytes must both be ours).
  void DeleteLeftovers();
  // The files waiting for their time.
  std::size_t KeptCount();

 private:
  struct Handover {
    std::vector<std::string> files;
    std::int64_t since;
  };
  IPlayerPlatform& platform;
  const std::int64_t keepUnits;  // in the platform's time units (100 ns)
  std::mutex lock;
  std::vector<Handover> kept;
};

// Writes the .asx into a new temporary file and starts the video player with it: LaunchPlayer's result,
// or kLaunchNotInstalled when nothing was tried. The file goes to `playlists` when given.
int PlayWithVideoPlayer(IPlayerPlatform& platform, const std::vector<std::string>* paths, int phone,
                        PlaylistFiles* playlists = nullptr);
// The same with a .pls for the audio player.
int PlayWithAudioPlayer(IPlayerPlatform& platform, const std::vector<std::string>* paths, int phone,
                        PlaylistFiles* playlists = nullptr);

}  // namespace VuzErurid::AppController
