#include "controller/controller.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/file_io.h"
#include "base/local_platform.h"
#include "store/local_settings.h"
#include "base/text.h"
#include "base/version_compare.h"
#include "controller/system.h"
#include "net/frame.h"
#include "net/local_host.h"
#include "net/port_probe.h"
#include "net/remote_packet.h"
#include "store/internet_state.h"
#include "store/web_api.h"

namespace VuzErurid::Controller {

std::atomic<int> phonePlatform{0};

const char* ResultMessage(int code) {
  static const char* const texts[] = {"OK",
                                      "Invalid Request",
                                      "Auth Timeout",
                                      "Need Auth",
                                      "Auth Fail",
                                      "No More Connect",
                                      "Not Support Protocol Ver",
                                      "User Cancel"};
  return code >= 0 && code <= 7 ? texts[code] : nullptr;
}

namespace {

// The settings-file key that keeps the pairing guard between runs.
constexpr const char* kPairingGuardKey = "PairingGuard";

}  // namespace

CVuzEruridController::CVuzEruridController(std::string id) : pcId(std::move(id)) {}

CVuzEruridController::~CVuzEruridController() { Stop(); }

void CVuzEruridController::SetAuthCodeWindow(IAuthCodeWindow* window) {
  authCodeWnd = window;
  if (window != nullptr) window->SetHandler(this);
}

void CVuzEruridController::RegisterNotifyWindow(INotifyWindow* window) {
  if (window == nullptr) return;
  const std::lock_guard<std::mutex> lock(notifyLock);
  notifyWindows.insert(window);
}

void CVuzEruridController::UnregisterNotifyWindow(INotifyWindow* window) {
  const std::lock_guard<std::mutex> lock(notifyLock);
  notifyWindows.erase(window);
}

void CVuzEruridController::Notify(unsigned message) {
  const std::lock_guard<std::mutex> lock(notifyLock);
  for (INotifyWindow* w : notifyWindows) w->Post(message);
}

void CVuzEruridController::NotifyGuardChanged() {
  const std::lock_guard<std::mutex> lock(notifyLock);
  for (INotifyWindow* w : notifyWindows) w->OnPairingGuardChanged();
}

void CVuzEruridController::NotifyPairedPhonesChanged() {
  const std::lock_guard<std::mutex> lock(notifyLock);
  for (INotifyWindow* w : notifyWindows) w->OnPairedPhonesChanged();
}

void CVuzEruridController::SetClocks(ControllerClocks c) { clocks = std::move(c); }

std::chrono::steady_clock::time_point CVuzEruridController::SteadyNow() {
  return clocks.steady ? clocks.steady() : std::chrono::steady_clock::now();
}

PairingGuard::Clock::time_point CVuzEruridController::WallNow() {
  return clocks.wall ? clocks.wall() : PairingGuard::Clock::now();
}

void CVuzEruridController::SaveGuard() {
  const std::string text = pairingGuard.Save();
  try {
    if (guardStore.save) {
      guardStore.save(text);
    } else {
      VuzErurid::WriteLocalSetting(kPairingGuardKey, text);
    }
  } catch (...) {
    // kept in memory only; the next change tries again
  }
}

PairingGuard::Status CVuzEruridController::GetPairingGuardStatus() { return pairingGuard.GetStatus(WallNow()); }

void CVuzEruridController::ResumePairing() {
  pairingGuard.Resume(WallNow());
  SaveGuard();
  NotifyGuardChanged();
}

std::vector<PairedPhone> CVuzEruridController::GetPairedPhones() {
  std::vector<PairedPhone> phones;
  std::vector<AuthDevice> devices;
  if (!database || !database->ListAuthDevices(devices)) return phones;
  for (const AuthDevice& d : devices) phones.push_back({d.udid, d.name, d.isRelay, d.pairedAt});
  return phones;
}

bool CVuzEruridController::RemovePairedPhone(const std::string& udid) {
  if (udid.empty() || !database || !database->RemoveAuthDevice(udid)) return false;
  {
    // Its restore code must not bring it back either.
    const std::lock_guard<std::mutex> lock(loginLock);
    if (loginInfo.udid == udid) loginInfo = LoginInfo{};
  }
  CVuzEruridHost* host = sessionHost.load();
  if (host != nullptr && host->GetPeerInfo().udid == udid) SendDisconnect();
  NotifyPairedPhonesChanged();
  return true;
}

void CVuzEruridController::OnNetworkChanged() {
  if (relayClient) relayClient->RetryNow();
}

void CVuzEruridController::OnSystemResumed() {
  if (relayClient) relayClient->RetryNow();
}

void CVuzEruridController::NotifyRelayState(CVuzEruridHost* host, bool online) {
  if (host == nullptr || host != relayHost.load()) return;
  const std::lock_guard<std::mutex> lock(notifyLock);
  for (INotifyWindow* w : notifyWindows) w->OnRelayStateChanged(online);
}

void CVuzEruridController::SetPlayerControllers(AppController::IAppController* video,
                                                AppController::IAppController* audio, WindowThreadInvoker invoker) {
  videoPlayer = video;
  audioPlayer = audio;
  playerThread = std::move(invoker);
}

void CVuzEruridController::OnPlayerThread(const std::function<void()>& work) {
  if (playerThread) {
    playerThread(work);
  } else {
    work();
  }
}

void CVuzEruridController::SetPlayersConnected(bool connected) {
  for (AppController::IAppController* player : {videoPlayer, audioPlayer}) {
    if (player != nullptr) player->phoneConnected = connected;
  }
}

int CVuzEruridController::Start(const std::string& databasePath) {
  stopping = false;
  sock::Startup();  // once per process; the application shell has normally done it already
  if (database && database->IsOpen()) {
    startError = kStartDatabase;
    startErrorDetail = 0;
    return startError;
  }
  database = std::make_unique<RemoteDatabase>();
  const bool existed = IsFile(databasePath);  // by its wide name on Windows
  if (!database->Open(databasePath)) {
    database.reset();
    startError = kStartDatabase;
    startErrorDetail = 0;
    return startError;
  }
  database->CreateTables();
  if (!existed) database->InsertVersionRow();

  bool noRow = false;
  bool loaded = false;
  {
    const std::lock_guard<std::mutex> lock(settingsLock);
    settings = SettingsRecord();
    loaded = database->LoadSettings(settings, noRow);
    if (!loaded) settings = SettingsRecord();           // an empty table: the defaults, saved at the end
    settings.startWithWindows = IsAutoRunRegistered();  // the Run-key entry is its only record
    if (loaded || noRow) DefaultMediaFolders(settings);
  }
  if (!loaded && !noRow) {
    Stop();
    startError = kStartSettings;
    startErrorDetail = 0;
    return startError;
  }

  // What the guessing of pairing codes left behind in earlier runs.
  try {
    pairingGuard.Load(guardStore.load ? guardStore.load() : VuzErurid::ReadLocalSetting(kPairingGuardKey), WallNow());
  } catch (...) {}
  NotifyGuardChanged();  // a page made before the start shows a pause that outlived the last run

  pcName = ComputerName();
  if (eventSink != nullptr) eventSink->OnPcNameChanged(pcName);

  const std::uint16_t tcpPort = FindFreePort(CLocalHost::kDefaultPort);
  {
    const std::lock_guard<std::mutex> lock(settingsLock);
    const std::uint16_t udp = FindFreePort(settings.udpPort);
    if (udp != settings.udpPort) {
      settings.udpPort = udp;  // in memory only, until the user saves the settings
      if (eventSink != nullptr) eventSink->OnPortChanged();
    }
  }

  {
    const std::uint16_t udp = GetSettings().udpPort;
    finder = std::make_unique<CNetworkFinder>(pcId, udp, pcName, tcpPort, discoveryNetwork);
    const int finderError = finder->Start();
    if (finderError != 0) {
      Stop();
      startError = kStartDiscovery;
      startErrorDetail = finderError;
      return startError;
    }
  }

  if (ICommandHandlers* h = commands.load()) h->OnControllerStarting();
  localHost = std::make_unique<CLocalHost>(this);
  const int hostError = localHost->Start(tcpPort);
  if (hostError != 0) {
    Stop();
    startError = kStartLocalHost;
    startErrorDetail = hostError;
    return startError;
  }

  state = 0;
  StartRelayClient();
  if (watchNetwork) {
    networkWatcher = std::make_unique<NetworkChangeWatcher>([this] { OnNetworkChanged(); });
    networkWatcher->Start();
  }
  OnPlayerThread([this] {
    for (AppController::IAppController* player : {videoPlayer, audioPlayer}) {
      if (player == nullptr) continue;
      player->eventHandler = this;
      player->Start();
    }
  });
  if (noRow) SaveSettings();
  startError = kStartOk;
  startErrorDetail = 0;
  return kStartOk;
}

void CVuzEruridController::DefaultMediaFolders(SettingsRecord& record) {
  if (folderSource == nullptr) return;
  const auto fill = [this](std::string& folder, KnownFolder known) {
    const PathKind kind = folder.empty() ? PathKind::Missing : folderSource->Probe(folder);
    if (kind == PathKind::Directory || kind == PathKind::File) return;
    const std::string path = folderSource->KnownFolderPath(known);
    if (!path.empty()) folder = path;
  };
  fill(record.videoReservedFolderPath, KnownFolder::Video);
  fill(record.audioReservedFolderPath, KnownFolder::Music);
}

void CVuzEruridController::Stop() {
  stopping = true;
  // Every thread that reaches the hosts or the database ends before they go: the players' polls and
  // command queues, the power ticker and a folder search first, the hosts' own threads with their stops,
  // the delayed disconnects last (a host thread may have started one).
  OnPlayerThread([this] {
    for (AppController::IAppController* player : {videoPlayer, audioPlayer}) {
      if (player != nullptr) player->Stop();
    }
  });
  state = -1;
  if (ICommandHandlers* h = commands.load()) h->OnControllerStopping();
  cancelCloseWait = true;
  {
    const std::lock_guard<std::mutex> lock(sessionLock);
    sessionChanged.notify_all();
  }
  {
    // A phone waiting for the PC to be handed over gives up.
    const std::lock_guard<std::mutex> lock(slotLock);
    slotFreed.notify_all();
  }
  if (networkWatcher) {
    networkWatcher->Stop();
    networkWatcher.reset();
  }
  workers.WaitIdle();
  // A pairing in progress sees the stop within about 100 ms and tells the phone (code 7) while its
  // connection still exists.
  for (int i = 0; i < 100 && loginsRunning.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The hosts first (their login threads read the discovery component for the login reply), both stopped
  // before either goes: one host's threads may look at the other.
  if (localHost) localHost->Stop();
  {
    const std::lock_guard<std::mutex> lock(pincodeLock);
    pincodeCalls = {};
  }
  if (relayClient) relayClient->Stop();
  cancelCloseWait = true;
  workers.WaitIdle();
  // The players' replies (on their window thread) reach this controller no more.
  OnPlayerThread([this] {
    for (AppController::IAppController* player : {videoPlayer, audioPlayer}) {
      if (player != nullptr) player->eventHandler = nullptr;
    }
  });
  localHost.reset();
  relayHost = nullptr;
  relayClient.reset();
  if (finder) {
    finder->Stop();  // says "close"
    finder.reset();
  }
  if (database) {
    database->Close();
    database.reset();
  }
  state = -1;
}

void CVuzEruridController::StartRelayClient() {
  RelayServices services = relayServices;
  if (!services.findRelay) {
    // The web API of the settings; without an address nothing is asked, and the client stays offline.
    auto api = std::make_shared<RelayWebApi>(ConfiguredWebServiceAddresses().webApi);
    services.internetAvailable = HasInternetConnection;
    services.findRelay = [api](std::string& address, std::uint16_t& port) { return api->FindRelay(address, port); };
    services.getPincode = [api](const std::string& id, std::string& pincode, int& life) {
      return api->GetPincode(id, pincode, life);
    };
    services.deletePincode = [api](const std::string& id, const std::string& pincode) {
      return api->DeletePincode(id, pincode);
    };
  }
  {
    const std::lock_guard<std::mutex> lock(pincodeLock);
    pincodeCalls.get = [get = services.getPincode, id = pcId](std::string& pincode, int& life) {
      return get && get(id, pincode, life);
    };
    pincodeCalls.remove = [remove = services.deletePincode, id = pcId](const std::string& pincode) {
      return remove && remove(id, pincode);
    };
  }
  relayClient = std::make_unique<CRelayClient>(this, pcId, std::move(services), relayTiming);
  relayHost = relayClient.get();
  relayClient->StartKeeper();
}

void CVuzEruridController::CloseRelayConnection() {
  if (relayClient) relayClient->CloseRelayConnection();
}

int CVuzEruridController::RelayState() const { return relayClient ? relayClient->RelayState() : 0; }

StatusInfo CVuzEruridController::GetStatusInfo() const {
  StatusInfo info;
  info.pcId = pcId;
  info.protocolVersion = kProtocolVersion;
  if (relayClient) {
    info.relayAddress = relayClient->RelayAddress();
    info.relayPort = relayClient->RelayPort();
  }
  if (CVuzEruridHost* host = sessionHost.load()) {
    info.loggedIn = true;
    info.viaRelay = host != static_cast<CVuzEruridHost*>(localHost.get());
    const PeerInfo peer = host->GetPeerInfo();
    info.phoneProtocolVersion = peer.protocolVersion;
    info.phonePlatform = peer.platform;
  }
  info.networkDelay = rttMs.load();
  return info;
}

CVuzEruridController::PincodeCalls CVuzEruridController::GetPincodeCalls() {
  const std::lock_guard<std::mutex> lock(pincodeLock);
  return pincodeCalls;
}

bool CVuzEruridController::GetPincode(std::string& pincode, int& lifeSeconds) {
  const PincodeCalls calls = GetPincodeCalls();
  try {
    return calls.get && calls.get(pincode, lifeSeconds);
  } catch (...) {
    return false;
  }
}

bool CVuzEruridController::DeletePincode(const std::string& pincode) {
  const PincodeCalls calls = GetPincodeCalls();
  try {
    return calls.remove && calls.remove(pincode);
  } catch (...) {
    return false;
  }
}

std::uint16_t CVuzEruridController::TcpPort() const { return localHost ? localHost->Port() : 0; }

std::uint16_t CVuzEruridController::UdpPort() const { return finder ? finder->GetUdpPort() : 0; }

SettingsRecord CVuzEruridController::GetSettings() {
  const std::lock_guard<std::mutex> lock(settingsLock);
  return settings;
}

bool CVuzEruridController::SaveSettings() {
  if (!database) return false;
  const std::lock_guard<std::mutex> lock(settingsLock);
  return database->SaveSettings(settings);
}

bool CVuzEruridController::ApplySettings(const SettingsRecord& changed) {
  if (changed.udpPort < 1024 || changed.udpPort > 49151) return false;
  if (changed.udpPort != GetSettings().udpPort &&
      (!IsPortFree(changed.udpPort) || (finder && !finder->Restart(changed.udpPort)))) {
    return false;  // the settings page tells the user; nothing is saved
  }
  if (changed.startWithWindows != GetSettings().startWithWindows) {
    SetAutoRun(changed.startWithWindows);  // the entry is the choice's only record; its result is not kept
  }
  {
    const std::lock_guard<std::mutex> lock(settingsLock);
    const std::int32_t id = settings.id;
    settings = changed;
    settings.id = id;
  }
  SaveSettings();
  return true;
}

void CVuzEruridController::SetFixedAuthCode(bool use, const std::string& code) {
  if (use && code.size() != 4) return;
  {
    const std::lock_guard<std::mutex> lock(settingsLock);
    if (settings.useFixedAuthCode == use && settings.fixedAuthCode == code) return;
    settings.useFixedAuthCode = use;
    settings.fixedAuthCode = code;
  }
  SaveSettings();
}

void CVuzEruridController::SetFolder(bool useLast, const std::string& path, bool SettingsRecord::*flag,
                                     std::string SettingsRecord::*folder) {
  if (!useLast) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())), ec)) {
      return;
    }
  }
  {
    const std::lock_guard<std::mutex> lock(settingsLock);
    if (settings.*flag == useLast && settings.*folder == path) return;
    settings.*flag = useLast;
    settings.*folder = path;
  }
  SaveSettings();
}

