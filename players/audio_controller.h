#pragma once
// The audio player controller: the phone's audio commands (transport, playlists in tabs, equaliser
// presets, play rate, A-B repeat, lyric sync, album art) as the player's XML actions or keys, and the
// player's replies as JSON messages for the phone.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "players/player_controller.h"

namespace VuzErurid::AppController {

class CZunA2Controller final : public CPlayerController {
 public:
  // How long "opentab" waits for its launch to be done before it counts as failed.
  static constexpr unsigned kOpenTabWaitMs = 8000;

  // Creates the hidden window on the calling thread, which must run the window loop. `phonePlatform`
  // (may be null) is the connected phone's platform, read for the launch switch.
  CZunA2Controller(IAppControllerEventHandler* handler, IPlayerPlatform& platform,
                   const std::atomic<int>* phonePlatform = nullptr);
  ~CZunA2Controller() override;

  // The current round-trip estimate to the phone in ms, reported with each state ("networkdelay").
  // Set before Start.
  void SetRoundTripSource(std::function<int()> source) { roundTrip = std::move(source); }

  void Create() override;
  void Destroy() override;
  int Launch() override;
  int IsRunning() override;
  int Close() override;
  void OnPlayerAppeared() override;
  void OnPlayerDisappeared() override;
  int Execute(const std::string& command, const ArgumentList* arguments, int index, const std::string* extra) override;
  int SendQuery(int code, std::intptr_t a, std::intptr_t b) override;
  int SendKey(int code) override;
  void ResetReportedState() override;

  bool ParseReply(RemotePacket& packet, const std::string& text) override;
  int NewFeatures() const { return newFeatures.load(); }
  bool LyricWanted() const { return lyricWanted.load(); }

 private:
  WindowHandle FindPlayerWindow() override;
  int ExecuteBase(const std::string& command, const ArgumentList* arguments, int index);
  int OpenTab(const std::string& name);
  void DoQuery(int code, std::intptr_t a, std::intptr_t b);
  void DoKey(int code);
  void ConvertState(RemotePacket& packet, const tinyxml2::XMLElement* result);
  void Dispatch(const RemotePacket& packet) override;
  void SendFileReply(const std::string& cmd, const std::string& path);

  std::function<int()> roundTrip;
  std::atomic<int> newFeatures{0};
  std::atomic<bool> lyricWanted{true};
  // Files the player makes on request (album art; the playlist after each change of ours): only such a
  // file goes to the phone. The player's own news of a changed list makes us ask for the list.
  FileRequests albumArts;
  FileRequests playlists;

  // Shared by the window thread, the session thread and the queue; never held while a player is called.
  std::mutex stateLock;
  std::string lastLyricJson;
  ReportedPlayerState reported;
  // The track as the state replies name it, now and when the lyric was last asked for.
  struct Track {
    std::string tab;
    std::string index;
    std::string title;
    bool operator==(const Track&) const = default;
  };
  Track currentTrack;
  Track previousTrack;
};

}  // namespace VuzErurid::AppController
