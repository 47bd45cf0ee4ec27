#include "net/local_host.h"

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "net/frame.h"
#include "net/port_probe.h"
#include "net/remote_packet.h"

namespace VuzErurid::Controller {
namespace {

std::uint16_t EffectivePort(std::uint16_t port) {
  return (port <= 1024 || port >= 40000) ? CLocalHost::kDefaultPort : port;
}

void Wake(SocketHandle s) { sock::Interrupt(s); }

}  // namespace

CLocalHost::CLocalHost(CVuzEruridHostHandler* handler) : handler_(handler) {}

CLocalHost::~CLocalHost() { Stop(); }

int CLocalHost::Start(std::uint16_t requested) {
  sock::Startup();
  if (IsValidSocket(listenSocket_.load())) return 0;
  const std::uint16_t port = FindFreePort(EffectivePort(requested));
  const SocketHandle probe = sock::CreateTcp();
  if (!IsValidSocket(probe)) return sock::LastError();
  sock::Close(probe);

  // The listen socket is made here, so that Stop always knows about it; a failed bind or listen makes the
  // first accept fail and the accept thread end at once.
  const SocketHandle listener = sock::CreateTcp();
  if (!IsValidSocket(listener)) return sock::LastError();
  sock::SetExclusiveAddrUse(listener);
  sock::Bind(listener, sock::kAnyAddress, port);
  sock::Listen(listener, 5);
  port_ = port;
  stopping_ = false;
  stopReported_ = false;
  listenSocket_ = listener;
  workers_.Spawn([this, listener] { AcceptLoop(listener); });
  return 0;
}

void CLocalHost::AcceptLoop(SocketHandle listener) {
  if (CVuzEruridHostHandler* h = handler_.load()) h->OnHostStarted(this);
  for (;;) {
    const SocketHandle s = sock::Accept(listener);
    if (!IsValidSocket(s)) break;
    if (stopping_.load()) {
      CloseSocketHard(s);
      break;
    }
    sock::SetNoDelay(s);
    CVuzEruridHostHandler* h = handler_.load();
    if (h != nullptr && h->IsIdle()) {
      {
        const std::lock_guard<std::mutex> lock(loginSocketLock_);
        loginSocket_ = s;
      }
      workers_.Spawn([this, s] { LoginThread(s); });
    } else {
      std::atomic<bool> disconnected{false};
      std::atomic<bool> guestLeft{false};
      if (h != nullptr) {
        try {
          h->OnBusy(s, disconnected, guestLeft, this);
        } catch (...) {
        }
      }
      if (disconnected.load()) {
        sock::Close(s);
      } else {
        CloseSocketHard(s);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stop owns the listen socket once it has begun; otherwise the listener broke and is closed here.
  SocketHandle expected = listener;
  if (listenSocket_.compare_exchange_strong(expected, kInvalidSocket)) {
    sock::Close(listener);
    CVuzEruridHostHandler* h = handler_.load();
    if (h != nullptr && !stopReported_.exchange(true)) h->OnHostStopped(this);
  }
}

void CLocalHost::LoginThread(SocketHandle s) {
  std::atomic<bool> disconnected{false};
  std::atomic<bool> guestLeft{false};
  bool accepted = false;
  if (CVuzEruridHostHandler* h = handler_.load()) {
    try {
      accepted = h->OnLogin(s, disconnected, guestLeft, this, nullptr, 0);
    } catch (...) {
      accepted = false;
    }
  }
  if (accepted && !stopping_.load()) {
    // The previous phone's threads must be gone before this phone's start, or they could take its messages.
    sessionWorkers_.WaitIdle();
    closing_ = true;
    ClearMessageQueue();
    ClearFileQueue();
    closing_ = false;
    const std::uint64_t session = session_.fetch_add(1) + 1;
    disconnectReported_ = false;
    {
      const std::lock_guard<std::mutex> login(loginSocketLock_);
      const std::lock_guard<std::mutex> socket(connectionLock_);
      connection_ = s;
      loginSocket_ = kInvalidSocket;
    }
    // A stop that began meanwhile may have missed the socket: look again now that it is published.
    if (stopping_.load()) Wake(s);
    for (int i = 0; i < 3; ++i) sessionWorkers_.Enter();
    workers_.Spawn([this, s, session] { ReceiveLoop(s, session); sessionWorkers_.Leave(); });
    workers_.Spawn([this, session] { SendLoop(session); sessionWorkers_.Leave(); });
    workers_.Spawn([this, session] { FileLoop(session); sessionWorkers_.Leave(); });
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(loginSocketLock_);
    loginSocket_ = kInvalidSocket;
  }
  if (disconnected.load()) {
    sock::Close(s);
  } else {
    CloseSocketHard(s);
  }
}

void CLocalHost::ReceiveLoop(SocketHandle s, std::uint64_t session) {
  if (CVuzEruridHostHandler* h = handler_.load()) h->OnConnected(this);
  try {
    for (;;) {
      bool disconnected = false;
      std::uint8_t type = 0;
      std::string payload;
      if (!RecvFrame(s, disconnected, type, payload, -1)) break;
      CVuzEruridHostHandler* h = handler_.load();
      if (h != nullptr) h->OnReceive(type, payload.c_str(), this);
    }
  } catch (...) {
    // a failing handler ends the session like a broken connection
  }
  CVuzEruridHostHandler* h = handler_.load();
  if (h != nullptr && !disconnectReported_.exchange(true)) h->OnDisconnected(this);
  {
    // No writer is inside a frame on this socket and no stop is waking it while it is closed.
    const std::lock_guard<std::mutex> writers(socketLock_);
    const std::lock_guard<std::mutex> lock(connectionLock_);
    SocketHandle expected = s;
    connection_.compare_exchange_strong(expected, kInvalidSocket);
    sock::Close(s);
  }
  if (session_.load() == session) {
    SetPeerInfo({});
    closing_ = false;
  }
  WakeWorkers();
}

bool CLocalHost::SessionOver(std::uint64_t session) const {
  return stopping_.load() || session_.load() != session || !IsValidSocket(connection_.load());
}

bool CLocalHost::PauseWithin(std::uint64_t session, int ms) {
  std::unique_lock<std::mutex> lock(wakeLock_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return SessionOver(session); });
}

void CLocalHost::WakeWorkers() {
  const std::lock_guard<std::mutex> lock(wakeLock_);
  wake_.notify_all();
  sendWake_.notify_all();
}

// A message wakes only the send thread, a file only the file thread: no thread is woken for nothing.
void CLocalHost::OnMessageQueued() {
  const std::lock_guard<std::mutex> lock(wakeLock_);
  sendWake_.notify_one();
}

void CLocalHost::OnFileQueued() {
  const std::lock_guard<std::mutex> lock(wakeLock_);
  wake_.notify_all();
}

void CLocalHost::SendLoop(std::uint64_t session) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(wakeLock_);
      sendWake_.wait(lock, [&] { return SessionOver(session) || HasQueuedMessage(); });
    }
    if (SessionOver(session)) break;
    const SocketHandle s = LockSocket();
    if (IsValidSocket(s)) {
      std::uint8_t type = 0;
      std::string text;
      if (PopMessage(type, text)) SendFrame(s, type, text);  // a failed send is not retried
      UnlockSocket(s);
    }
    if (!PauseWithin(session, kSendPaceMs)) break;
  }
  if (session_.load() == session) ClearMessageQueue();
}

