#pragma once
// The video player controller: the phone's video commands as the player's XML actions or keys, and the
// player's replies as JSON messages for the phone.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "players/player_controller.h"

namespace VuzErurid::AppController {

class CZunP2Controller final : public CPlayerController {
 public:
  static constexpr unsigned kAspectCommandBase = 32850;

  // Creates the hidden window on the calling thread, which must run the window loop. `phonePlatform`
  // (may be null) is the connected phone's platform, read for the launch switch.
  CZunP2Controller(IAppControllerEventHandler* handler, IPlayerPlatform& platform,
                   const std::atomic<int>* phonePlatform = nullptr);
  ~CZunP2Controller() override;

  void Create() override;
  void Destroy() override;
  int Launch() override;
  int IsRunning() override;
  int Close() override;
  void OnPlayerAppeared() override;
  void OnPlayerDisappeared() override;
  int Execute(const std::string& command, const ArgumentList* arguments, int index, const std::string* extra) override;
  // Code 16 takes `a` as the address of a Rect.
  int SendQuery(int code, std::intptr_t a, std::intptr_t b) override;
  int SendKey(int code) override;
  void ResetReportedState() override;

  bool ParseReply(RemotePacket& packet, const std::string& text) override;
  int NewFeatures() const { return newFeatures.load(); }
  int PlayerKind() const { return videoPlayerKind.load(); }

 private:
  WindowHandle FindPlayerWindow() override { return FindVideoPlayerWindow(); }
  WindowHandle FindVideoPlayerWindow();
  int ExecuteBase(const std::string& command, const ArgumentList* arguments);
  // The work behind SendQuery and SendKey, on the queue's thread.
  void DoQuery(int code, std::intptr_t a, const Rect& rect, int fullscreen);
  void DoKey(int code);
  void ToggleFullscreen();
  bool IsVideoPlayerFullscreen();
  void ShowCaption(const std::string* text);
  void CycleAspectRatio();
  void TypeHello(const ArgumentList* arguments);
  void MoveToNextMonitor(int x, int y, int width, int height, int fullscreen);
  void Dispatch(const RemotePacket& packet) override;
  void SendFileReply(const std::string& cmd, const std::string& path);
  void CheckScreenFlags(const tinyxml2::XMLElement* result);
  void ConvertCaptionBlock(RemotePacket& packet, const tinyxml2::XMLElement* result, bool captionInfo);

  std::atomic<WindowHandle> videoPlayerWindow{0};
  std::atomic<int> videoPlayerKind{1};

  std::atomic<int> aspectIndex{0};
  std::atomic<bool> playing{false};
  std::atomic<int> newFeatures{0};

  // Shared by the window thread, the session thread and the queue; never held while a player is called.
  std::mutex stateLock;
  int refetchPlaylist = 0;
  std::string lastFilePath;
  ReportedPlayerState reported;

  // Files the player makes on request: only such a file goes to the phone, and is deleted after.
  FileRequests captures;
  FileRequests playlists;
};

}  // namespace VuzErurid::AppController
