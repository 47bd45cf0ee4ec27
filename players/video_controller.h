#pragma once
// The video player controller: the phone's video commands as the player's XML actions or keys, and the
// player's replies as JSON messages for the phone.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "players/app_controller.h"
#include "players/command_queue.h"
#include "players/player_platform.h"
#include "players/player_xml.h"

namespace VuzErurid::AppController {

constexpr std::uintptr_t POLL_TIMER_VIDEO = 39321;
constexpr std::uintptr_t POLL_TIMER_AUDIO = 39305;

class CZunP2Controller final : public IAppController, private IPlayerWindowSink {
 public:
  // How long one document may wait for the player: commands, and the poll's state request.
  static constexpr unsigned kCommandTimeoutMs = 2000;
  static constexpr unsigned kPollTimeoutMs = 500;
  static constexpr unsigned kAspectCommandBase = 32850;

  // Creates the hidden window on the calling thread, which must run the window loop. `phonePlatform`
  // (may be null) is the connected phone's platform, read for the launch switch.
  CZunP2Controller(IAppControllerEventHandler* handler, IPlayerPlatform& platform,
                   const std::atomic<int>* phonePlatform = nullptr);
  ~CZunP2Controller() override;

  void Create() override;
  void Destroy() override;
  bool Start() override;
  void Stop() override;
  int Launch() override;
  int IsRunning() override;
  int Close() override;
  void OnPlayerAppeared() override;
  void OnPlayerDisappeared() override;
  int Execute(const std::string& command, const ArgumentList* arguments, int index,
              const std::string* extra) override;
  // Code 16 takes `a` as the address of a Rect.
  int SendQuery(int code, std::intptr_t a, std::intptr_t b) override;
  int SendKey(int code) override;
  void ResetReportedState() override;
  int UpdatePresence(bool& reported) override;

  // Fills an empty packet from one reply document; true when it is to be acted on.
  bool ParseReply(RemotePacket& packet, const std::string& text);
  // Waits until the commands queued so far have reached the player (tests, shut-down).
  void Flush() { queue.Flush(); }
  WindowHandle HiddenWindow() const { return hiddenWindow.load(); }
  int NewFeatures() const { return newFeatures.load(); }
  int PlayerKind() const { return videoPlayerKind.load(); }

  // The hidden window's messages.
  void OnCopyData(std::uintptr_t tag, const void* data, std::size_t size) override;
  void OnTimer(std::uintptr_t id) override;

 private:
  WindowHandle FindVideoPlayerWindow();
  int SendAction(const std::string& action, const std::string& id, unsigned timeoutMs = kCommandTimeoutMs);
  int SendSimpleAction(const std::string& name);
  bool Queue(std::function<void()> work);
  void Front();
  int ExecuteBase(const std::string& command, const ArgumentList* arguments);
  // The work behind SendQuery and SendKey, on the queue's thread.
  void DoQuery(int code, std::intptr_t a, const Rect& rect, int fullscreen);
  void DoKey(int code);
  void PressKey(unsigned vk);
  void PressKeyCombo(unsigned vk, std::initializer_list<unsigned> modifiers);
  void ToggleFullscreen();
  bool IsVideoPlayerFullscreen();
  void ShowCaption(const std::string* text);
  void CycleAspectRatio();
  void TypeHello(const ArgumentList* arguments);
  void MoveToNextMonitor(int x, int y, int width, int height, int fullscreen);
  void Dispatch(const RemotePacket& packet);
  void SendFileReply(const std::string& cmd, const std::string& path);
  void CheckScreenFlags(const TiXmlElement* result);
  void ConvertCaptionBlock(RemotePacket& packet, const TiXmlElement* result, bool captionInfo);
  void Report(const RemotePacket& packet);
  int Phone() const { return phonePlatform != nullptr ? phonePlatform->load() : 0; }

  IPlayerPlatform& platform;
  const std::atomic<int>* phonePlatform;
  std::atomic<WindowHandle> hiddenWindow{0};
  std::atomic<WindowHandle> videoPlayerWindow{0};
  std::atomic<int> videoPlayerKind{1};

  std::atomic<int> aspectIndex{0};
  std::atomic<bool> playing{false};
  std::atomic<bool> playerPresent{false};
  std::atomic<int> newFeatures{0};
  std::atomic<bool> stateRequestPending{false};

  // Shared by the window thread, the session thread and the queue; never held while a player is called.
  std::mutex stateLock;
  int refetchPlaylist = 0;
  std::string lastFilePath;
  bool remoconChanged = false;
  int fullscreen = -1;
  int minimized = -1;
  int muted = -1;
  ABRepeatState abRepeat;

  // Files the player makes on request; only such a file is deleted after it has been sent.
  struct FileRequests {
    std::atomic<int> outstanding{0};
    std::atomic<std::int64_t> since{0};
  };
  FileRequests captures;
  FileRequests playlists;
  void NoteRequest(FileRequests& requests);

  CommandQueue queue;  // last: its thread ends before the members it uses
};

}  // namespace VuzErurid::AppController