void CVuzEruridController::SetVideoFolder(bool useLast, const std::string& path) {
  SetFolder(useLast, path, &SettingsRecord::videoUseLastFolder, &SettingsRecord::videoReservedFolderPath);
}

void CVuzEruridController::SetAudioFolder(bool useLast, const std::string& path) {
  SetFolder(useLast, path, &SettingsRecord::audioUseLastFolder, &SettingsRecord::audioReservedFolderPath);
}

void CVuzEruridController::SetUdpPort(std::uint16_t port) {
  if (port == GetSettings().udpPort || port < 1024 || port > 49151 || !IsPortFree(port)) return;
  if (!finder || !finder->Restart(port)) return;
  {
    const std::lock_guard<std::mutex> lock(settingsLock);
    settings.udpPort = port;
  }
  SaveSettings();
}

bool CVuzEruridController::IsIdle() { return state.load() == 0; }

void CVuzEruridController::Refuse(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                                  CVuzEruridHost* host) {
  RemotePacket refusal;
  refusal.SetCmd("login");
  refusal.SetResultCode(5);
  refusal.SetValue("resultmsg", ResultMessage(5));
  refusal.SetValue("protocolver", kProtocolVersion);
  host->SendTo(socket, MSG_TYPE_JSON, refusal.Serialize());
  host->DrainUntilClosed(socket, disconnected, guestLeft,
                         host == static_cast<CVuzEruridHost*>(localHost.get()) ? 3000 : 1000);
}

