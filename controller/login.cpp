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
                                                  const std::string& platform, const std::string& protocolVersion) {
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

bool CVuzEruridController::SendLoginReply(SocketHandle socket, int code, CVuzEruridHost* host, const std::string& udid,
                                          const std::string& name, const std::string& platform,
                                          const std::string& protocolVersion) {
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
    // Only a player that this PC can drive counts as installed.
    const bool video = videoPlayer != nullptr && IsVideoInstalled();
    reply.SetValue("zunplayerinstalled", video ? "1" : "0");
    if (video) {
      reply.SetValue("zunplayerrequiredver", AppController::GetRequiredVersion(AppController::Player::Video));
      reply.SetValue("zunplayerlaunchedver", AppController::GetLaunchedVersion(AppController::Player::Video, 3));
    }
    const bool audio = audioPlayer != nullptr && IsAudioInstalled();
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

namespace {

// A text cut to at most `limit` bytes, never inside a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::chrono::milliseconds PairingLimit() {
  static const std::chrono::milliseconds limit =
      VuzErurid::TestDuration("DUV_TEST_PAIRING_LIMIT_MS", CVuzEruridController::kPairingLimit);
  return limit;
}

}  // namespace

bool CVuzEruridController::OnLogin(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                                   CVuzEruridHost* host, const char* text, int type) {
  // Only one login at a time. A PC that is busy hears the newcomer out first: a phone that logs in at once
  // may take it from a waiting pairing or from its own stale session; anyone else is refused.
  int idle = 0;
  bool held = state.compare_exchange_strong(idle, 1);
  RemotePacket request;
  bool parsed = false;
  if (!held) {
    try {
      parsed = FirstMessage(socket, disconnected, guestLeft, host, text, type, true, request);
      held = parsed && TakeOver(request);
    } catch (...) {
      held = false;
    }
    if (!held) {
      try {
        Refuse(socket, disconnected, guestLeft, host);
      } catch (...) {}
      return false;
    }
  }
  ++loginsRunning;
  // Whatever ends the login (a refusal, a lost connection, an exception), a login that did not succeed
  // leaves the PC as it found it: idle (or handed to a phone waiting for it), with the pairing popup hidden.
  struct Restore {
    CVuzEruridController& c;
    bool ok = false;
    ~Restore() {
      if (!ok) {
        try {
          if (c.IsAuthCodeWndVisible()) c.HideAuthCodeWnd(2);
        } catch (...) {}
        c.ReleaseSlot(1);
      }
      --c.loginsRunning;
    }
  } restore{*this};
  try {
    Notify(UM_REMOTE_LOGIN_BEGIN);
    if (!parsed) parsed = FirstMessage(socket, disconnected, guestLeft, host, text, type, false, request);
    if (parsed && request.cmd == "login") {
      restore.ok = Login(socket, disconnected, guestLeft, host, request);
    } else if (parsed && request.cmd == "recon") {
      restore.ok = Reconnect(socket, host, request);
    }
  } catch (...) {
    restore.ok = false;
  }
  return restore.ok;
}

bool CVuzEruridController::FirstMessage(SocketHandle socket, std::atomic<bool>& disconnected,
                                        std::atomic<bool>& guestLeft, CVuzEruridHost* host, const char* text, int type,
                                        bool busy, RemotePacket& request) {
  if (text != nullptr && text[0] != '\0') return type == MSG_TYPE_JSON && request.Parse(text);
  // A connection that stays silent must not hold the PC busy (nor, while it is busy, be kept waiting).
  std::uint8_t frameType = 0;
  std::string first;
  const auto limit = TestDuration("DUV_TEST_FIRST_MESSAGE_MS", std::chrono::milliseconds(kFirstMessageTimeoutMs));
  return host->ReceiveText(socket, disconnected, guestLeft, frameType, first,
                           busy ? kBusyFirstMessageTimeoutMs : static_cast<int>(limit.count())) &&
         frameType == MSG_TYPE_JSON && request.Parse(first);
}

bool CVuzEruridController::LogsInAtOnce(const RemotePacket& request) {
  const std::string udid = request.GetValue("udid");
  if (udid.empty() || udid.size() > kMaxPhoneText) return false;
  if (request.cmd == "login") return GetSettings().authOnlyNewDevice && database && database->IsAuthDevice(udid);
  if (request.cmd == "recon") {
    const std::string code = request.GetValue("restorecode");
    const std::lock_guard<std::mutex> lock(loginLock);
    return !code.empty() && code == loginInfo.restoreCode && udid == loginInfo.udid;
  }
  return false;
}

bool CVuzEruridController::MayGiveWay() {
  const int now = state.load();
  if (now == 2) return true;
  if (now != 1) return false;
  const std::lock_guard<std::mutex> lock(slotLock);
  return currentPairing != 0 && !handoverWaiting;
}

bool CVuzEruridController::TakeOver(const RemotePacket& request) {
  if (stopping.load() || !LogsInAtOnce(request)) return false;
  const std::string udid = request.GetValue("udid");
  CVuzEruridHost* stale = nullptr;
  {
    const std::lock_guard<std::mutex> lock(slotLock);
    if (handoverWaiting) return false;  // another phone is taking the PC over already
    int idle = 0;
    if (state.compare_exchange_strong(idle, 1)) return true;  // it became free meanwhile
    CVuzEruridHost* session = sessionHost.load();
    if (state.load() == 1 && currentPairing != 0) {
      // A known phone goes ahead of a pairing that waits for its code.
      preemptPairing = currentPairing;
    } else if (state.load() == 2 && session != nullptr && session->GetPeerInfo().udid == udid) {
      // The phone comes back while its own session is still open (it vanished without closing it).
      stale = session;
    } else {
      return false;
    }
    handoverWaiting = true;
    handoverGranted = false;
  }
  if (stale != nullptr) stale->Disconnect();
  std::unique_lock<std::mutex> lock(slotLock);
  const auto given = [&] { return handoverGranted || stopping.load(); };
  slotFreed.wait_for(lock, kGiveWayWait / 2, given);
  if (!handoverGranted && stale != nullptr && stale == relayHost.load() && !stopping.load()) {
    // The relay did not drop the guest (it may be gone with the old network): the whole relay
    // connection goes, and the keeper registers again.
    lock.unlock();
    CloseRelayConnection();
    lock.lock();
  }
  slotFreed.wait_for(lock, kGiveWayWait / 2, given);
  const bool granted = handoverGranted && !stopping.load();
  handoverWaiting = false;
  handoverGranted = false;
  if (!granted && state.load() == 1 && preemptPairing.load() != 0) preemptPairing = 0;
  return granted;
}

void CVuzEruridController::ReleaseSlot(int from) {
  const std::lock_guard<std::mutex> lock(slotLock);
  if (handoverWaiting && !handoverGranted && !stopping.load()) {
    int expected = from;
    if (state.compare_exchange_strong(expected, 1)) {
      handoverGranted = true;
      preemptPairing = 0;
      slotFreed.notify_all();
      return;
    }
  }
  int expected = from;
  state.compare_exchange_strong(expected, 0);
}

void CVuzEruridController::PairingFailed() {
  pairingGuard.RecordFailedPairing(WallNow());
  SaveGuard();
  NotifyGuardChanged();
}

bool CVuzEruridController::Login(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                                 CVuzEruridHost* host, const RemotePacket& request) {
  const std::string udid = request.GetValue("udid");
  // A phone's name is shown and stored: no longer than any phone's.
  const std::string name = CutUtf8(request.GetValue("name"), kMaxPhoneText);
  const std::string platform = request.GetValue("platform");
  const std::string version = request.GetValue("protocolver");
  if (udid.empty() || udid.size() > kMaxPhoneText) return false;
  const PeerInfo peer{udid, name, platform, version};

  if (GetSettings().authOnlyNewDevice && database && database->IsAuthDevice(udid)) {
    const bool sent = SendLoginReply(socket, 0, host, udid, name, platform, version);
    host->SetPeerInfo(peer);
    return sent;
  }

  // Too many wrong codes or failed pairings lately: no pairing now.
  if (!pairingGuard.MayPair(WallNow())) {
    SendLoginReply(socket, 4, host, {}, {}, {}, {});
    return false;
  }

  std::uint64_t pairing = 0;
  {
    const std::lock_guard<std::mutex> lock(slotLock);
    pairing = ++pairingSerial;
    currentPairing = pairing;
  }
  struct EndPairing {
    CVuzEruridController& c;
    std::uint64_t pairing;
    ~EndPairing() {
      const std::lock_guard<std::mutex> lock(c.slotLock);
      if (c.currentPairing == pairing) c.currentPairing = 0;
    }
  } endPairing{*this, pairing};

  const bool viaRelay = host != static_cast<CVuzEruridHost*>(localHost.get());
  // The time runs from the moment the code shows.
  const auto deadline = SteadyNow() + PairingLimit();
  ShowAuthCodeWnd(viaRelay);
  if (!SendLoginReply(socket, 3, host, {}, {}, {}, {})) {
    HideAuthCodeWnd(2);
    PairingFailed();
    return false;
  }

  bool result = false;
  bool stopped = false;
  int wrong = 0;
  int replies = 0;
  while (!disconnected.load()) {
    if (stopping.load()) {
      HideAuthCodeWnd(7);
      SendLoginReply(socket, 7, host, {}, {}, {}, {});
      stopped = true;
      break;
    }
    if (preemptPairing.load() == pairing) {
      // A known phone logs in: this pairing makes way for it.
      HideAuthCodeWnd(5);
      SendLoginReply(socket, 5, host, {}, {}, {}, {});
      break;
    }
    if (SteadyNow() >= deadline) {
      HideAuthCodeWnd(2);
      SendLoginReply(socket, 2, host, {}, {}, {}, {});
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
          if (database && database->AddAuthDevice(udid, name, viaRelay)) NotifyPairedPhonesChanged();
          pairingGuard.RecordSuccess();
          SaveGuard();
          NotifyGuardChanged();
          result = SendLoginReply(socket, 0, host, udid, name, platform, version);
          host->SetPeerInfo(peer);
          break;
        }
        // Counted before the phone hears of it: a pause it spent is in place when the reply arrives.
        const bool spent = pairingGuard.RecordWrong(WallNow());
        SaveGuard();
        if (spent) NotifyGuardChanged();
        SendLoginReply(socket, 4, host, {}, {}, {}, {});
        if (++wrong >= PairingGuard::kWrongPerPairing || spent) {
          HideAuthCodeWnd(4);  // enough guessing for one pairing (or for now)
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
  if (!result && !stopped && !stopping.load()) PairingFailed();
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