void CLocalHost::FileLoop(std::uint64_t session) {
  for (;;) {
    FileRequest request;
    {
      std::unique_lock<std::mutex> lock(wakeLock_);
      wake_.wait(lock, [&] { return SessionOver(session) || PopFileRequest(request); });
    }
    if (SessionOver(session)) {
      request.DeleteIfFlagged();  // taken just as the session ended
      break;
    }
    ServeFile(request, session);
    if (!PauseWithin(session, kSendPaceMs)) break;
  }
  if (session_.load() == session) ClearFileQueue();
}

void CLocalHost::ServeFile(const FileRequest& request, std::uint64_t session) {
  std::FILE* file = std::fopen(request.path.c_str(), "rb");
  if (file == nullptr) return;  // nothing is sent for a file that cannot be opened
  // Closed, and deleted when flagged, on every way out of here.
  struct Finish {
    std::FILE* file;
    const FileRequest& request;
    ~Finish() {
      std::fclose(file);
      request.DeleteIfFlagged();
    }
  } finish{file, request};

  SocketHandle s = LockSocket();
  if (!IsValidSocket(s)) return;
  const bool replied = SendFrame(s, request.type, request.replyText);
  UnlockSocket(s);
  if (!replied) return;

  // Sizes and offsets are 64-bit; a file that grows meanwhile is sent only up to the announced size.
  std::int64_t total = 0;
  if (fseeko64(file, 0, SEEK_END) == 0) total = ftello64(file);
  fseeko64(file, 0, SEEK_SET);
  if (total < 0) total = 0;

  RemotePacket chunk;
  chunk.SetCmd("bin");
  chunk.SetValue("targetapp", request.targetApp);
  chunk.SetParam("binid", request.binid);
  chunk.SetParam("totalsize", std::to_string(total));

  std::string buffer(kChunkSize, '\0');
  std::int64_t offset = 0;
  while (offset < total) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kChunkSize, total - offset));
    const std::size_t n = std::fread(buffer.data(), 1, want, file);
    if (n == 0) break;  // the file shrank: the phone sees fewer bytes than announced
    s = LockSocket();
    if (!IsValidSocket(s)) break;
    chunk.SetParam("startpos", std::to_string(offset), true);
    offset += static_cast<std::int64_t>(n);
    chunk.SetParam("endpos", std::to_string(offset - 1), true);
    const std::string text = chunk.Serialize();
    // The announcement and its raw bytes leave under one lock, so no other frame comes between them.
    unsigned char header[kFrameHeaderSize];
    EncodeFrameHeader(static_cast<std::uint32_t>(text.size()), MSG_TYPE_JSON, header);
    const ConstBuffer parts[3] = {{header, sizeof header}, {text.data(), text.size()}, {buffer.data(), n}};
    bool disconnected = false;
    int lastError = 0;
    const long sent = SendAllGather(s, parts, 3, disconnected, lastError);
    UnlockSocket(s);
    if (sent < 0) break;
    if (!PauseWithin(session, kChunkPaceMs)) break;
  }
}

