#pragma once
// What the video and the audio player controllers share: the hidden window that receives the player's
// replies and the poll, the queue that talks to the player, sending action documents, keys for the player,
// the state request, presence tracking and file replies.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

#include "players/app_controller.h"
#include "players/command_queue.h"
#include "players/player_install.h"
#include "players/player_platform.h"
#include "players/player_xml.h"

namespace VuzErurid::AppController {

constexpr std::uintptr_t POLL_TIMER_VIDEO = 39321;
constexpr std::uintptr_t POLL_TIMER_AUDIO = 39305;

// File replies (Now() units of 100 ns): the slack between file times and ours, how long a request for a
// file stays outstanding, and how many may be.
constexpr std::int64_t kFileTimeSlack = 2 * 10000000LL;
constexpr std::int64_t kFileRequestLifetime = 60 * 10000000LL;
constexpr int kMaxOutstandingFiles = 8;

class CPlayerController : public IAppController, protected IPlayerWindowSink {
 public:
  // How long one document may wait for the player: commands, and the poll's state request.
  static constexpr unsigned kCommandTimeoutMs = 2000;
  static constexpr unsigned kPollTimeoutMs = 500;

  ~CPlayerController() override = default;

  bool Start() override;
  // Ends the poll and the command queue (the command under way is waited for); Start takes them up again.
  void Stop() override;
  int UpdatePresence(bool& reported) override;

  // Fills an empty packet from one reply document; true when it is to be acted on.
  virtual bool ParseReply(RemotePacket& packet, const std::string& text) = 0;

  // Waits until the commands queued so far have reached the player (tests, shut-down).
  void Flush() { queue.Flush(); }
  WindowHandle HiddenWindow() const { return hiddenWindow.load(); }

  // The hidden window's messages.
  void OnCopyData(std::uintptr_t tag, const void* data, std::size_t size) override;
  void OnTimer(std::uintptr_t id) override;

 protected:
  // `phonePlatform` (may be null) is the connected phone's platform, read for the launch switch.
  CPlayerController(IPlayerPlatform& platform, const std::atomic<int>* phonePlatform, PlayerRoot documentRoot,
                    std::uintptr_t pollTimer);

  // The player's main window now; 0 when it does not run.
  virtual WindowHandle FindPlayerWindow() = 0;
  // A parsed reply, on the window thread, when there is an event handler.
  virtual void Dispatch(const RemotePacket& packet) = 0;

  // The hidden window (on the calling thread) and its end; the queue stops first.
  void CreateHiddenWindow(const char* className);
  void DestroyHiddenWindow();

  bool Queue(std::function<void()> work) { return queue.Push(std::move(work)); }
  // The action, then the player forward when it reached it.
  bool QueueActionThenFront(std::string action);
  // "run": closes the player when it runs, else starts it.
  void QueueRunToggle();
  // "abrepeat" ("seta", "setb" or "cancel", then the position): a position below `lowestPos` but not
  // negative is sent as `lowestPos`.
  int ExecuteABRepeat(const ArgumentList* arguments, int lowestPos);
  // The action document to the player's window; 0 when the player does not run.
  int SendAction(const std::string& action, const std::string& id, unsigned timeoutMs = kCommandTimeoutMs);
  int SendSimpleAction(const std::string& name) { return SendAction(SimpleAction(name), {}); }
  void SendDocument(WindowHandle window, const std::string& document, unsigned timeoutMs = kCommandTimeoutMs);
  void SendStateRequest();
  // Foreground after a command, while a phone is connected.
  void Front();
  // Keys meant for the player go only to the player: false (nothing pressed) when another program's
  // window is in front.
  bool PlayerInFront(WindowHandle window);
  void PressKey(unsigned vk);
  void PressKeyCombo(unsigned vk, std::initializer_list<unsigned> modifiers);
  void Report(const RemotePacket& packet);
  // Reports the packet when its command is one of `commands`; true then.
  bool ReportIfOneOf(const RemotePacket& packet, std::initializer_list<const char*> commands);
  // 1 when the running player's version is `featureVersion` or newer, 0 otherwise or when it is unknown.
  int FeatureLevel(Player player, const char* featureVersion);
  // Opens the file once to see that it is there (`retries` more times, 100 ms apart, while another
  // program holds it); its file identifier, or empty when it cannot be opened.
  std::string FileBinid(const std::string& path, int retries);
  // Hands a player's file to the phone as the reply to `cmd` (its packet names the file by `binid`);
  // `deleteAfter` deletes it once it has gone out.
  void SendFileToPhone(IAppControllerEventHandler& handler, const std::string& cmd, const char* target,
                       const std::string& path, const std::string& binid, bool deleteAfter);
  int Phone() const { return phonePlatform != nullptr ? phonePlatform->load() : 0; }

  // A player's replies come by WM_COPYDATA from any local process. A reply that names a file is acted on
  // only when it answers a request of ours for such a file that is still outstanding, and the file was
  // written since that request went out: a forged reply cannot have any other file sent or deleted.
  struct FileRequests {
    std::mutex lock;
    int outstanding = 0;
    std::int64_t since = 0;  // when the last of them went out (Now() units)
  };
  // A request for a file goes out now.
  void NoteFileRequest(FileRequests& requests);
  // Uses up one outstanding request for a file with these facts; false when none fits.
  bool TakeFileRequest(FileRequests& requests, const FileFacts& facts);

  static std::string SimpleAction(const std::string& name);
  static std::size_t ArgumentCount(const ArgumentList* arguments) {
    return arguments != nullptr ? arguments->size() : 0;
  }

  IPlayerPlatform& platform;
  const std::atomic<int>* phonePlatform;
  const PlayerRoot documentRoot;  // which player's documents these are
  const std::uintptr_t pollTimer;
  std::atomic<WindowHandle> hiddenWindow{0};
  std::atomic<bool> playerPresent{false};
  std::atomic<bool> stateRequestPending{false};
  // The temporary playlists handed to the player ("playwithplaylist").
  PlaylistFiles playlistFiles{platform};
  // Derived classes stop it (DestroyHiddenWindow) before their own members go.
  CommandQueue queue;
};

}  // namespace VuzErurid::AppController