void CVuzEruridController::OnBusy(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                                  CVuzEruridHost* host) {
  Refuse(socket, disconnected, guestLeft, host);
}

void CVuzEruridController::OnConnected(CVuzEruridHost* host) {
  if (stopping.load()) return;
  CVuzEruridHost* none = nullptr;
  if (!sessionHost.compare_exchange_strong(none, host)) return;
  ++sessionSerial;
  state = 2;
  SetPlayersConnected(true);
  ReportPlayers();
  playerReportsHost = host;
  // A reply converted while the reports went out was not sent: have the running players report all again.
  for (AppController::IAppController* player : {videoPlayer, audioPlayer}) {
    if (player != nullptr && player->IsRunning() == 1) player->ResetReportedState();
  }
  if (ICommandHandlers* h = commands.load()) h->OnSessionOpened(host);
  const PeerInfo peer = host->GetPeerInfo();
  phonePlatform = EqualsNoCase(peer.platform, "android") ? 1 : (EqualsNoCase(peer.platform, "ios") ? 2 : 0);
  if (!peer.protocolVersion.empty() && CompareVersions("1.1", peer.protocolVersion) < 1) {
    for (int i = 0; i < 3; ++i) SendPing();
  }
  Notify(UM_REMOTE_CONNECTED);
}

