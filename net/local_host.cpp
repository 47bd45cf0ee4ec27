#include "net/local_host.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "base/file_io.h"
#include "base/test_switches.h"
#include "net/frame.h"
#include "net/port_probe.h"
#include "net/remote_packet.h"

namespace VuzErurid::Controller {
namespace {

using Clock = CLocalHost::Clock;

std::uint16_t EffectivePort(std::uint16_t port) {
  return (port <= 1024 || port >= 40000) ? CLocalHost::kDefaultPort : port;
}

void Wake(SocketHandle s) { sock::Interrupt(s); }

Clock::time_point WriteDeadline(std::size_t bytes) {
  return Clock::now() + std::chrono::milliseconds(CLocalHost::kWriteDeadlineMs) + std::chrono::seconds(bytes >> 20);
}

SocketHandle RealAccept(SocketHandle listener, int& error) {
  const SocketHandle s = sock::Accept(listener);
  error = IsValidSocket(s) ? 0 : sock::LastError();
  return s;
}

// Set on the accept thread while it refuses a connection itself: the refusal then waits for nothing.
thread_local bool refuseWithoutWaiting = false;

void SetPhoneKeepAlive(SocketHandle s) {
  static const int idle = [] {
    const auto ms = TestDuration("DUV_TEST_LAN_KEEPALIVE_MS", std::chrono::seconds(CLocalHost::kKeepAliveIdleSeconds));
    return static_cast<int>(std::max<long long>((ms.count() + 999) / 1000, 1));
  }();
  sock::SetKeepAlive(s, idle, std::max(idle / 10, 1));
}

void RemoveSocket(std::vector<SocketHandle>& sockets, SocketHandle s) {
  const auto it = std::find(sockets.begin(), sockets.end(), s);
  if (it != sockets.end()) sockets.erase(it);
}

// The host whose receive thread this is: its messages may leave from this thread (QueueMessage).
thread_local const CLocalHost* receivingFor = nullptr;
struct ReceiveThreadMark {
  explicit ReceiveThreadMark(const CLocalHost* host) { receivingFor = host; }
  ~ReceiveThreadMark() { receivingFor = nullptr; }
  ReceiveThreadMark(const ReceiveThreadMark&) = delete;
  ReceiveThreadMark& operator=(const ReceiveThreadMark&) = delete;
};

}  // namespace

CLocalHost::CLocalHost(CVuzEruridHostHandler* h) : handler(h), acceptFunction(RealAccept) {}

CLocalHost::~CLocalHost() { Stop(); }

int CLocalHost::Start(std::uint16_t requested) {
  sock::Startup();
  if (IsValidSocket(listenSocket.load())) return 0;
  const std::uint16_t chosen = FindFreePort(EffectivePort(requested));
  if (!ScopedSocket(sock::CreateTcp()).IsValid()) return sock::LastError();

  // The listen socket is made here, so that Stop always knows about it; a failed bind or listen makes the
  // first accept fail and the accept thread end at once.
  const SocketHandle listener = sock::CreateTcp();
  if (!IsValidSocket(listener)) return sock::LastError();
  sock::SetExclusiveAddrUse(listener);
  sock::Bind(listener, sock::kAnyAddress, chosen);
  sock::Listen(listener, kListenBacklog);
  port = chosen;
  stopping = false;
  stopReported = false;
  listenSocket = listener;
  workers.Spawn([this, listener] { AcceptLoop(listener); });
  return 0;
}

void CLocalHost::AcceptLoop(SocketHandle listener) {
  try {
    if (CVuzEruridHostHandler* h = handler.load()) h->OnHostStarted(this);
  } catch (...) {}
  for (;;) {
    int error = 0;
    SocketHandle s = kInvalidSocket;
    try {
      s = acceptFunction(listener, error);
    } catch (...) {
      error = -1;
    }
    if (!IsValidSocket(s)) {
      // Only a stop or a listener that is gone ends listening; running out of handles or a connection
      // reset while it was queued passes, so the next phone can still come in.
      if (stopping.load() || listenSocket.load() != listener || sock::IsListenerGone(error)) break;
      std::unique_lock<std::mutex> lock(wakeLock);
      wake.wait_for(lock, std::chrono::milliseconds(kAcceptRetryMs), [&] { return stopping.load(); });
      continue;
    }
    if (stopping.load()) {
      CloseSocketHard(s);
      break;
    }
    try {
      sock::SetNoDelay(s);
      SetPhoneKeepAlive(s);
      CVuzEruridHostHandler* h = handler.load();
      const bool idle = h != nullptr && h->IsIdle();
      if (idle || (h != nullptr && h->MayGiveWay())) {
        Admit(s, !idle);
      } else if (refusing.fetch_add(1) < kMaxWaitingRefusals) {
        // The refused phone's up to 3 s of closing are waited for elsewhere: the next phone is accepted now.
        workers.Spawn([this, s] {
          Refuse(s, true);
          --refusing;
        });
      } else {
        --refusing;
        Refuse(s, false);
      }
    } catch (...) {
      CloseSocketHard(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stop owns the listen socket once it has begun; otherwise the listener broke and is closed here.
  SocketHandle expected = listener;
  if (listenSocket.compare_exchange_strong(expected, kInvalidSocket)) {
    sock::Close(listener);
    CVuzEruridHostHandler* h = handler.load();
    try {
      if (h != nullptr && !stopReported.exchange(true)) h->OnHostStopped(this);
    } catch (...) {}
  }
}

void CLocalHost::Refuse(SocketHandle s, bool wait) {
  std::atomic<bool> disconnected{false};
  std::atomic<bool> guestLeft{false};
  CVuzEruridHostHandler* h = handler.load();
  if (h != nullptr) {
    refuseWithoutWaiting = !wait;
    try {
      h->OnBusy(s, disconnected, guestLeft, this);
    } catch (...) {}
    refuseWithoutWaiting = false;
  }
  if (disconnected.load() || !wait) {
    sock::Close(s);  // without waiting, an orderly close gives the refusal its best chance to be read
  } else {
    CloseSocketHard(s);
  }
}

void CLocalHost::Admit(SocketHandle s, bool busy) {
  const Clock::time_point deadline =
      Clock::now() + (busy ? std::chrono::milliseconds(kBusyFirstMessageMs)
                           : TestDuration("DUV_TEST_FIRST_MESSAGE_MS", std::chrono::milliseconds(kFirstMessageMs)));
  std::uint64_t id = 0;
  {
    const std::lock_guard<std::mutex> lock(pendingLock);
    if (pending.size() >= static_cast<std::size_t>(kMaxPendingFirstMessages)) {
      Wake(pending.front().socket);  // its read fails; its thread closes it
      pending.pop_front();
    }
    id = ++nextPendingId;
    pending.push_back({id, s});
  }
  workers.Spawn([this, s, id, deadline, busy] { AwaitFirstMessage(s, id, deadline, busy); });
}

bool CLocalHost::ReadFirstMessage(SocketHandle s, Clock::time_point deadline, bool busy, std::uint8_t& type,
                                  std::string& text, bool& disconnected) {
  // One deadline for everything up to the whole first frame, however slowly its bytes come. While the PC
  // is busy, a connection that stays silent is refused: its socket must still be open at the deadline.
  ScopedDeadline limit(deadlines, s, deadline + std::chrono::milliseconds(busy ? kBusyFirstMessageMs : 0));
  auto leftMs = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 1));
  };
  // Look at the announced length before the frame is read, so that nothing large is allocated for it.
  unsigned char header[kFrameHeaderSize];
  for (;;) {
    if (Clock::now() >= deadline || stopping.load()) return false;
    const int ready = sock::WaitReadable(s, leftMs());
    if (ready <= 0) return false;
    const long n = sock::Peek(s, header, sizeof header);
    if (n == 0) {
      disconnected = true;
      return false;
    }
    if (n < 0) {
      const SockError e = sock::Classify(sock::LastError());
      if (e == SockError::WouldBlock) continue;
      disconnected = e == SockError::ConnAborted || e == SockError::ConnReset;
      return false;
    }
    if (n == static_cast<long>(sizeof header)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // part of a header: wait for the rest
  }
  const std::uint32_t length = DecodeFrameLength(header);
  if (length > kMaxFirstMessage) return false;
  std::string payload;
  const bool ok = RecvFrame(s, disconnected, type, payload, leftMs());
  if (limit.Expired()) {
    disconnected = true;
    return false;
  }
  if (!ok) return false;
  text.assign(payload.c_str());
  return true;
}

void CLocalHost::AwaitFirstMessage(SocketHandle s, std::uint64_t id, Clock::time_point deadline, bool busy) {
  std::uint8_t type = 0;
  std::string text;
  bool disconnected = false;
  bool ok = false;
  try {
    ok = ReadFirstMessage(s, deadline, busy, type, text, disconnected);
  } catch (...) {
    ok = false;
  }
  {
    const std::lock_guard<std::mutex> lock(pendingLock);
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->id == id) {
        pending.erase(it);
        break;
      }
    }
  }
  CVuzEruridHostHandler* h = handler.load();
  if (busy && !ok && !disconnected && h != nullptr && !stopping.load()) {
    // No login in time while the PC is busy: refused as it would have been at once, and closed without
    // waiting.
    ++refusing;
    Refuse(s, false);
    --refusing;
    return;
  }
  // Nothing that could be a login: no reply, as for any first message that does not parse.
  if (!ok || text.empty() || h == nullptr || stopping.load()) {
    if (disconnected) {
      sock::Close(s);
    } else {
      CloseSocketHard(s);
    }
    return;
  }
  bool idle = false;
  bool givesWay = false;
  try {
    idle = h->IsIdle();
    givesWay = !idle && h->MayGiveWay();
  } catch (...) {}
  if (idle) {
    LoginThread(s, text, type);
  } else if (givesWay) {
    // The login decides: it takes the PC from what holds it, or refuses like a busy PC (and then waits
    // for the phone to close only while few refusals wait).
    const bool wait = refusing.fetch_add(1) < kMaxWaitingRefusals;
    refuseWithoutWaiting = !wait;
    LoginThread(s, text, type);
    refuseWithoutWaiting = false;
    --refusing;
  } else {
    // Another phone came first: refused as any connection while the PC is busy.
    const bool wait = refusing.fetch_add(1) < kMaxWaitingRefusals;
    Refuse(s, wait);
    --refusing;
  }
}

