#pragma once
// The centre of the PC side: answers logins, owns the one phone session, dispatches its messages and
// keeps the settings.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "controller/folders.h"
#include "controller/interfaces.h"
#include "controller/pairing_guard.h"
#include "net/network_change.h"
#include "net/network_finder.h"
#include "net/host.h"
#include "net/relay_client.h"
#include "base/worker_count.h"
#include "players/app_controller.h"
#include "store/remote_database.h"

namespace VuzErurid::Controller {

class CLocalHost;
class RemotePacket;

// Process-wide: 0 unknown, 1 Android, 2 iOS; set when a session opens.
extern std::atomic<int> phonePlatform;

inline constexpr const char* kProtocolVersion = "1.6";
inline constexpr const char* kTargetPc = "vuzerurid";
inline constexpr const char* kTargetVideo = "direziraz";
inline constexpr const char* kTargetAudio = "dazorodi";

enum StartError { kStartOk = 0, kStartDatabase = 10, kStartSettings = 20, kStartDiscovery = 30, kStartLocalHost = 40 };

const char* ResultMessage(int code);  // the "resultmsg" text of a login result code; nullptr above 7

struct LoginInfo {
  std::string restoreCode;
  std::string udid;
  std::string deviceName;
  std::string platform;
  std::string protocolVersion;
};

// A phone on the list of paired phones, as the settings page shows it.
struct PairedPhone {
  std::string udid;
  std::string name;
  bool viaRelay = false;      // it paired through the relay
  std::int64_t pairedAt = 0;  // Unix seconds
};

// Where the pairing guard's state is kept between runs of the program (by default the settings file).
struct PairingGuardStore {
  std::function<std::string()> load;
  std::function<void(const std::string&)> save;
};

// The clocks the controller reads; tests give simulated ones.
struct ControllerClocks {
  std::function<std::chrono::steady_clock::time_point()> steady;  // time limits
  std::function<PairingGuard::Clock::time_point()> wall;          // the pairing guard (kept over restarts)
};

// The connection as the status (diagnostics) window shows it.
struct StatusInfo {
  std::string pcId;             // this PC's identifier ("udid" to phones)
  std::string protocolVersion;  // our own, kProtocolVersion
  std::string relayAddress;     // empty without a relay server
  std::uint16_t relayPort = 0;
  bool loggedIn = false;  // a phone holds the session
  bool viaRelay = false;  // that phone came through the relay
  std::string phoneProtocolVersion;
  std::string phonePlatform;
  int networkDelay = 0;  // the last measured round trip, ms
};

class CVuzEruridController : public CVuzEruridHostHandler,
                             public AppController::IAppControllerEventHandler,
                             public IAuthCodeWndHandler {
 public:
  // How long a new connection may take for its whole first message.
  static constexpr int kFirstMessageTimeoutMs = 30000;
  // Longest text echoed back to a phone ("pingid"): phones send a tick count of at most 20 digits; a
  // longer id is dropped with its ping instead of being copied into the reply queue.
  static constexpr std::size_t kMaxEchoedText = 256;
  // Requests other than "auth" answered while a pairing waits; the pairing ends after that many, so a
  // peer cannot keep the PC writing replies (a real phone sends none).
  static constexpr int kMaxRepliesWhilePairing = 20;
  // A pairing that has not received the right code within this time ends with "Auth Timeout" (a test run
  // may shorten it: DUV_TEST_PAIRING_LIMIT_MS).
  static constexpr std::chrono::minutes kPairingLimit{2};
  // A login that comes while the PC is busy gets this long for its first message (a phone sends it at
  // once); a relay guest that stays silent is refused then.
  static constexpr int kBusyFirstMessageTimeoutMs = 1000;
  // The longest "udid" and "name" taken from a phone: a longer "udid" is no phone's (the login is
  // refused); a longer name is cut at a character boundary.
  static constexpr std::size_t kMaxPhoneText = 256;
  // How long a returning phone waits for the session or pairing it pushes aside to end.
  static constexpr std::chrono::milliseconds kGiveWayWait{5000};

  explicit CVuzEruridController(std::string pcId);
  ~CVuzEruridController();
  CVuzEruridController(const CVuzEruridController&) = delete;
  CVuzEruridController& operator=(const CVuzEruridController&) = delete;

  // Collaborators, given before Start; none is owned.
  void SetEventSink(IZunRemoeCtrlerEvent* sink) { eventSink = sink; }
  void SetAuthCodeWindow(IAuthCodeWindow* window);
  void SetCommandHandlers(ICommandHandlers* handlers) { commands = handlers; }
  void RegisterNotifyWindow(INotifyWindow* window);
  // A window that goes away before the controller stops notifying.
  void UnregisterNotifyWindow(INotifyWindow* window);
  // The two player controllers (either may be absent) and how to run work on the thread that owns their
  // windows (absent: the calling thread). Start and Stop start and stop them there.
  using WindowThreadInvoker = std::function<void(const std::function<void()>&)>;
  void SetPlayerControllers(AppController::IAppController* video, AppController::IAppController* audio,
                            WindowThreadInvoker invoker = {});
  // Where discovery listens and which adapters it announces on (tests keep it on loopback).
  void SetDiscoveryNetwork(DiscoveryNetwork network) { discoveryNetwork = std::move(network); }
  // The relay client's pacing (tests shorten it) and, when given, what it asks of the outside world
  // (otherwise the web API of the settings and the system's connection state).
  void SetRelayTiming(const RelayTiming& timing) { relayTiming = timing; }
  void SetRelayServices(RelayServices services) { relayServices = std::move(services); }
  // Where the user's Videos and Music folders are: an empty or missing media folder setting starts there.
  void SetFolderSource(IFolderSource* source) { folderSource = source; }
  // Before Start: where the pairing guard is kept, and the clocks (tests).
  void SetPairingGuardStore(PairingGuardStore store) { guardStore = std::move(store); }
  void SetClocks(ControllerClocks clocks);
  // Whether Start watches the system's addresses for the relay client (on by default).
  void SetWatchNetwork(bool watch) { watchNetwork = watch; }

  int Start(const std::string& databasePath);
  void Stop();
  int StartError() const { return startError; }
  int StartErrorDetail() const { return startErrorDetail; }
  int State() const { return state.load(); }
  std::uint16_t TcpPort() const;
  std::uint16_t UdpPort() const;
  int RttMs() const { return rttMs.load(); }
  const std::string& PcId() const { return pcId; }
  const std::string& PcName() const { return pcName; }
  SettingsRecord GetSettings();
  bool IsSessionOpen() const { return sessionHost.load() != nullptr; }
  // The name the session's phone gave at its login; empty without a session.
  std::string SessionPhoneName() const;

  // The relay client: its connection dropped (the system suspends, the PC powers off; it registers
  // again by itself), its state (0 without a client), and the pincode with which phones find this PC.
  void CloseRelayConnection();
  int RelayState() const;
  // The state of the connection for the status window (on the thread that starts and stops the controller).
  StatusInfo GetStatusInfo() const;
  bool GetPincode(std::string& pincode, int& lifeSeconds);
  bool DeletePincode(const std::string& pincode);
  // The system's addresses changed, or the system resumed from sleep: the relay client registers again
  // at once (its back-off is for a relay that is down, not for a network that just came back).
  void OnNetworkChanged();
  void OnSystemResumed();

  // Guessing of pairing codes: whether pairing is paused (until when, why) and how many pairings failed
  // since the last success; the user at the PC may resume pairing at once.
  PairingGuard::Status GetPairingGuardStatus();
  void ResumePairing();

  // The phones that paired once and log in without a code. A removed phone must pair again; when it holds
  // the session, it is disconnected. False when it was not on the list.
  std::vector<PairedPhone> GetPairedPhones();
  bool RemovePairedPhone(const std::string& udid);
  // The same two calls for work off the user-interface thread: they hold nothing of the controller, so
  // they may outlive its stop (they fail when it was not running).
  struct PincodeCalls {
    std::function<bool(std::string& pincode, int& lifeSeconds)> get;
    std::function<bool(const std::string& pincode)> remove;
  };
  PincodeCalls GetPincodeCalls();

  // Settings operations of the settings page; each saves after a change.
  // The whole record: the port checked and discovery moved when it changed, the autorun entry written or
  // deleted when start-with-Windows changed, then saved. False (nothing changed) when the port is
  // outside 1024-49151, taken, or discovery could not move there.
  bool ApplySettings(const SettingsRecord& changed);
  void SetFixedAuthCode(bool use, const std::string& code);
  void SetVideoFolder(bool useLast, const std::string& path);
  void SetAudioFolder(bool useLast, const std::string& path);
  // Moves discovery to another port when it is valid and free; saved only when the move worked.
  void SetUdpPort(std::uint16_t port);

  // Pairing popup.
  void ShowAuthCodeWnd(bool viaRelay);
  bool IsAuthCodeWndVisible();
  void HideAuthCodeWnd(int reason);
  std::string GetExpectedAuthCode();
  void OnAuthCodeExpired(IAuthCodeWindow* window) override;
  void OnAuthCodeCancel(IAuthCodeWindow* window) override;

  // Player commands from the phone, one Execute call each (on the session's receive thread).
  void ForwardToVideoPlayer(const RemotePacket& packet);
  void ForwardToAudioPlayer(const RemotePacket& packet);
  static bool IsVideoInstalled();
  static bool IsAudioInstalled();

  // Reports of the player controllers.
  void OnStarted(bool running, AppController::IAppController* app) override;
  void SendJson(const std::string& text, AppController::IAppController* app) override;
  void SendFile(const std::string& text, const std::string& path, const std::string& binid, bool deleteAfter,
                const std::string& targetApp, AppController::IAppController* app) override;
  void OnPlayerRunning(AppController::IAppController* app) override;
  void OnPlayerClosed(AppController::IAppController* app) override;
  void OnBeforeFullscreen(AppController::IAppController* app) override;

  // Ends the session after a final "disconnect" message.
  void SendDisconnect();
  // Queues a message on the session host; false without a session.
  bool SendJson(const RemotePacket& packet);
  // Messages queued on the session host and not yet written (0 without a session).
  std::size_t PendingMessages();

  // The last folder of a phone in a player (false with noRow set when none is stored; false on a failure).
  bool GetLastPath(const std::string& udid, const std::string& appName, std::string& root, std::string& rpath,
                   bool& noRow);
  void SetLastPath(const std::string& root, const std::string& rpath, const std::string& udid,
                   const std::string& appName);

  // Host callbacks.
  bool IsIdle() override;
  bool MayGiveWay() override;
  bool OnLogin(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft, CVuzEruridHost* host,
               const char* text, int type) override;
  void OnBusy(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
              CVuzEruridHost* host) override;
  void OnConnected(CVuzEruridHost* host) override;
  void OnDisconnected(CVuzEruridHost* host) override;
  void OnReceive(int type, const char* text, CVuzEruridHost* host) override;
  void OnReceiveString(int type, const std::string& text, CVuzEruridHost* host) override;
  void OnHostStarted(CVuzEruridHost* host) override;
  void OnHostStopped(CVuzEruridHost* host) override;

  // The restore code of the last login; a call without all four texts keeps (and returns) the old one.
  std::string MakeRestoreCode(const std::string& udid, const std::string& name, const std::string& platform,
                              const std::string& protocolVersion);
  bool SendLoginReply(SocketHandle socket, int code, CVuzEruridHost* host, const std::string& udid,
                      const std::string& name, const std::string& platform, const std::string& protocolVersion);

 private:
  bool Login(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft, CVuzEruridHost* host,
             const RemotePacket& request);
  bool Reconnect(SocketHandle socket, CVuzEruridHost* host, const RemotePacket& request);
  void Dispatch(int type, const char* text, CVuzEruridHost* host);
  // The first message of a login, read from the host unless it is given; false when there is none that
  // parses.
  bool FirstMessage(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                    CVuzEruridHost* host, const char* text, int type, bool busy, RemotePacket& request);
  // Whether the request logs in without pairing ("login" of a known phone, "recon" with the restore code).
  bool LogsInAtOnce(const RemotePacket& request);
  // Takes the PC for `request` from the session of the same phone or from a waiting pairing; true with
  // the PC held for this login (state 1).
  bool TakeOver(const RemotePacket& request);
  // The login slot is let go (`from` is the state it leaves): to a returning phone that waits for it, or
  // back to idle.
  void ReleaseSlot(int from);
  // The pairing ended without the right code (not by a stop): counted, kept.
  void PairingFailed();
  void SaveGuard();
  void NotifyGuardChanged();
  void NotifyPairedPhonesChanged();
  std::chrono::steady_clock::time_point SteadyNow();
  PairingGuard::Clock::time_point WallNow();
  void Refuse(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft, CVuzEruridHost* host);
  void Notify(unsigned message);
  void NotifyRelayState(CVuzEruridHost* host, bool online);
  void StartRelayClient();
  // Tells the phone whether each player runs (session open) and marks the players' phone flag.
  void ReportPlayers();
  void SetPlayersConnected(bool connected);
  void OnPlayerThread(const std::function<void()>& work);
  void SendPing();
  void OnPong(const RemotePacket& packet);
  bool SaveSettings();
  // An empty media folder, or one that no longer exists, becomes the user's Videos or Music folder.
  void DefaultMediaFolders(SettingsRecord& record);
  void SetFolder(bool useLast, const std::string& path, bool SettingsRecord::*flag,
                 std::string SettingsRecord::*folder);

  const std::string pcId;
  IZunRemoeCtrlerEvent* eventSink = nullptr;
  std::string pcName;
  std::atomic<int> state{-1};
  std::atomic<CVuzEruridHost*> sessionHost{nullptr};
  // The players' own reports reach the phone only after the session's opening reports ("run" first).
  std::atomic<CVuzEruridHost*> playerReportsHost{nullptr};
  std::atomic<std::uint64_t> sessionSerial{0};  // counts the sessions opened
  std::atomic<bool> stopping{false};
  std::atomic<int> loginsRunning{0};
  std::unique_ptr<RemoteDatabase> database;
  DiscoveryNetwork discoveryNetwork;
  std::unique_ptr<CNetworkFinder> finder;
  std::unique_ptr<CLocalHost> localHost;
  RelayTiming relayTiming;
  RelayServices relayServices;
  IFolderSource* folderSource = nullptr;
  PairingGuardStore guardStore;
  ControllerClocks clocks;
  bool watchNetwork = true;
  std::unique_ptr<NetworkChangeWatcher> networkWatcher;
  std::unique_ptr<CRelayClient> relayClient;
  std::mutex pincodeLock;
  PincodeCalls pincodeCalls;  // while the relay client runs
  // The relay client as the hosts' threads see it (they report while the client is made and let go).
  std::atomic<CVuzEruridHost*> relayHost{nullptr};
  std::mutex settingsLock;
  SettingsRecord settings;
  std::mutex loginLock;
  LoginInfo loginInfo;
  std::mutex notifyLock;
  std::set<INotifyWindow*> notifyWindows;
  int startError = 0;
  int startErrorDetail = 0;
  std::atomic<int> authCloseReason{-1};
  IAuthCodeWindow* authCodeWnd = nullptr;
  std::atomic<ICommandHandlers*> commands{nullptr};
  AppController::IAppController* videoPlayer = nullptr;
  AppController::IAppController* audioPlayer = nullptr;
  WindowThreadInvoker playerThread;
  std::atomic<int> rttMs{0};
  PairingGuard pairingGuard;
  // The hand-over of the PC to a returning phone (a known phone going ahead of a waiting pairing, or a
  // phone whose own session went stale). Under slotLock: whether one waits, whether the slot was given to
  // it, and which pairing is to end for it.
  std::mutex slotLock;
  std::condition_variable slotFreed;
  bool handoverWaiting = false;
  bool handoverGranted = false;
  std::uint64_t pairingSerial = 0;               // counts the pairings begun
  std::uint64_t currentPairing = 0;              // the pairing waiting for its code now (0: none)
  std::atomic<std::uint64_t> preemptPairing{0};  // the pairing asked to end for a returning phone

  WorkerCount workers;
  std::atomic<bool> cancelCloseWait{false};
  std::mutex sessionLock;  // with sessionChanged: wakes the delayed disconnect when the session ends
  std::condition_variable sessionChanged;
};

}  // namespace VuzErurid::Controller