std::string CVuzEruridController::SessionPhoneName() const {
  CVuzEruridHost* host = sessionHost.load();
  return host == nullptr ? std::string() : host->GetPeerInfo().name;
}

void CVuzEruridController::OnDisconnected(CVuzEruridHost* host) {
  CVuzEruridHost* expected = host;
  if (host == nullptr || !sessionHost.compare_exchange_strong(expected, nullptr)) return;
  playerReportsHost = nullptr;
  SetPlayersConnected(false);
  phonePlatform = 0;
  Notify(UM_REMOTE_DISCONNECTED);
  rttMs = 0;
  {
    const std::lock_guard<std::mutex> lock(sessionLock);
    sessionChanged.notify_all();
  }
  // Held buttons are released, a search stops, and a power action waiting for this moment is carried out.
  if (ICommandHandlers* h = commands.load()) h->OnSessionClosed(host);
  // Last: the next phone (perhaps the same one, back from a stale session) may come in from here on.
  ReleaseSlot(2);
}

bool CVuzEruridController::SendJson(const RemotePacket& packet) {
  CVuzEruridHost* host = sessionHost.load();
  return host != nullptr && host->QueueMessage(MSG_TYPE_JSON, packet.Serialize());
}

std::size_t CVuzEruridController::PendingMessages() {
  CVuzEruridHost* host = sessionHost.load();
  return host != nullptr ? host->QueuedMessageCount() : 0;
}