SocketHandle CLocalHost::LockSocket() {
  socketLock_.lock();
  const SocketHandle s = connection_.load();
  if (!IsValidSocket(s)) {
    socketLock_.unlock();
    return kInvalidSocket;
  }
  return s;
}

void CLocalHost::UnlockSocket(SocketHandle socket) {
  if (IsValidSocket(socket)) socketLock_.unlock();
}

bool CLocalHost::ReceiveRaw(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>&,
                            std::uint8_t& type, std::string& payload, int timeoutMs) {
  bool lost = false;
  const bool ok = RecvFrame(socket, lost, type, payload, timeoutMs);
  if (lost) disconnected = true;
  return ok;
}

bool CLocalHost::ReceiveText(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                             std::uint8_t& type, std::string& text, int timeoutMs) {
  std::string payload;
  if (!ReceiveRaw(socket, disconnected, guestLeft, type, payload, timeoutMs)) return false;
  text.assign(payload.c_str());
  return true;
}

bool CLocalHost::SendTo(SocketHandle socket, std::uint8_t type, const std::string& text) {
  return SendFrame(socket, type, text);
}

void CLocalHost::DrainUntilClosed(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>&, int) {
  // The refused phone gets about three seconds to read the refusal and close first.
  sock::SetNonBlocking(socket, true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
  char sink[256];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || stopping_.load()) break;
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

bool CLocalHost::QueueMessage(std::uint8_t type, const std::string& text) {
  if ((type != 1 && type != 2) || text.empty()) return false;
  PushMessage(type, text);  // silently dropped while a final message is pending
  return true;
}

bool CLocalHost::QueueFile(std::uint8_t type, const std::string& replyText, const std::string& path,
                           const std::string& binid, bool deleteAfter, const std::string& targetApp) {
  // Refused here, the file stays the caller's; once taken, the host deletes a flagged file on every way out.
  if (!IsConnected() || replyText.empty() || path.empty() || binid.empty() || targetApp.empty()) return false;
  FileRequest request;
  request.type = type;
  request.replyText = replyText;
  request.path = path;
  request.binid = binid;
  request.deleteAfter = deleteAfter;
  request.targetApp = targetApp;
  // Dropped while a final message is pending (as if sent), or refused when the queue is full.
  return PushFileRequest(std::move(request)) || IsClosing();
}

void CLocalHost::SendFinalMessage(std::uint8_t type, const std::string& text) {
  const SocketHandle s = LockSocket();
  if (!IsValidSocket(s)) return;
  closing_ = true;
  ClearMessageQueue();
  if ((type == 1 || type == 2) && !text.empty()) ForcePushMessage(type, text);
  UnlockSocket(s);
  WakeWorkers();
}

void CLocalHost::Disconnect() {
  {
    // Not under the socket lock: a writer blocked on a phone that stopped reading holds it, and this is
    // what wakes that writer (its send fails).
    const std::lock_guard<std::mutex> lock(connectionLock_);
    const SocketHandle s = connection_.load();
    if (!IsValidSocket(s)) return;
    // The receive thread owns the handle and closes it; this wakes its blocking read.
    sock::Interrupt(s);
    connection_ = kInvalidSocket;
    SetPeerInfo({});
    closing_ = false;
  }
  WakeWorkers();
}

void CLocalHost::Stop() {
  CVuzEruridHostHandler* handler = handler_.exchange(nullptr);
  stopping_ = true;
  const SocketHandle listener = listenSocket_.exchange(kInvalidSocket);
  const bool wasListening = IsValidSocket(listener);
  if (wasListening) {
    // A blocking accept wakes up for a connection on every platform (closing or shutting the listener
    // down from another thread does not wake it everywhere); it then sees the stop flag.
    Wake(listener);
    const SocketHandle knock = sock::CreateTcp();
    sock::Connect(knock, sock::kLoopback, port_.load());
    sock::Close(knock);
  }
  {
    const std::lock_guard<std::mutex> lock(loginSocketLock_);
    Wake(loginSocket_);
  }
  bool wasConnected = false;
  {
    // Under this lock the receive thread cannot close the connection socket meanwhile.
    const std::lock_guard<std::mutex> lock(connectionLock_);
    wasConnected = IsValidSocket(connection_.load());
    Wake(connection_.load());
  }
  WakeWorkers();
  workers_.WaitIdle();
  sock::Close(listener);
  handler_ = handler;
  if (handler != nullptr) {
    if (wasConnected && !disconnectReported_.exchange(true)) handler->OnDisconnected(this);
    if (wasListening && !stopReported_.exchange(true)) handler->OnHostStopped(this);
  }
  ClearMessageQueue();
  ClearFileQueue();
}

}  // namespace VuzErurid::Controller