void CLocalHost::LoginThread(SocketHandle s, const std::string& first, std::uint8_t type) {
  std::atomic<bool> disconnected{false};
  std::atomic<bool> guestLeft{false};
  bool accepted = false;
  {
    const std::lock_guard<std::mutex> lock(loginSocketLock);
    loginSockets.push_back(s);
  }
  if (stopping.load()) Wake(s);
  if (CVuzEruridHostHandler* h = handler.load()) {
    try {
      accepted = h->OnLogin(s, disconnected, guestLeft, this, first.c_str(), type);
    } catch (...) {
      accepted = false;
    }
  }
  if (accepted && !stopping.load()) {
    // The previous phone's threads must be gone before this phone's start, or they could take its
    // messages. They are: the old receive thread interrupted its socket, so no writer stays blocked.
    sessionWorkers.WaitIdle();
    ResetQueues();
    const std::uint64_t serial = sessionSerial.fetch_add(1) + 1;
    disconnectReported = false;
    {
      const std::lock_guard<std::mutex> login(loginSocketLock);
      const std::lock_guard<std::mutex> socket(connectionLock);
      connection = s;
      RemoveSocket(loginSockets, s);
    }
    // A stop that began meanwhile may have missed the socket: look again now that it is published.
    if (stopping.load()) Wake(s);
    for (int i = 0; i < 3; ++i) sessionWorkers.Enter();
    workers.Spawn([this, s, serial] {
      ReceiveLoop(s, serial);
      sessionWorkers.Leave();
    });
    workers.Spawn([this, serial] {
      SendLoop(serial);
      sessionWorkers.Leave();
    });
    workers.Spawn([this, serial] {
      FileLoop(serial);
      sessionWorkers.Leave();
    });
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(loginSocketLock);
    RemoveSocket(loginSockets, s);
  }
  if (disconnected.load()) {
    sock::Close(s);
  } else {
    CloseSocketHard(s);
  }
}

