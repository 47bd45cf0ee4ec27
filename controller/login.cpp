// Login, pairing with the displayed code, and reconnection with the restore code.
#include <chrono>
#include <thread>

#include "controller/controller.h"
#include "net/frame.h"
#include "net/local_host.h"
#include "net/remote_packet.h"
#include "base/digest.h"
#include "base/test_switches.h"
#include "players/player_install.h"

namespace VuzErurid::Controller {

std::string CVuzEruridController::MakeRestoreCode(const std::string& udid, const std::string& name,
                                                  const std::string& platform,
                                                  const std::string& protocolVersion) {
  const std::lock_guard<std::mutex> lock(loginLock);
  if (udid.empty() || name.empty() || platform.empty() || protocolVersion.empty()) return loginInfo.restoreCode;
  unsigned char seed[32];
  if (!StrongRandomBytes(seed, sizeof seed)) return loginInfo.restoreCode;
  loginInfo.restoreCode = Sha256Hex(std::string_view(reinterpret_cast<const char*>(seed), sizeof seed));
  loginInfo.udid = udid;
  loginInfo.deviceName = name;
  loginInfo.platform = platform;
  loginInfo.protocolVersion = protocolVersion;
  return loginInfo.restoreCode;
}

bool CVuzEruridController::SendLoginReply(SocketHandle socket, int code, CVuzEruridHost* host,
                                          const std::string& udid, const std::string& name,
                                          const std::string& platform, const std::string& protocolVersion) {
  const char* message = ResultMessage(code);
  if (message == nullptr || host == nullptr) return false;
  RemotePacket reply;
  reply.SetCmd("login");
  reply.SetResultCode(code);
  reply.SetValue("resultmsg", message);
  reply.SetValue("protocolver", kProtocolVersion);
  if (code == 0) {
    reply.SetValue("udid", pcId);
    reply.SetValue("name", pcName);
    std::string restore;
    if (!udid.empty() && !name.empty()) {
      restore = MakeRestoreCode(udid, name, platform, protocolVersion);
    } else {
      const std::lock_guard<std::mutex> lock(loginLock);
      restore = loginInfo.restoreCode;
    }
    if (!restore.empty()) reply.SetValue("restorecode", restore);
    const bool video = IsVideoInstalled();
    reply.SetValue("zunplayerinstalled", video ? "1" : "0");
    if (video) {
      reply.SetValue("zunplayerrequiredver", AppController::GetRequiredVersion(AppController::Player::Video));
      reply.SetValue("zunplayerlaunchedver", AppController::GetLaunchedVersion(AppController::Player::Video, 3));
    }
    const bool audio = IsAudioInstalled();
    reply.SetValue("zunaudioinstalled", audio ? "1" : "0");
    if (audio) {
      reply.SetValue("zunaudiorequiredver", AppController::GetRequiredVersion(AppController::Player::Audio));
      reply.SetValue("zunaudiolaunchedver", AppController::GetLaunchedVersion(AppController::Player::Audio, 3));
    }
    std::vector<_NetworkAdapter> adapters;
    if (discoveryNetwork.adapters && discoveryNetwork.adapters(adapters) > 0) {
      StringList addresses;
      for (const _NetworkAdapter& a : adapters) addresses.push_back(a.address);
      reply.SetStringList(addresses);
    }
    if (finder) reply.SetValue("port", finder->GetTcpPortText());
  }
  return host->SendTo(socket, MSG_TYPE_JSON, reply.Serialize());
}

bool CVuzEruridController::OnLogin(SocketHandle socket, std::atomic<bool>& disconnected,
                                   std::atomic<bool>& guestLeft, CVuzEruridHost* host, const char* text, int type) {
  // Only one login at a time: a connection that raced another one past the idle check is refused.
  int idle = 0;
  if (!state.compare_exchange_strong(idle, 1)) {
    try {
      Refuse(socket, disconnected, guestLeft, host);
    } catch (...) {
    }
    return false;
  }
  ++loginsRunning;
  // Whatever ends the login (a refusal, a lost connection, an exception), a login that did not succeed
  // leaves the PC as it found it: idle, with the pairing popup hidden.
  struct Restore {
    CVuzEruridController& c;
    bool ok = false;
    ~Restore() {
      if (!ok) {
        try {
          if (c.IsAuthCodeWndVisible()) c.HideAuthCodeWnd(2);
        } catch (...) {
        }
        int logging = 1;
        c.state.compare_exchange_strong(logging, 0);
      }
      --c.loginsRunning;
    }
  } restore{*this};
  try {
    restore.ok = RunLogin(socket, disconnected, guestLeft, host, text, type);
  } catch (...) {
    restore.ok = false;
  }
  return restore.ok;
}

bool CVuzEruridController::RunLogin(SocketHandle socket, std::atomic<bool>& disconnected,
                                    std::atomic<bool>& guestLeft, CVuzEruridHost* host, const char* text,
                                    int type) {
  Notify(UM_REMOTE_LOGIN_BEGIN);

  RemotePacket request;
  bool parsed = false;
  if (text != nullptr && text[0] != '\0') {
    parsed = type == MSG_TYPE_JSON && request.Parse(text);
  } else {
    // A connection that stays silent must not hold the PC busy.
    std::uint8_t frameType = 0;
    std::string first;
    const auto limit = TestDuration("DUV_TEST_FIRST_MESSAGE_MS", std::chrono::milliseconds(kFirstMessageTimeoutMs));
    if (host->ReceiveText(socket, disconnected, guestLeft, frameType, first, static_cast<int>(limit.count()))) {
      parsed = frameType == MSG_TYPE_JSON && request.Parse(first);
    }
  }

  if (parsed && request.cmd == "login") return Login(socket, disconnected, guestLeft, host, request);
  if (parsed && request.cmd == "recon") return Reconnect(socket, host, request);
  return false;
}

bool CVuzEruridController::Login(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                                 CVuzEruridHost* host, const RemotePacket& request) {
  const std::string udid = request.GetValue("udid");
  const std::string name = request.GetValue("name");
  const std::string platform = request.GetValue("platform");
  const std::string version = request.GetValue("protocolver");
  if (udid.empty()) return false;
  const PeerInfo peer{udid, name, platform, version};

  if (GetSettings().authOnlyNewDevice && database && database->IsAuthDevice(udid)) {
    const bool sent = SendLoginReply(socket, 0, host, udid, name, platform, version);
    host->SetPeerInfo(peer);
    return sent;
  }

  // Too many wrong answers lately: no pairing now.
  if (!pairingGuard.MayPair(PairingGuard::Clock::now())) {
    SendLoginReply(socket, 4, host, {}, {}, {}, {});
    return false;
  }

  const bool viaRelay = host != static_cast<CVuzEruridHost*>(localHost.get());
  ShowAuthCodeWnd(viaRelay);
  if (!SendLoginReply(socket, 3, host, {}, {}, {}, {})) {
    HideAuthCodeWnd(2);
    return false;
  }

  bool result = false;
  int wrong = 0;
  int replies = 0;
  while (!disconnected.load()) {
    if (stopping.load()) {
      HideAuthCodeWnd(7);
      SendLoginReply(socket, 7, host, {}, {}, {}, {});
      break;
    }
    std::uint8_t type = 0;
    std::string text;
    RemotePacket answer;
    if (host->ReceiveText(socket, disconnected, guestLeft, type, text, 100) && type == MSG_TYPE_JSON &&
        answer.Parse(text)) {
      if (answer.cmd == "auth") {
        const std::string expected = GetExpectedAuthCode();
        if (answer.HasValue("authcode") && !expected.empty() && answer.GetValue("authcode") == expected) {
          if (database) database->AddAuthDevice(udid, name, viaRelay);
          result = SendLoginReply(socket, 0, host, udid, name, platform, version);
          host->SetPeerInfo(peer);
          break;
        }
        SendLoginReply(socket, 4, host, {}, {}, {}, {});
        pairingGuard.RecordWrong(PairingGuard::Clock::now());
        if (++wrong >= PairingGuard::kWrongPerPairing) {
          HideAuthCodeWnd(4);  // enough guessing for one pairing
          break;
        }
      } else {
        if (++replies > kMaxRepliesWhilePairing) break;  // not a phone pairing: no more answers
        // A reply that cannot be written (the peer stopped reading) ends the pairing.
        if (!SendLoginReply(socket, 1, host, {}, {}, {}, {})) break;
      }
    }
    if (disconnected.load() || guestLeft.load()) break;
    if (!IsAuthCodeWndVisible()) {
      const int reason = authCloseReason.load();
      if (reason >= 0) SendLoginReply(socket, reason, host, {}, {}, {}, {});
      break;
    }
  }
  if (IsAuthCodeWndVisible()) HideAuthCodeWnd(result ? 0 : 2);
  return result;
}

bool CVuzEruridController::Reconnect(SocketHandle socket, CVuzEruridHost* host, const RemotePacket& request) {
  const std::string code = request.GetValue("restorecode");
  const std::string udid = request.GetValue("udid");
  if (code.empty() || udid.empty()) return false;
  LoginInfo info;
  {
    const std::lock_guard<std::mutex> lock(loginLock);
    info = loginInfo;
  }
  if (info.restoreCode.empty() || code != info.restoreCode || udid != info.udid) {
    SendLoginReply(socket, 1, host, {}, {}, {}, {});
    return false;
  }
  // The existing restore code is sent again; no new one is made.
  const bool sent = SendLoginReply(socket, 0, host, info.udid, info.deviceName, info.platform, {});
  host->SetPeerInfo({info.udid, info.deviceName, info.platform, info.protocolVersion});
  return sent;
}

void CVuzEruridController::ShowAuthCodeWnd(bool viaRelay) {
  IAuthCodeWindow* w = authCodeWnd;
  if (w == nullptr || w->IsVisible()) return;
  authCloseReason = -1;
  // The main window dims itself first; the popup then comes up over the overlay.
  if (eventSink != nullptr) eventSink->OnPopupShown(this);
  w->Show(GetSettings().useFixedAuthCode, viaRelay);
}

bool CVuzEruridController::IsAuthCodeWndVisible() {
  IAuthCodeWindow* w = authCodeWnd;
  return w != nullptr && w->IsVisible();
}

void CVuzEruridController::HideAuthCodeWnd(int reason) {
  IAuthCodeWindow* w = authCodeWnd;
  if (w == nullptr || !w->IsVisible()) return;
  authCloseReason = reason;
  if (eventSink != nullptr) eventSink->OnPopupHidden(this);
  w->Hide();
}

std::string CVuzEruridController::GetExpectedAuthCode() {
  const SettingsRecord s = GetSettings();
  if (s.useFixedAuthCode) return s.fixedAuthCode;
  IAuthCodeWindow* w = authCodeWnd;
  return w == nullptr ? std::string() : w->CurrentCode();
}

void CVuzEruridController::OnAuthCodeExpired(IAuthCodeWindow* window) {
  if (window != nullptr) window->NewCode();
}

void CVuzEruridController::OnAuthCodeCancel(IAuthCodeWindow*) { HideAuthCodeWnd(7); }

}  // namespace VuzErurid::Controller
