#pragma once
// TCP server for phones on the local network: one phone at a time, a login thread per accepted connection,
// and receive, send and file threads while a phone is connected.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "net/host.h"
#include "net/worker_count.h"

namespace VuzErurid::Controller {

class CLocalHost final : public CVuzEruridHost {
 public:
  static constexpr std::uint16_t kDefaultPort = 16000;
  static constexpr int kSendPaceMs = 10;   // at most one queued message per 10 ms
  static constexpr int kChunkPaceMs = 50;  // pause between file chunks
  static constexpr std::size_t kChunkSize = 8192;

  explicit CLocalHost(CVuzEruridHostHandler* handler);
  ~CLocalHost();

  // 0 on success (the accept thread runs), otherwise the socket error of creating a socket.
  int Start(std::uint16_t port);
  // Ends every thread; reports one OnDisconnected (if a phone was connected) and one OnHostStopped (if the
  // host was listening) from the calling thread.
  void Stop();
  std::uint16_t Port() const { return port_.load(); }
  bool IsConnected() const { return IsValidSocket(connection_.load()); }

  SocketHandle LockSocket() override;
  void UnlockSocket(SocketHandle socket) override;
  bool ReceiveRaw(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                  std::uint8_t& type, std::string& payload, int timeoutMs) override;
  bool ReceiveText(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                   std::uint8_t& type, std::string& text, int timeoutMs) override;
  bool SendTo(SocketHandle socket, std::uint8_t type, const std::string& text) override;
  void DrainUntilClosed(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                        int timeoutMs) override;
  bool QueueMessage(std::uint8_t type, const std::string& text) override;
  bool QueueFile(std::uint8_t type, const std::string& replyText, const std::string& path,
                 const std::string& binid, bool deleteAfter, const std::string& targetApp) override;
  void SendFinalMessage(std::uint8_t type, const std::string& text) override;
  void Disconnect() override;

 private:
  void AcceptLoop(SocketHandle listener);
  void LoginThread(SocketHandle socket);
  void ReceiveLoop(SocketHandle socket, std::uint64_t session);
  void SendLoop(std::uint64_t session);
  void FileLoop(std::uint64_t session);
  void ServeFile(const FileRequest& request, std::uint64_t session);
  bool SessionOver(std::uint64_t session) const;
  // Waits up to `ms` unless the session ends first; false when it ended.
  bool PauseWithin(std::uint64_t session, int ms);
  void WakeWorkers();
  void OnMessageQueued() override;
  void OnFileQueued() override;

  std::atomic<CVuzEruridHostHandler*> handler_;
  std::atomic<std::uint16_t> port_{0};
  std::mutex socketLock_;      // held by every writer of the connection, across its whole frame
  std::mutex connectionLock_;  // held briefly to publish, wake or close the connection socket, never across I/O
  std::atomic<SocketHandle> listenSocket_{kInvalidSocket};
  std::atomic<SocketHandle> connection_{kInvalidSocket};
  std::mutex loginSocketLock_;  // a stop wakes the login socket only while it is open
  SocketHandle loginSocket_ = kInvalidSocket;  // the socket a login thread is talking on
  std::atomic<std::uint64_t> session_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> disconnectReported_{true};
  std::atomic<bool> stopReported_{true};

  std::mutex wakeLock_;
  std::condition_variable wake_;       // the file thread, and both threads' pauses
  std::condition_variable sendWake_;   // the send thread waiting for a message
  WorkerCount workers_;         // every thread of this host
  WorkerCount sessionWorkers_;  // receive, send and file threads of the current phone
};

}  // namespace VuzErurid::Controller