void CLocalHost::ReceiveLoop(SocketHandle s, std::uint64_t serial) {
  const ReceiveThreadMark mark(this);
  try {
    if (CVuzEruridHostHandler* h = handler.load()) h->OnConnected(this);
  } catch (...) {}
  for (;;) {
    bool disconnected = false;
    std::uint8_t type = 0;
    std::string payload;
    try {
      if (!RecvFrame(s, disconnected, type, payload, -1)) break;
    } catch (...) {
      break;  // the connection cannot be read any further
    }
    try {
      CVuzEruridHostHandler* h = handler.load();
      if (h != nullptr) h->OnReceive(type, payload.c_str(), this);
    } catch (...) {
      // one bad message is dropped; the session goes on
    }
  }
  {
    // Wake a writer blocked on this socket before waiting for the socket lock it holds.
    const std::lock_guard<std::mutex> lock(connectionLock);
    Wake(s);
    SocketHandle expected = s;
    connection.compare_exchange_strong(expected, kInvalidSocket);
  }
  // The peer information belongs to this session: cleared before the end is reported, since the next
  // login may begin as soon as it is.
  if (sessionSerial.load() == serial) {
    SetPeerInfo({});
    closing = false;
  }
  CVuzEruridHostHandler* h = handler.load();
  try {
    if (h != nullptr && !disconnectReported.exchange(true)) h->OnDisconnected(this);
  } catch (...) {}
  {
    // No writer is inside a frame on this socket any more, and none can start: it is no longer published.
    const std::lock_guard<std::mutex> writers(socketLock);
    sock::Close(s);
  }
  WakeWorkers();
}