bool CVuzEruridController::GetLastPath(const std::string& udid, const std::string& appName, std::string& root,
                                       std::string& rpath, bool& noRow) {
  noRow = false;
  return database && database->GetLastPath(udid, appName, root, rpath, noRow);
}

void CVuzEruridController::SetLastPath(const std::string& root, const std::string& rpath, const std::string& udid,
                                       const std::string& appName) {
  if (database) database->SetLastPath(root, rpath, udid, appName);
}

void CVuzEruridController::SendPing() {
  RemotePacket ping;
  ping.SetCmd("ping");
  ping.SetValue("targetapp", kTargetPc);
  ping.SetParam("pingid", std::to_string(TickCountMs()));
  SendJson(ping);
}

void CVuzEruridController::OnPong(const RemotePacket& packet) {
  const std::string id = packet.GetParam("pingid");
  if (id.empty()) return;
  // 32-bit tick arithmetic: a ping id from the future gives a negative sample.
  const auto sent = static_cast<std::uint32_t>(std::strtoul(id.c_str(), nullptr, 10));
  const auto sample = static_cast<std::int32_t>(TickCountMs() - sent);
  const int previous = rttMs.load();
  // The mean is taken in 64 bits: two samples near the 32-bit limit (a forged ping id) must not overflow.
  std::int64_t smoothed = sample;
  if (previous > 0) {
    smoothed += previous;
    if (smoothed > 0) smoothed /= 2;
  }
  rttMs = static_cast<int>(smoothed);  // a 32-bit value, or the mean of one and a positive 32-bit value
}

