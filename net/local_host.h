#pragma once
// TCP server for phones on the local network: one phone at a time, a login thread per accepted connection,
// and receive, send and file threads while a phone is connected.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "net/deadline_watch.h"
#include "net/host.h"
#include "base/worker_count.h"

namespace VuzErurid::Controller {

class CLocalHost final : public CVuzEruridHost {
 public:
  using Clock = DeadlineWatch::Clock;
  static constexpr std::uint16_t kDefaultPort = 16000;
  static constexpr int kSendPaceMs = 10;   // at most one queued message per 10 ms
  static constexpr int kChunkPaceMs = 50;  // pause between file chunks
  static constexpr std::size_t kChunkSize = kFileChunkSize;
  // Every frame written to a phone must be out within this time, plus one second per MiB of frame; a
  // phone that stops reading loses its connection instead of holding a thread.
  static constexpr int kWriteDeadlineMs = 5000;
  // A frame read with a time-out (the login dialogue) must be complete within the time-out, and at least
  // within this time once it has begun: trickling bytes does not stretch it.
  static constexpr int kBegunFrameMs = 5000;
  // A new connection's first message (the login) must be complete within this time of its accept.
  static constexpr int kFirstMessageMs = 30000;
  // The first message is a login of a few hundred bytes; a connection announcing more than this before
  // it is logged in is dropped unread, so that waiting first messages cannot hold much memory.
  static constexpr std::uint32_t kMaxFirstMessage = kMaxLoginFrame;
  // While the PC is busy, a new connection's login must be in within this time (a phone sends it as soon
  // as it is connected); a connection that stays silent is refused then, as it would have been at once.
  static constexpr int kBusyFirstMessageMs = 1000;
  // TCP keep-alive on every phone connection: probes after this much silence, then every tenth of it; a
  // phone that vanished (battery, out of reach, asleep) is noticed after ten unanswered probes, about a
  // minute, even while nothing is written to it. A test run may shorten the silence
  // (DUV_TEST_LAN_KEEPALIVE_MS).
  static constexpr int kKeepAliveIdleSeconds = 30;
  // Connections whose first message is awaited at once. The login begins only once a connection's first
  // message is in, so silent or slow connections cannot keep a phone out; beyond this many, the
  // longest-waiting one is dropped for the newcomer.
  static constexpr int kMaxPendingFirstMessages = 8;
  // Refused phones waiting (up to 3 s each) for their chance to read the refusal and close; beyond this
  // many, a refused connection is closed right after the refusal.
  static constexpr int kMaxWaitingRefusals = 8;
  // Connections the system keeps waiting for accept. A burst beyond it has its handshakes dropped and
  // retried a second later, so a phone knocking during a flood would wait that second; 5 was too few.
  static constexpr int kListenBacklog = 64;
  // Pause before the next accept after one failed for want of resources (handles, buffers).
  static constexpr int kAcceptRetryMs = 100;

  // The accept call; tests replace it to inject failures. Returns the socket, or -1 with the error code.
  using AcceptFunction = std::function<SocketHandle(SocketHandle listener, int& error)>;

  explicit CLocalHost(CVuzEruridHostHandler* handler);
  ~CLocalHost();

  // Before Start.
  void SetAcceptFunction(AcceptFunction function) { acceptFunction = std::move(function); }

  // 0 on success (the accept thread runs), otherwise the socket error of creating a socket.
  int Start(std::uint16_t port);
  // Ends every thread; reports one OnDisconnected (if a phone was connected) and one OnHostStopped (if the
  // host was listening) from the calling thread.
  void Stop();
  std::uint16_t Port() const { return port.load(); }
  bool IsConnected() const { return IsValidSocket(connection.load()); }
  bool IsListening() const { return IsValidSocket(listenSocket.load()); }
  // Refusals waiting for their phone to close right now.
  int WaitingRefusals() const { return refusing.load(); }
  // How many reads and writes a deadline has cut off.
  std::uint64_t DeadlinesFired() const { return deadlines.Fired(); }