bool CLocalHost::SessionOver(std::uint64_t serial) const {
  return stopping.load() || sessionSerial.load() != serial || !IsValidSocket(connection.load());
}

bool CLocalHost::PauseWithin(std::uint64_t serial, int ms) {
  std::unique_lock<std::mutex> lock(wakeLock);
  return !wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return SessionOver(serial); });
}

void CLocalHost::WakeWorkers() {
  const std::lock_guard<std::mutex> lock(wakeLock);
  wake.notify_all();
  sendWake.notify_all();
}

// A message wakes only the send thread, a file only the file thread: no thread is woken for nothing.
void CLocalHost::OnMessageQueued() {
  const std::lock_guard<std::mutex> lock(wakeLock);
  sendWake.notify_one();
}

void CLocalHost::OnFileQueued() {
  const std::lock_guard<std::mutex> lock(wakeLock);
  wake.notify_all();
}

void CLocalHost::SendLoop(std::uint64_t serial) {
  try {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(wakeLock);
        sendWake.wait(lock, [&] { return SessionOver(serial) || HasQueuedMessage(); });
      }
      if (SessionOver(serial)) break;
      int pause = kSendPaceMs;  // without a connection: look again after a pause
      const SocketHandle s = LockSocket();
      if (IsValidSocket(s)) {
        // The pace counts every message, those the receive thread sent itself too.
        if (Clock::now() >= nextPacedSend) {
          std::uint8_t type = 0;
          std::string text;
          if (PopMessage(type, text)) {
            SetWriteDeadline(s, text.size());
            SendFrame(s, type, text);  // a failed send is not retried
            nextPacedSend = Clock::now() + std::chrono::milliseconds(kSendPaceMs);
          }
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextPacedSend - Clock::now()).count();
        pause = static_cast<int>(std::max<decltype(wait)>(wait, 0));
        UnlockSocket(s);
      }
      if (!PauseWithin(serial, pause)) break;
    }
  } catch (...) {}
  if (sessionSerial.load() == serial) ClearMessageQueue();
}

bool CLocalHost::QueueMessage(std::uint8_t type, const std::string& text) {
  if (receivingFor == this && (type == 1 || type == 2) && !text.empty() && SendFromReceiver(type, text)) return true;
  return CVuzEruridHost::QueueMessage(type, text);
}