void CVuzEruridController::OnReceiveString(int type, const std::string& text, CVuzEruridHost* host) {
  OnReceive(type, text.c_str(), host);
}

void CVuzEruridController::OnReceive(int type, const char* text, CVuzEruridHost* host) {
  // A message that cannot be handled, whatever the reason, is dropped: the session goes on.
  try {
    Dispatch(type, text, host);
  } catch (...) {}
}

void CVuzEruridController::Dispatch(int type, const char* text, CVuzEruridHost* host) {
  if (type != MSG_TYPE_JSON || text == nullptr) return;
  RemotePacket packet;
  if (!packet.Parse(text)) return;
  const std::string& cmd = packet.cmd;
  if (cmd == "ping") {
    // The id comes back in the pong; a longer one than any phone makes is not echoed.
    if (packet.GetParam("pingid").size() > kMaxEchoedText) return;
    RemotePacket pong;
    pong.SetCmd("pong");
    pong.SetValue("targetapp", kTargetPc);
    pong.SetParam("pingid", packet.GetParam("pingid"));
    SendJson(pong);
    return;
  }
  if (cmd == "pong") {
    OnPong(packet);
    return;
  }
  ICommandHandlers* h = commands.load();
  const bool fixed = cmd == "navi" || cmd == "search" || cmd == "searchcancel" || cmd == "mouse" || cmd == "keyboard";
  if (!fixed) {
    const std::string target = packet.GetValue("targetapp");
    if (target == kTargetVideo) {
      ForwardToVideoPlayer(packet);
      return;
    }
    if (target == kTargetAudio) {
      ForwardToAudioPlayer(packet);
      return;
    }
  }
  if (h == nullptr) return;
  if (cmd == "navi") {
    h->OnNavi(packet, host);
  } else if (cmd == "search") {
    h->OnSearch(packet);
  } else if (cmd == "searchcancel") {
    h->OnSearchCancel(packet);
  } else if (cmd == "mouse") {
    h->OnMouse(packet);
  } else if (cmd == "keyboard") {
    h->OnKeyboard(packet);
  } else {
    if (packet.GetValue("targetapp") == kTargetPc) {
      if (cmd == "poweroff" || cmd == "sleep" || cmd == "reboot") {
        h->OnPowerCommand(packet);
      } else if (cmd == "exetimer") {
        h->OnExeTimer(packet);
      }
    }
  }
}

void CVuzEruridController::OnHostStarted(CVuzEruridHost* host) { NotifyRelayState(host, true); }
void CVuzEruridController::OnHostStopped(CVuzEruridHost* host) { NotifyRelayState(host, false); }

void CVuzEruridController::SendDisconnect() {
  CVuzEruridHost* host = sessionHost.load();
  if (host == nullptr) return;
  RemotePacket bye;
  bye.SetCmd("disconnect");
  bye.SetValue("targetapp", kTargetPc);
  bye.SetParam("closewait", "300");
  // The final message replaces whatever is still queued: first let the messages that announced this
  // disconnect (a power action's "execute") leave, for at most a second.
  for (int i = 0; i < 100 && host->QueuedMessageCount() > 0 && sessionHost.load() == host; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  host->SendFinalMessage(MSG_TYPE_JSON, bye.Serialize());
  cancelCloseWait = false;
  // The session, not only its host: the next phone may come in on the same host within the 300 ms.
  const std::uint64_t serial = sessionSerial.load();
  auto same = [this, host, serial] { return sessionHost.load() == host && sessionSerial.load() == serial; };
  workers.Spawn([this, host, same] {
    // Give the phone 300 ms to read the message and leave by itself.
    {
      std::unique_lock<std::mutex> lock(sessionLock);
      sessionChanged.wait_for(lock, std::chrono::milliseconds(300), [&] { return !same() || cancelCloseWait.load(); });
    }
    if (same() && !cancelCloseWait.load()) host->Disconnect();
  });
}

}  // namespace VuzErurid::Controller