  SocketHandle LockSocket() override;
  void UnlockSocket(SocketHandle socket) override;
  bool ReceiveRaw(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                  std::uint8_t& type, std::string& payload, int timeoutMs) override;
  bool SendTo(SocketHandle socket, std::uint8_t type, const std::string& text) override;
  void DrainUntilClosed(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                        int timeoutMs) override;
  // A message queued by the receive thread (a pong, say) leaves at once from that thread, under the socket
  // lock, when nothing is queued or being written before it and the send pacing allows; otherwise it is
  // queued for the send thread like any other. The order of messages and their pacing stay as queued.
  bool QueueMessage(std::uint8_t type, const std::string& text) override;
  bool QueueFile(std::uint8_t type, const std::string& replyText, const std::string& path, const std::string& binid,
                 bool deleteAfter, const std::string& targetApp) override;
  void SendFinalMessage(std::uint8_t type, const std::string& text) override;
  void Disconnect() override;

 private:
  void AcceptLoop(SocketHandle listener);
  void Refuse(SocketHandle socket, bool wait);
  // Reads the new connection's first message on a thread of its own; `busy`: the PC is not idle, but what
  // holds it may give way to this phone.
  void Admit(SocketHandle socket, bool busy);
  void AwaitFirstMessage(SocketHandle socket, std::uint64_t id, Clock::time_point deadline, bool busy);
  bool ReadFirstMessage(SocketHandle socket, Clock::time_point deadline, bool busy, std::uint8_t& type,
                        std::string& text, bool& disconnected);
  void LoginThread(SocketHandle socket, const std::string& first, std::uint8_t type);
  void ReceiveLoop(SocketHandle socket, std::uint64_t session);
  void SendLoop(std::uint64_t session);
  // The receive thread's own send of a message (see QueueMessage); false when it has to be queued.
  bool SendFromReceiver(std::uint8_t type, const std::string& text);
  void FileLoop(std::uint64_t session);
  void ServeFile(const FileRequest& request, std::uint64_t session);
  bool SessionOver(std::uint64_t session) const;
  // Waits up to `ms` unless the session ends first; false when it ended.
  bool PauseWithin(std::uint64_t session, int ms);
  // Gives the writer holding the socket lock the time a frame of `bytes` bytes may take.
  void SetWriteDeadline(SocketHandle socket, std::size_t bytes);
  void WakeWorkers();
  void OnMessageQueued() override;
  void OnFileQueued() override;

  std::atomic<CVuzEruridHostHandler*> handler;
  AcceptFunction acceptFunction;
  std::atomic<std::uint16_t> port{0};
  std::mutex socketLock;              // held by every writer of the connection, across its whole frame
  std::uint64_t writeToken = 0;       // the deadline of the writer holding socketLock (guarded by it)
  Clock::time_point nextPacedSend{};  // when the next message may leave, kSendPaceMs after the last (socketLock)
  std::mutex connectionLock;          // held briefly to publish, wake or close the connection socket, never across I/O
  std::atomic<SocketHandle> listenSocket{kInvalidSocket};
  std::atomic<SocketHandle> connection{kInvalidSocket};
  std::mutex loginSocketLock;              // a stop wakes the login sockets only while they are open
  std::vector<SocketHandle> loginSockets;  // the sockets login threads are talking on
  std::atomic<std::uint64_t> sessionSerial{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> disconnectReported{true};
  std::atomic<bool> stopReported{true};
  std::atomic<int> refusing{0};
  struct Pending {
    std::uint64_t id;
    SocketHandle socket;
  };
  std::mutex pendingLock;  // an entry's socket is interrupted only under it, and closed only after leaving
  std::deque<Pending> pending;
  std::uint64_t nextPendingId = 0;

  std::mutex wakeLock;
  std::condition_variable wake;      // the file thread, and both threads' pauses
  std::condition_variable sendWake;  // the send thread waiting for a message
  DeadlineWatch deadlines;
  WorkerCount workers;         // every thread of this host
  WorkerCount sessionWorkers;  // receive, send and file threads of the current phone
};

}  // namespace VuzErurid::Controller
