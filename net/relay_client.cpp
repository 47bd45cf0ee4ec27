#include "net/relay_client.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <random>
#include <thread>

#include "base/file_io.h"
#include "net/adapters.h"
#include "net/frame.h"
#include "net/remote_packet.h"

namespace VuzErurid::Controller {
namespace {

using Clock = DeadlineWatch::Clock;
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr long long kWaitSliceMs = 250;

Clock::rep Now() { return Clock::now().time_since_epoch().count(); }

Clock::time_point WriteDeadline(std::size_t bytes) {
  return Clock::now() + std::chrono::milliseconds(CRelayClient::kWriteDeadlineMs) + std::chrono::seconds(bytes >> 20);
}

std::string RelayHeader(std::size_t bytes) { return "relay,0," + std::to_string(bytes) + "\n"; }

double RandomUnit() {
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  const std::lock_guard<std::mutex> guard(lock);
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

template <class F>
void Call(CVuzEruridHostHandler* h, F&& f) {
  if (h == nullptr) return;
  try {
    f(h);
  } catch (...) {
    // a handler's failure does not end the client's threads
  }
}

}  // namespace

std::chrono::milliseconds RelayBackOff(const RelayTiming& timing, int failures, double unit) {
  if (failures < timing.quickAttempts) return std::chrono::milliseconds(10);
  std::chrono::milliseconds wait = timing.backOffBase;
  for (int i = timing.quickAttempts; i < failures && wait < timing.backOffCap; ++i) wait *= 2;
  wait = std::min(wait, timing.backOffCap);
  unit = std::clamp(unit, 0.0, 1.0);
  return std::chrono::milliseconds(wait.count() / 2 +
                                   static_cast<long long>(unit * static_cast<double>(wait.count() / 2)));
}

std::vector<std::string> SplitRelayLine(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t comma = std::min(line.find(',', start), line.size());
    if (comma > start) fields.emplace_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  return fields;
}

CRelayClient::CRelayClient(CVuzEruridHostHandler* h, std::string pcIdentifier, RelayServices s, RelayTiming t)
    : handler(h), pcId(std::move(pcIdentifier)), services(std::move(s)), timing(t) {}

CRelayClient::~CRelayClient() { Stop(); }

void CRelayClient::StartKeeper() {
  sock::Startup();
  stopFlag = false;
  workers.Spawn([this] { KeeperLoop(); });
}

std::string CRelayClient::RelayAddress() const {
  const std::lock_guard<std::mutex> lock(addressLock);
  return relayAddress;
}

bool CRelayClient::GetPincode(std::string& pincode, int& lifeSeconds) {
  try {
    return services.getPincode && services.getPincode(pcId, pincode, lifeSeconds);
  } catch (...) {
    return false;
  }
}

bool CRelayClient::DeletePincode(const std::string& pincode) {
  try {
    return services.deletePincode && services.deletePincode(pcId, pincode);
  } catch (...) {
    return false;
  }
}

// ---- reading -------------------------------------------------------------------------------------------

int CRelayClient::Fill(SocketHandle s, CLineReader& r, Clock::time_point deadline) {
  char piece[kReadPiece];
  for (;;) {
    // A socket given up (a stop, CloseRelayConnection) is shut down; a wait that began just before that
    // does not wake everywhere, so timed waits look again every so often.
    if (stopFlag.load() || (s != relaySocket.load() && s != connecting.load())) return -1;
    if (deadline != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return 0;
      const int ready = sock::WaitReadable(s, static_cast<int>(std::min<long long>(left + 1, kWaitSliceMs)));
      if (ready < 0) return -1;
      if (ready == 0) continue;
    }
    // Without a deadline the read blocks; shutting the socket down wakes it.
    const long n = sock::Recv(s, piece, sizeof piece);
    if (n > 0) {
      r.Append(piece, static_cast<std::size_t>(n));
      return 1;
    }
    if (n == 0) return -1;
    if (sock::Classify(sock::LastError()) != SockError::WouldBlock) return -1;
  }
}

CRelayClient::LineResult CRelayClient::ReadLine(SocketHandle s, CLineReader& r, Clock::time_point deadline,
                                                std::string& line) {
  return r.ReadLine([&] { return Fill(s, r, deadline); }, line);
}

bool CRelayClient::ReadFrame(SocketHandle s, CLineReader& r, std::uint8_t& type, std::string& payload,
                             std::uint32_t maxLength) {
  // Whatever the state, the frame is taken off the stream whole, so that its bytes are never read as lines.
  auto need = [&](std::size_t bytes) {
    while (r.Available() < bytes) {
      if (Fill(s, r, Clock::now() + timing.frameStall) <= 0) return false;  // stalled, closed or failed
    }
    return true;
  };
  if (!need(kFrameHeaderSize)) return false;
  const auto* h = reinterpret_cast<const unsigned char*>(r.Data());
  const std::uint32_t length = DecodeFrameLength(h);
  if (length == 0 || length > maxLength) return false;
  type = h[4];
  if (!need(kFrameHeaderSize + length)) return false;
  payload.assign(r.Data() + kFrameHeaderSize, length);
  r.Consume(kFrameHeaderSize + length);
  return true;
}

// ---- registration --------------------------------------------------------------------------------------

bool CRelayClient::Register() {
  ++attempts;
  try {
    if (stopFlag.load() || !services.internetAvailable || !services.internetAvailable()) return false;
    std::string address;
    std::uint16_t port = 0;
    if (!services.findRelay || !services.findRelay(address, port)) return false;
    std::uint32_t ip = 0;
    if (!ParseIpv4(address, ip) || port == 0) return false;

    const SocketHandle s = sock::CreateTcp();
    if (!IsValidSocket(s)) return false;
    {
      const std::lock_guard<std::mutex> lock(connectionLock);
      connecting = s;
    }
    bool handedOver = false;
    struct Release {
      CRelayClient& c;
      SocketHandle s;
      bool& handedOver;
      ~Release() {
        {
          const std::lock_guard<std::mutex> lock(c.connectionLock);
          c.connecting = kInvalidSocket;
        }
        if (!handedOver) sock::Close(s);
      }
    } release{*this, s, handedOver};
    if (stopFlag.load()) return false;

    sock::SetNoDelay(s);
    sock::SetKeepAlive(s, kKeepAliveProbeSeconds, kKeepAliveIntervalSeconds);
    if (!sock::ConnectWithin(s, ip, port, static_cast<int>(timing.connectTimeout.count()))) return false;
    if (stopFlag.load()) return false;

    const std::string login = "loginhost,0," + pcId + "\n";
    {
      ScopedDeadline limit(deadlines, s, WriteDeadline(login.size()));
      bool lost = false;
      int error = 0;
      if (SendAll(s, login.data(), login.size(), lost, error) != static_cast<long>(login.size()) || limit.Expired()) {
        return false;
      }
    }
    // One deadline for the whole reply, however slowly its bytes come.
    CLineReader replyReader;
    std::string reply;
    if (ReadLine(s, replyReader, Clock::now() + timing.replyTimeout, reply) != LineResult::Line) return false;
    const std::vector<std::string> fields = SplitRelayLine(reply);
    if (fields.size() < 3 || fields[2] != "0") return false;

    {
      const std::lock_guard<std::mutex> lock(connectionLock);
      if (stopFlag.load()) return false;
      handedOver = true;
      relaySocket = s;
      const std::lock_guard<std::mutex> a(addressLock);
      relayAddress = address;
      relayPort = port;
    }
    reader = std::move(replyReader);  // bytes that came right after the reply belong to the receive thread
    ClearBan();
    lastWrite = Now();
    registeredAt = Now();
    closing = false;
    state = kRegistered;
    const std::uint64_t serial = registrationSerial.fetch_add(1) + 1;
    for (int i = 0; i < 3; ++i) registrationWorkers.Enter();
    workers.Spawn([this, s, serial] {
      ReceiveLoop(s, serial);
      registrationWorkers.Leave();
    });
    workers.Spawn([this, serial] {
      SendLoop(serial);
      registrationWorkers.Leave();
    });
    workers.Spawn([this, serial] {
      FileLoop(serial);
      registrationWorkers.Leave();
    });
    return true;
  } catch (...) {
    return false;
  }
}

void CRelayClient::KeeperLoop() {
  int failures = 0;
  while (!stopFlag.load()) {
    if (state.load() == kOffline) {
      // The previous registration's threads are gone before the next one starts.
      registrationWorkers.WaitIdle();
      if (stopFlag.load()) break;
      retryNow = false;  // this attempt is the one asked for
      if (Register()) {
        {
          std::unique_lock<std::mutex> lock(wakeLock);
          wake.wait(lock, [&] { return stopFlag.load() || state.load() == kOffline; });
        }
        if (stopFlag.load()) break;
        const auto lasted = Clock::duration(Now() - registeredAt.load());
        // A relay that takes the registration and drops it at once is retried with the same back-off.
        failures = lasted >= timing.stableRegistration ? 0 : failures + 1;
      } else {
        ++failures;
      }
      // A new network or a resume: whatever failed before says nothing about now.
      if (retryNow.exchange(false)) failures = 0;
      const auto wait = RelayBackOff(timing, failures, RandomUnit());
      std::unique_lock<std::mutex> lock(wakeLock);
      if (wake.wait_for(lock, wait, [&] { return stopFlag.load() || retryNow.load(); }) && !stopFlag.load()) {
        failures = 0;
      }
    } else {
      std::unique_lock<std::mutex> lock(wakeLock);
      wake.wait(lock, [&] { return stopFlag.load() || state.load() == kOffline; });
    }
  }
}

// ---- the registration's threads ------------------------------------------------------------------------

bool CRelayClient::RegistrationOver(std::uint64_t serial) const {
  return stopFlag.load() || registrationSerial.load() != serial || !IsValidSocket(relaySocket.load());
}

bool CRelayClient::PauseWithin(std::uint64_t serial, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(wakeLock);
  return !this->wake.wait_for(lock, wait, [&] { return RegistrationOver(serial); });
}

void CRelayClient::WakeAll() {
  const std::lock_guard<std::mutex> lock(wakeLock);
  wake.notify_all();
}

void CRelayClient::OnMessageQueued() { WakeAll(); }
void CRelayClient::OnFileQueued() { WakeAll(); }

void CRelayClient::ReceiveLoop(SocketHandle s, std::uint64_t serial) {
  if (CVuzEruridHostHandler* h = handler.load()) {
    hostStartedReported = true;
    Call(h, [this](CVuzEruridHostHandler* x) { x->OnHostStarted(this); });
  }
  for (;;) {
    std::string line;
    LineResult got = LineResult::Closed;
    try {
      got = ReadLine(s, reader, Clock::time_point::max(), line);
    } catch (...) {}
    if (got == LineResult::Closed || got == LineResult::Overlong) break;
    if (got != LineResult::Line) continue;  // a line too long is dropped
    const std::vector<std::string> fields = SplitRelayLine(line);
    if (fields.empty()) continue;
    const std::string& command = fields[0];
    if (command == "relay") {
      std::uint8_t type = 0;
      std::string payload;
      bool ok = false;
      try {
        ok = ReadFrame(s, reader, type, payload);
      } catch (...) {}
      if (!ok) break;
      // The banned guest's frames reach nobody; a relay still passing them on after the grace ignores
      // the ban, and the registration ends.
      if (bannedAt.load() != 0) {
        if (BanOverdue()) break;
      } else if (state.load() == kGuestConnected) {
        Call(handler.load(), [&](CVuzEruridHostHandler* x) { x->OnReceive(type, payload.c_str(), this); });
      }
    } else if (command == "connectguest") {
      ClearBan();
      bool leave = false;
      HandleConnectGuest(s, leave);
      if (leave) break;
    } else if (command == "disconnectguest") {
      ClearBan();
      closing = false;
      int connected = kGuestConnected;
      if (state.compare_exchange_strong(connected, kRegistered)) {
        SetPeerInfo({});
        CVuzEruridHostHandler* h = handler.load();
        if (h != nullptr && guestReported.exchange(false)) {
          Call(h, [this](CVuzEruridHostHandler* x) { x->OnDisconnected(this); });
        }
        WakeAll();
      }
    }
  }

  // The end of this registration: the socket is shut down at once (writers blocked on it fail), and closed
  // only once no writer can be inside a frame on it.
  ClearBan();
  {
    const std::lock_guard<std::mutex> lock(connectionLock);
    sock::Interrupt(s);
    SocketHandle expected = s;
    if (relaySocket.compare_exchange_strong(expected, kInvalidSocket)) {
      const std::lock_guard<std::mutex> a(addressLock);
      relayAddress.clear();
      relayPort = 0;
    }
  }
  SetPeerInfo({});
  closing = false;
  CVuzEruridHostHandler* h = handler.load();
  if (h != nullptr && guestReported.exchange(false))
    Call(h, [this](CVuzEruridHostHandler* x) { x->OnDisconnected(this); });
  if (h != nullptr && hostStartedReported.exchange(false)) {
    Call(h, [this](CVuzEruridHostHandler* x) { x->OnHostStopped(this); });
  }
  WakeAll();
  {
    const std::lock_guard<std::recursive_mutex> writers(socketLock);
    ClearBan();
    sock::Close(s);
  }
  reader = CLineReader{};
  if (registrationSerial.load() == serial) state = kOffline;
  WakeAll();
}

void CRelayClient::HandleConnectGuest(SocketHandle s, bool& leave) {
  int registered = kRegistered;
  CVuzEruridHostHandler* h = handler.load();
  if (h == nullptr || state.load() != kRegistered) return;  // a second guest while one is here: ignored
  std::atomic<bool> disconnected{false};
  std::atomic<bool> guestLeft{false};
  bool idle = false;
  try {
    // A busy PC still takes the login when what holds it may give way to this phone; it refuses otherwise.
    idle = h->IsIdle() || h->MayGiveWay();
  } catch (...) {}
  if (idle && state.compare_exchange_strong(registered, kGuestLoggingIn)) {
    bool accepted = false;
    try {
      accepted = h->OnLogin(s, disconnected, guestLeft, this, nullptr, 0);
    } catch (...) {
      accepted = false;
    }
    if (accepted && !disconnected.load() && !stopFlag.load()) {
      ResetQueues();
      state = kGuestConnected;
      guestReported = true;
      Call(h, [this](CVuzEruridHostHandler* x) { x->OnConnected(this); });
      WakeAll();
      if (guestLeft.load()) {
        // The guest left while its login was answered: the session it opened ends at once, or the next
        // guest would be ignored for ever.
        int connected = kGuestConnected;
        if (state.compare_exchange_strong(connected, kRegistered)) {
          SetPeerInfo({});
          if (guestReported.exchange(false)) Call(h, [this](CVuzEruridHostHandler* x) { x->OnDisconnected(this); });
        }
      }
      return;
    }
    if (accepted) {
      // Accepted as the connection broke or the client stops: the session it opened ends with it.
      guestReported = true;
      Call(h, [this](CVuzEruridHostHandler* x) { x->OnConnected(this); });
    }
    SetPeerInfo({});
    if (disconnected.load() || stopFlag.load()) {
      leave = true;
      return;
    }
    int logging = kGuestLoggingIn;
    state.compare_exchange_strong(logging, kRegistered);
    if (!guestLeft.load() && WriteLine("banguest,0\n")) NoteBan(s, false);
    return;
  }
  try {
    h->OnBusy(s, disconnected, guestLeft, this);
  } catch (...) {}
  if (disconnected.load()) {
    leave = true;
    return;
  }
  if (!guestLeft.load() && WriteLine("banguest,0\n")) NoteBan(s, false);
}

void CRelayClient::SendLoop(std::uint64_t serial) {
  try {
    for (;;) {
      bool send = false;
      bool ping = false;
      {
        std::unique_lock<std::mutex> lock(wakeLock);
        for (;;) {
          if (RegistrationOver(serial)) break;
          send = state.load() == kGuestConnected && HasQueuedMessage();
          const auto idleUntil = Clock::time_point(Clock::duration(lastWrite.load())) + timing.keepAliveIdle;
          ping = !send && Clock::now() >= idleUntil;
          if (send || ping) break;
          wake.wait_until(lock, idleUntil);
        }
      }
      if (RegistrationOver(serial)) break;
      if (send) {
        const SocketHandle s = LockSocket();
        if (IsValidSocket(s)) {
          std::uint8_t type = 0;
          std::string text;
          if (PopMessage(type, text)) SendTo(s, type, text);  // a failed send is not retried
          UnlockSocket(s);
        }
      } else if (ping && !WriteLine("ping,0\n")) {
        lastWrite = Now();  // the connection is failing; its receive thread ends the registration
      }
      if (!PauseWithin(serial, std::chrono::milliseconds(kSendPaceMs))) break;
    }
  } catch (...) {}
  if (registrationSerial.load() == serial) ClearMessageQueue();
}

void CRelayClient::FileLoop(std::uint64_t serial) {
  for (;;) {
    FileRequest request;
    {
      std::unique_lock<std::mutex> lock(wakeLock);
      wake.wait(lock, [&] { return RegistrationOver(serial) || PopFileRequest(request); });
    }
    if (RegistrationOver(serial)) {
      request.DeleteIfFlagged();
      break;
    }
    try {
      ServeFile(request, serial);
    } catch (...) {}
    if (!PauseWithin(serial, std::chrono::milliseconds(kSendPaceMs))) break;
  }
  if (registrationSerial.load() == serial) ClearFileQueue();
}

void CRelayClient::ServeFile(const FileRequest& request, std::uint64_t serial) {
  StreamFileRequest(
      request,
      [this](const FileRequest& r) {
        const SocketHandle s = LockSocket();
        if (!IsValidSocket(s)) return false;
        const bool replied = SendTo(s, r.type, r.replyText);
        UnlockSocket(s);
        return replied;
      },
      [this](const std::string& text, const char* bytes, std::size_t n) {
        const SocketHandle s = LockSocket();
        if (!IsValidSocket(s)) return false;
        // The header line counts the frame and the raw bytes after it; all leave under one lock.
        const std::string line = RelayHeader(text.size() + n + kFrameHeaderSize);
        unsigned char header[kFrameHeaderSize];
        EncodeFrameHeader(static_cast<std::uint32_t>(text.size()), MSG_TYPE_JSON, header);
        const ConstBuffer parts[4] = {
            {line.data(), line.size()}, {header, sizeof header}, {text.data(), text.size()}, {bytes, n}};
        const bool sent = WriteLocked(s, parts, 4);
        UnlockSocket(s);
        return sent;
      },
      [this, serial] { return PauseWithin(serial, std::chrono::milliseconds(kChunkPaceMs)); });
}

// ---- writing -------------------------------------------------------------------------------------------

bool CRelayClient::WriteLocked(SocketHandle s, const ConstBuffer* parts, int count) {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += parts[i].size;
  ScopedDeadline limit(deadlines, s, WriteDeadline(total));
  bool lost = false;
  int error = 0;
  const bool ok = SendAllGather(s, parts, count, lost, error) == static_cast<long>(total) && !limit.Expired();
  if (ok) lastWrite = Now();
  return ok;
}

bool CRelayClient::WriteLine(const std::string& line) {
  const std::lock_guard<std::recursive_mutex> lock(socketLock);
  const SocketHandle s = relaySocket.load();
  if (!IsValidSocket(s)) return false;
  const ConstBuffer part{line.data(), line.size()};
  return WriteLocked(s, &part, 1);
}

SocketHandle CRelayClient::LockSocket() {
  if (state.load() != kGuestConnected) return kInvalidSocket;
  socketLock.lock();
  const SocketHandle s = relaySocket.load();
  if (!IsValidSocket(s) || state.load() != kGuestConnected) {
    socketLock.unlock();
    return kInvalidSocket;
  }
  return s;
}

void CRelayClient::UnlockSocket(SocketHandle socket) {
  if (IsValidSocket(socket)) socketLock.unlock();
}

bool CRelayClient::SendTo(SocketHandle socket, std::uint8_t type, const std::string& text) {
  if (text.empty() || text.size() > MAX_FRAME_PAYLOAD) return false;
  const std::lock_guard<std::recursive_mutex> lock(socketLock);
  const SocketHandle s = relaySocket.load();
  if (!IsValidSocket(s) || s != socket) return false;
  const std::string line = RelayHeader(text.size() + kFrameHeaderSize);
  unsigned char header[kFrameHeaderSize];
  EncodeFrameHeader(static_cast<std::uint32_t>(text.size()), type, header);
  const ConstBuffer parts[3] = {{line.data(), line.size()}, {header, sizeof header}, {text.data(), text.size()}};
  return WriteLocked(s, parts, 3);
}

bool CRelayClient::ReceiveRaw(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                              std::uint8_t& type, std::string& payload, int timeoutMs) {
  payload.clear();
  const SocketHandle s = relaySocket.load();
  if (!IsValidSocket(s) || s != socket) {
    disconnected = true;
    return false;
  }
  // The time-out bounds the wait for the whole message, not each byte of it.
  const Clock::time_point deadline =
      timeoutMs > 0 ? Clock::now() + std::chrono::milliseconds(timeoutMs) : Clock::time_point::max();
  for (;;) {
    std::string line;
    const LineResult got = ReadLine(s, reader, deadline, line);
    if (got == LineResult::Closed || got == LineResult::Overlong) {
      disconnected = true;  // the registration ends
      return false;
    }
    if (got != LineResult::Line) return false;
    const std::vector<std::string> fields = SplitRelayLine(line);
    if (fields.empty()) continue;
    if (fields[0] == "disconnectguest") {
      guestLeft = true;
      closing = false;
      return false;
    }
    if (fields[0] == "relay") {
      // Only the login dialogue reads here: a guest that is not logged in sends small frames only.
      if (ReadFrame(s, reader, type, payload, kMaxLoginFrame)) return true;
      disconnected = true;  // the stream is out of step: the registration ends
      return false;
    }
  }
}

void CRelayClient::DrainUntilClosed(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                                    int timeoutMs) {
  // The refused guest's own frames may still come: they are taken off the stream until the relay says the
  // guest left, or the time is up.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  const SocketHandle s = relaySocket.load();
  if (!IsValidSocket(s) || s != socket) return;
  while (!guestLeft.load() && !disconnected.load()) {
    std::string line;
    const LineResult got = ReadLine(s, reader, deadline, line);
    if (got == LineResult::Closed || got == LineResult::Overlong) {
      disconnected = true;
      return;
    }
    if (got == LineResult::TimedOut) return;
    if (got != LineResult::Line) continue;
    const std::vector<std::string> fields = SplitRelayLine(line);
    if (fields.empty()) continue;
    if (fields[0] == "disconnectguest") {
      guestLeft = true;
    } else if (fields[0] == "relay") {
      std::uint8_t type = 0;
      std::string payload;
      if (!ReadFrame(s, reader, type, payload, kMaxLoginFrame)) disconnected = true;
    }
  }
}

bool CRelayClient::QueueFile(std::uint8_t type, const std::string& replyText, const std::string& path,
                             const std::string& binid, bool deleteAfter, const std::string& targetApp) {
  if (!IsValidSocket(relaySocket.load())) return false;
  return QueueFileRequest(type, replyText, path, binid, deleteAfter, targetApp);
}

void CRelayClient::SendFinalMessage(std::uint8_t type, const std::string& text) {
  {
    const std::lock_guard<std::mutex> lock(connectionLock);
    if (state.load() != kGuestConnected || !IsValidSocket(relaySocket.load())) return;
    ReplaceQueueWithFinal(type, text);
  }
  WakeAll();
}

void CRelayClient::Disconnect() {
  if (state.load() != kGuestConnected) return;
  // The relay drops the guest and says "disconnectguest"; the session ends then, or with the registration
  // when the relay does not. The deadline is armed under the socket lock, under which the socket is also
  // closed: it never outlives the socket it watches.
  const std::lock_guard<std::recursive_mutex> lock(socketLock);
  const SocketHandle s = relaySocket.load();
  if (!IsValidSocket(s)) return;
  const std::string line = "banguest,0\n";
  const ConstBuffer part{line.data(), line.size()};
  if (WriteLocked(s, &part, 1)) NoteBan(s, true);
}

void CRelayClient::NoteBan(SocketHandle s, bool sessionHeld) {
  const Clock::time_point now = Clock::now();
  bannedAt = now.time_since_epoch().count();
  if (sessionHeld && IsValidSocket(s)) {
    // Cutting the socket off ends the registration, and with it the session.
    const std::uint64_t token = deadlines.Arm(s, now + timing.banGrace);
    const std::uint64_t previous = banDeadline.exchange(token);
    if (previous != 0) deadlines.Disarm(previous);
  }
}

void CRelayClient::ClearBan() {
  bannedAt = 0;
  const std::uint64_t token = banDeadline.exchange(0);
  if (token != 0) deadlines.Disarm(token);
}

bool CRelayClient::BanOverdue() const {
  const Clock::rep since = bannedAt.load();
  return since != 0 && Clock::now() - Clock::time_point(Clock::duration(since)) >= timing.banGrace;
}

void CRelayClient::CloseRelayConnection() {
  {
    const std::lock_guard<std::mutex> lock(connectionLock);
    // Shut down only: the receive thread, which may be reading it right now, closes the handle. A
    // registration under way ends too (a socket it publishes now is already shut down).
    sock::Interrupt(connecting.load());
    sock::Interrupt(relaySocket.exchange(kInvalidSocket));
    const std::lock_guard<std::mutex> a(addressLock);
    relayAddress.clear();
    relayPort = 0;
  }
  SetPeerInfo({});
  WakeAll();
}

void CRelayClient::RetryNow() {
  retryNow = true;
  // Only a registration without a guest is renewed; a guest that connects meanwhile loses its login and
  // simply tries again.
  if (state.load() == kRegistered) CloseRelayConnection();
  WakeAll();
}

void CRelayClient::Stop() {
  CVuzEruridHostHandler* attached = handler.exchange(nullptr);
  stopFlag = true;
  {
    const std::lock_guard<std::mutex> lock(connectionLock);
    sock::Interrupt(connecting.load());
    sock::Interrupt(relaySocket.exchange(kInvalidSocket));
  }
  WakeAll();
  workers.WaitIdle();
  deadlines.Stop();
  handler = attached;
  if (attached != nullptr) {
    if (guestReported.exchange(false)) Call(attached, [this](CVuzEruridHostHandler* x) { x->OnDisconnected(this); });
    if (hostStartedReported.exchange(false)) {
      Call(attached, [this](CVuzEruridHostHandler* x) { x->OnHostStopped(this); });
    }
  }
  state = kOffline;
  {
    const std::lock_guard<std::mutex> a(addressLock);
    relayAddress.clear();
    relayPort = 0;
  }
  ClearMessageQueue();
  ClearFileQueue();
}

}  // namespace VuzErurid::Controller