bool CLocalHost::SendFromReceiver(std::uint8_t type, const std::string& text) {
  // A writer holding the lock means a message or chunk is on its way: this one queues behind it.
  if (!socketLock.try_lock()) return false;
  const SocketHandle s = connection.load();
  // Under the socket lock the send thread cannot be between taking a message and writing it.
  const bool now = IsValidSocket(s) && !IsClosing() && Clock::now() >= nextPacedSend && !HasQueuedMessage();
  if (now) {
    writeToken = deadlines.Arm(s, WriteDeadline(text.size()));
    SendFrame(s, type, text);  // a failed send is not retried, as from the send thread
    deadlines.Disarm(writeToken);
    writeToken = 0;
    nextPacedSend = Clock::now() + std::chrono::milliseconds(kSendPaceMs);
  }
  socketLock.unlock();
  return now;
}

void CLocalHost::FileLoop(std::uint64_t session) {
  for (;;) {
    FileRequest request;
    {
      std::unique_lock<std::mutex> lock(wakeLock);
      wake.wait(lock, [&] { return SessionOver(session) || PopFileRequest(request); });
    }
    if (SessionOver(session)) {
      request.DeleteIfFlagged();  // taken just as the session ended
      break;
    }
    ServeFile(request, session);
    if (!PauseWithin(session, kSendPaceMs)) break;
  }
  if (sessionSerial.load() == session) ClearFileQueue();
}

void CLocalHost::ServeFile(const FileRequest& request, std::uint64_t session) {
  StreamFileRequest(
      request,
      [this](const FileRequest& r) {
        const SocketHandle s = LockSocket();
        if (!IsValidSocket(s)) return false;
        const bool replied = SendFrame(s, r.type, r.replyText);
        UnlockSocket(s);
        return replied;
      },
      [this](const std::string& text, const char* bytes, std::size_t n) {
        const SocketHandle s = LockSocket();
        if (!IsValidSocket(s)) return false;
        // The announcement and its raw bytes leave under one lock, so no other frame comes between them.
        unsigned char header[kFrameHeaderSize];
        EncodeFrameHeader(static_cast<std::uint32_t>(text.size()), MSG_TYPE_JSON, header);
        const ConstBuffer parts[3] = {{header, sizeof header}, {text.data(), text.size()}, {bytes, n}};
        bool disconnected = false;
        int lastError = 0;
        const long sent = SendAllGather(s, parts, 3, disconnected, lastError);
        UnlockSocket(s);
        return sent >= 0;
      },
      [this, session] { return PauseWithin(session, kChunkPaceMs); });
}

SocketHandle CLocalHost::LockSocket() {
  socketLock.lock();
  const SocketHandle s = connection.load();
  if (!IsValidSocket(s)) {
    socketLock.unlock();
    return kInvalidSocket;
  }
  // Whoever holds the lock writes one frame (or one file chunk) and must be done in time.
  writeToken = deadlines.Arm(s, WriteDeadline(kChunkSize));
  return s;
}

void CLocalHost::SetWriteDeadline(SocketHandle socket, std::size_t bytes) {
  deadlines.Disarm(writeToken);
  writeToken = deadlines.Arm(socket, WriteDeadline(bytes));
}

void CLocalHost::UnlockSocket(SocketHandle socket) {
  if (!IsValidSocket(socket)) return;
  deadlines.Disarm(writeToken);
  writeToken = 0;
  socketLock.unlock();
}

bool CLocalHost::ReceiveRaw(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>&,
                            std::uint8_t& type, std::string& payload, int timeoutMs) {
  bool lost = false;
  bool refused = false;
  bool ok = false;
  if (timeoutMs > 0) {
    // One deadline for the whole frame: bytes trickling in do not extend it.
    ScopedDeadline limit(deadlines, socket,
                         Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, kBegunFrameMs)));
    ok = RecvFrameUpTo(socket, kMaxLoginFrame, lost, refused, type, payload, timeoutMs);
    if (limit.Expired()) {
      ok = false;
      lost = true;
    }
  } else {
    ok = RecvFrameUpTo(socket, kMaxLoginFrame, lost, refused, type, payload, timeoutMs);
  }
  // A refused length leaves the stream out of step: nothing more can be read from this phone.
  if (lost || refused) disconnected = true;
  return ok;
}

