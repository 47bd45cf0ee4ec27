#pragma once
// The PC end of one phone connection, and the callbacks a host makes into its handler.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "net/socket.h"

namespace VuzErurid::Controller {

class CVuzEruridHost;

// One file to stream after its reply.
struct FileRequest {
  // Removes the file of a request flagged "delete after" (when the request ends without being served too).
  void DeleteIfFlagged() const;

  std::uint8_t type = 1;
  std::string replyText;
  std::string path;
  std::string targetApp;
  std::string binid;
  bool deleteAfter = false;
};

// Streams one file request as the phone expects it: the reply message, then the file in "bin" messages of
// at most kFileChunkSize bytes, each followed by its raw bytes; sizes and offsets are 64-bit, and a file that
// grows meanwhile is sent only up to the announced size. The host writes: `sendReply` the reply,
// `sendChunk` one "bin" text with its bytes (both under its socket lock, false when the connection is
// gone); `pause` waits between chunks (false when the host stops). Nothing is sent for a file that cannot
// be opened; the file is closed, and deleted when flagged, on every way out.
constexpr std::size_t kFileChunkSize = 8192;
void StreamFileRequest(const FileRequest& request, const std::function<bool(const FileRequest&)>& sendReply,
                       const std::function<bool(const std::string& text, const char* bytes, std::size_t n)>& sendChunk,
                       const std::function<bool()>& pause);

struct PeerInfo {
  std::string udid;
  std::string name;
  std::string platform;
  std::string protocolVersion;
};

// Before a login succeeds, no frame may be longer than this: a login and a pairing answer are a few
// hundred bytes, and a peer that is nobody yet must not make the PC hold megabytes.
constexpr std::uint32_t kMaxLoginFrame = 64 * 1024;

class CVuzEruridHostHandler {
 public:
  virtual bool IsIdle() = 0;
  // True while what holds the PC (an open session, or a pairing waiting for its code) may give way to a
  // phone that logs in at once (a known phone, or the session's own phone coming back). A host then
  // hands a new connection's login to OnLogin even though the PC is not idle; OnLogin refuses it
  // itself (as OnBusy would) unless it is such a phone.
  virtual bool MayGiveWay() { return false; }
  // Runs the login dialogue on `socket`; `text` is the first message when the host already read it
  // (null otherwise, then the handler reads it). True accepts the phone.
  virtual bool OnLogin(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                       CVuzEruridHost* host, const char* text, int type) = 0;
  virtual void OnBusy(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                      CVuzEruridHost* host) = 0;
  virtual void OnConnected(CVuzEruridHost* host) = 0;
  virtual void OnDisconnected(CVuzEruridHost* host) = 0;
  virtual void OnReceive(int type, const char* text, CVuzEruridHost* host) = 0;
  virtual void OnReceiveString(int type, const std::string& text, CVuzEruridHost* host) = 0;
  virtual void OnHostStarted(CVuzEruridHost* host) = 0;
  virtual void OnHostStopped(CVuzEruridHost* host) = 0;

 protected:
  ~CVuzEruridHostHandler() = default;
};

class CVuzEruridHost {
 public:
  CVuzEruridHost(const CVuzEruridHost&) = delete;
  CVuzEruridHost& operator=(const CVuzEruridHost&) = delete;

  // Enters the socket lock and returns the connection socket, or returns -1 without locking when no phone
  // is connected.
  virtual SocketHandle LockSocket() = 0;
  virtual void UnlockSocket(SocketHandle socket) = 0;
  // One frame of the login dialogue (the phone is not logged in yet): frames longer than kMaxLoginFrame
  // are not read, and the connection counts as lost.
  virtual bool ReceiveRaw(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                          std::uint8_t& type, std::string& payload, int timeoutMs) = 0;
  // As ReceiveRaw; the text ends at the payload's first NUL.
  virtual bool ReceiveText(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                           std::uint8_t& type, std::string& text, int timeoutMs);
  // Writes one frame at once, without queue or lock (the login dialogue).
  virtual bool SendTo(SocketHandle socket, std::uint8_t type, const std::string& text) = 0;
  virtual void DrainUntilClosed(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                                int timeoutMs) = 0;
  // Queues a text (type 1) or binary (type 2) message for the send thread. Silently dropped while a final
  // message is pending. A phone whose queue is full is not keeping up (or not reading at all): it is
  // disconnected rather than let the queue grow.
  virtual bool QueueMessage(std::uint8_t type, const std::string& text);
  virtual bool QueueFile(std::uint8_t type, const std::string& replyText, const std::string& path,
                         const std::string& binid, bool deleteAfter, const std::string& targetApp) = 0;
  virtual void SendFinalMessage(std::uint8_t type, const std::string& text) = 0;
  virtual void Disconnect() = 0;

  // An empty udid clears all four; otherwise all four are copied.
  void SetPeerInfo(const PeerInfo& info);
  PeerInfo GetPeerInfo() const;

  bool IsClosing() const { return closing.load(); }

  // Bounds of the message queue. A phone that does not take its messages as fast as they are made (it
  // stopped reading, or it floods requests whose replies pile up) is disconnected beyond them; nothing a
  // real phone does comes near: the send thread writes 100 messages a second.
  static constexpr std::size_t kMaxQueuedMessages = 1000;
  static constexpr std::size_t kMaxQueuedBytes = 16u << 20;
  // Files waiting at most; a request beyond it is dropped.
  static constexpr std::size_t kFileQueueLimit = 16;
  // Messages queued and not yet taken by the writer.
  std::size_t QueuedMessageCount();

 protected:
  enum class PushResult { Queued, Dropped, Overflow };
  CVuzEruridHost() = default;
  ~CVuzEruridHost() = default;

  void ClearMessageQueue();
  bool PopMessage(std::uint8_t& type, std::string& text);
  // Dropped while closing; Overflow (nothing queued) when the message would pass a bound.
  PushResult PushMessage(std::uint8_t type, const std::string& text);
  void ForcePushMessage(std::uint8_t type, const std::string& text);  // the final message while closing
  // False when dropped (while closing, or the queue is full); a dropped request's flagged file is deleted.
  bool PushFileRequest(FileRequest request);
  bool PopFileRequest(FileRequest& out);
  void ClearFileQueue();  // flagged files of the dropped requests are deleted
  // Both queues emptied for a new phone; nothing can be queued meanwhile.
  void ResetQueues();
  // The request for a complete file; dropped while a final message is pending (as if sent), or refused
  // (false) when the queue is full or a text is missing.
  bool QueueFileRequest(std::uint8_t type, const std::string& replyText, const std::string& path,
                        const std::string& binid, bool deleteAfter, const std::string& targetApp);
  // Everything queued gives way to this last message (when it is a valid one); nothing is queued after it.
  void ReplaceQueueWithFinal(std::uint8_t type, const std::string& text);
  bool HasQueuedMessage();

  std::atomic<bool> closing{false};

 private:
  struct QueuedMessage {
    std::uint8_t type;
    std::string text;
  };

  mutable std::mutex peerLock;
  PeerInfo peer;
  std::mutex messageLock;
  std::deque<QueuedMessage> messages;
  std::size_t queuedBytes = 0;
  std::mutex fileLock;
  std::deque<FileRequest> files;

 protected:
  // Called (outside the queue locks) whenever something was queued, so that the worker that serves that
  // queue can wake up.
  virtual void OnMessageQueued() {}
  virtual void OnFileQueued() {}
};

}  // namespace VuzErurid::Controller