bool CLocalHost::SendTo(SocketHandle socket, std::uint8_t type, const std::string& text) {
  ScopedDeadline limit(deadlines, socket, WriteDeadline(text.size()));
  return SendFrame(socket, type, text) && !limit.Expired();
}

void CLocalHost::DrainUntilClosed(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>&, int) {
  if (refuseWithoutWaiting) return;
  // The refused phone gets about three seconds to read the refusal and close first.
  sock::SetNonBlocking(socket, true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
  char sink[256];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || stopping.load()) break;
    const int w = sock::WaitReadable(socket, static_cast<int>(std::min<long long>(left, 200)));
    if (w < 0) break;
    if (w == 0) continue;
    const long n = sock::Recv(socket, sink, sizeof sink);
    if (n == 0) {
      disconnected = true;
      break;
    }
    if (n < 0) {
      const SockError e = sock::Classify(sock::LastError());
      if (e == SockError::ConnAborted || e == SockError::ConnReset) {
        disconnected = true;
        break;
      }
      if (e != SockError::WouldBlock) break;
    }
  }
  sock::SetNonBlocking(socket, false);
}

bool CLocalHost::QueueFile(std::uint8_t type, const std::string& replyText, const std::string& path,
                           const std::string& binid, bool deleteAfter, const std::string& targetApp) {
  // Refused here, the file stays the caller's; once taken, the host deletes a flagged file on every way out.
  if (!IsConnected()) return false;
  return QueueFileRequest(type, replyText, path, binid, deleteAfter, targetApp);
}

void CLocalHost::SendFinalMessage(std::uint8_t type, const std::string& text) {
  {
    // Not the socket lock: a writer stuck on a phone that stopped reading may hold it for seconds.
    const std::lock_guard<std::mutex> lock(connectionLock);
    if (!IsValidSocket(connection.load())) return;
    ReplaceQueueWithFinal(type, text);
  }
  WakeWorkers();
}

void CLocalHost::Disconnect() {
  {
    // Not under the socket lock: a writer blocked on a phone that stopped reading holds it, and this is
    // what wakes that writer (its send fails).
    const std::lock_guard<std::mutex> lock(connectionLock);
    const SocketHandle s = connection.load();
    if (!IsValidSocket(s)) return;
    // The receive thread owns the handle and closes it; this wakes its blocking read.
    sock::Interrupt(s);
    connection = kInvalidSocket;
    SetPeerInfo({});
    closing = false;
  }
  WakeWorkers();
}

void CLocalHost::Stop() {
  CVuzEruridHostHandler* attached = handler.exchange(nullptr);
  stopping = true;
  const SocketHandle listener = listenSocket.exchange(kInvalidSocket);
  const bool wasListening = IsValidSocket(listener);
  if (wasListening) {
    // A blocking accept wakes up for a connection on every platform (closing or shutting the listener
    // down from another thread does not wake it everywhere); it then sees the stop flag.
    Wake(listener);
    // The handshake is waited for a moment only: a flood may have filled the listen backlog.
    const ScopedSocket knock(sock::CreateTcp());
    sock::SetNonBlocking(knock.Get(), true);
    sock::Connect(knock.Get(), sock::kLoopback, port.load());
    sock::WaitWritable(knock.Get(), 1000);
  }
  {
    const std::lock_guard<std::mutex> lock(loginSocketLock);
    for (const SocketHandle s : loginSockets) Wake(s);
  }
  {
    const std::lock_guard<std::mutex> lock(pendingLock);
    for (const Pending& p : pending) Wake(p.socket);
    pending.clear();
  }
  {
    // Under this lock the receive thread cannot close the connection socket meanwhile.
    const std::lock_guard<std::mutex> lock(connectionLock);
    Wake(connection.load());
  }
  WakeWorkers();
  workers.WaitIdle();
  deadlines.Stop();
  sock::Close(listener);
  handler = attached;
  if (attached != nullptr) {
    // A session that began and whose end nobody reported yet (its receive thread saw the handler gone).
    if (!disconnectReported.exchange(true)) attached->OnDisconnected(this);
    if (wasListening && !stopReported.exchange(true)) attached->OnHostStopped(this);
  }
  ClearMessageQueue();
  ClearFileQueue();
}

}  // namespace VuzErurid::Controller
