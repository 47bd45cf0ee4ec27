/*
 * Implements the platform-independent part of a phone host: a bounded message queue and a
 * file-request queue, each under its own mutex, the peer record, and the routine that streams one
 * file. Producers push through QueueMessage, QueueFileRequest or ReplaceQueueWithFinal, and
 * OnMessageQueued or OnFileQueued is then called outside the lock so a worker can pop in order.
 * The closing flag, raised by ResetQueues and ReplaceQueueWithFinal, makes pushes drop while the
 * queues are being emptied.
 */
#include "net/host.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/file_io.h"
#include "net/remote_packet.h"

namespace VuzErurid::Controller {

void FileRequest::DeleteIfFlagged() const {
  // An empty path is skipped, so a request without a file deletes nothing.
  if (deleteAfter && !path.empty()) RemoveFile(path);
}

void StreamFileRequest(const FileRequest& request, const std::function<bool(const FileRequest&)>& sendReply,
                       const std::function<bool(const std::string& text, const char* bytes, std::size_t n)>& sendChunk,
                       const std::function<bool()>& pause) {
  std::FILE* file = OpenFile(request.path, "rb");
  if (file == nullptr) return;
  // The guard closes the file, and deletes it when flagged, on each return below, including a
  // failed reply and a broken chunk loop.
  struct Finish {
    std::FILE* file;
    const FileRequest& request;
    ~Finish() {
      std::fclose(file);
      request.DeleteIfFlagged();
    }
  } finish{file, request};

  // When the reply cannot be written, no chunk is sent; the guard still closes and deletes.
  if (!sendReply(request)) return;

  std::int64_t total = 0;
  // If seeking to the end fails, total stays 0, and a negative tell is clamped to 0 below; only
  // the reply goes out then.
  if (fseeko64(file, 0, SEEK_END) == 0) total = ftello64(file);
  fseeko64(file, 0, SEEK_SET);
  if (total < 0) total = 0;

  RemotePacket chunk;
  chunk.SetCmd("bin");
  chunk.SetValue("targetapp", request.targetApp);
  chunk.SetParam("binid", request.binid);
  // These values stay the same for every chunk; only startpos and endpos are set again per chunk.
  chunk.SetParam("totalsize", std::to_string(total));

  std::string buffer(kFileChunkSize, '\0');
  std::int64_t offset = 0;
  while (offset < total) {
    // Reading stops at the announced size; e.g. a total of 20000 gives chunks 0-8191, 8192-16383
    // and 16384-19999.
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kFileChunkSize, total - offset));
    const std::size_t n = std::fread(buffer.data(), 1, want, file);
    if (n == 0) break;  // the file shrank: the phone sees fewer bytes than announced
    chunk.SetParam("startpos", std::to_string(offset), true);
    offset += static_cast<std::int64_t>(n);
    chunk.SetParam("endpos", std::to_string(offset - 1), true);
    if (!sendChunk(chunk.Serialize(), buffer.data(), n)) break;
    if (!pause()) break;
  }
}

void CVuzEruridHost::SetPeerInfo(const PeerInfo& info) {
  const std::lock_guard<std::mutex> lock(peerLock);
  // An empty udid resets every field, so no partial record remains.
  peer = info.udid.empty() ? PeerInfo{} : info;
}

PeerInfo CVuzEruridHost::GetPeerInfo() const {
  const std::lock_guard<std::mutex> lock(peerLock);
  return peer;
}

void CVuzEruridHost::ClearMessageQueue() {
  // The messages are moved out under the lock and freed only after it is released.
  std::deque<QueuedMessage> old;
  {
    const std::lock_guard<std::mutex> lock(messageLock);
    old.swap(messages);
    queuedBytes = 0;
  }
}

bool CVuzEruridHost::PopMessage(std::uint8_t& type, std::string& text) {
  const std::lock_guard<std::mutex> lock(messageLock);
  if (messages.empty()) return false;
  type = messages.front().type;
  text = std::move(messages.front().text);
  messages.pop_front();
  // The moved text keeps its size, so this subtracts exactly what PushMessage added for it.
  queuedBytes -= text.size();
  return true;
}

std::size_t CVuzEruridHost::QueuedMessageCount() {
  const std::lock_guard<std::mutex> lock(messageLock);
  return messages.size();
}

bool CVuzEruridHost::HasQueuedMessage() {
  const std::lock_guard<std::mutex> lock(messageLock);
  return !messages.empty();
}

CVuzEruridHost::PushResult CVuzEruridHost::PushMessage(std::uint8_t type, const std::string& text) {
  {
    const std::lock_guard<std::mutex> lock(messageLock);
    if (closing.load()) return PushResult::Dropped;
    // Both bounds are checked before adding; e.g. with 10 bytes of room left, a 20-byte text
    // overflows and nothing is queued.
    if (messages.size() >= kMaxQueuedMessages || queuedBytes + text.size() > kMaxQueuedBytes) {
      return PushResult::Overflow;
    }
    messages.push_back({type, text});
    queuedBytes += text.size();
  }
  OnMessageQueued();
  return PushResult::Queued;
}

// Ignores closing and both bounds, so the final message gets in while other pushes are dropped.
void CVuzEruridHost::ForcePushMessage(std::uint8_t type, const std::string& text) {
  {
    const std::lock_guard<std::mutex> lock(messageLock);
    messages.push_back({type, text});
    queuedBytes += text.size();
  }
  OnMessageQueued();
}

bool CVuzEruridHost::ReceiveText(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                                 std::uint8_t& type, std::string& text, int timeoutMs) {
  std::string payload;
  if (!ReceiveRaw(socket, disconnected, guestLeft, type, payload, timeoutMs)) return false;
  // Assigning from c_str stops at the first NUL byte, so the payload is cut there.
  text.assign(payload.c_str());
  return true;
}

bool CVuzEruridHost::QueueMessage(std::uint8_t type, const std::string& text) {
  // An empty text would make a zero-length frame, which receivers refuse.
  if ((type != 1 && type != 2) || text.empty()) return false;
  // A message dropped while closing still returns true; only overflow disconnects.
  if (PushMessage(type, text) == PushResult::Overflow) {
    Disconnect();
    return false;
  }
  return true;
}

void CVuzEruridHost::ResetQueues() {
  // While both queues are emptied, closing makes a concurrent push drop instead of landing in a
  // half-cleared queue.
  closing = true;
  ClearMessageQueue();
  ClearFileQueue();
  closing = false;
}

bool CVuzEruridHost::QueueFileRequest(std::uint8_t type, const std::string& replyText, const std::string& path,
                                      const std::string& binid, bool deleteAfter, const std::string& targetApp) {
  if (replyText.empty() || path.empty() || binid.empty() || targetApp.empty()) return false;
  // A failed push returns true while closing, as if sent, and false when the queue was full.
  return PushFileRequest(FileRequest{.type = type,
                                     .replyText = replyText,
                                     .path = path,
                                     .targetApp = targetApp,
                                     .binid = binid,
                                     .deleteAfter = deleteAfter}) ||
         IsClosing();
}

void CVuzEruridHost::ReplaceQueueWithFinal(std::uint8_t type, const std::string& text) {
  // Closing stays raised afterwards, so nothing can be queued behind the final message.
  closing = true;
  ClearMessageQueue();
  if ((type == 1 || type == 2) && !text.empty()) ForcePushMessage(type, text);
}

bool CVuzEruridHost::PushFileRequest(FileRequest request) {
  bool queued = false;
  {
    const std::lock_guard<std::mutex> lock(fileLock);
    if (!closing.load() && files.size() < kFileQueueLimit) {
      files.push_back(std::move(request));
      queued = true;
    }
  }
  // The request's flagged file is deleted outside the lock when it was not queued.
  if (!queued) {
    request.DeleteIfFlagged();
    return false;
  }
  OnFileQueued();
  return true;
}

bool CVuzEruridHost::PopFileRequest(FileRequest& out) {
  const std::lock_guard<std::mutex> lock(fileLock);
  if (files.empty()) return false;
  out = std::move(files.front());
  files.pop_front();
  return true;
}

void CVuzEruridHost::ClearFileQueue() {
  std::deque<FileRequest> old;
  {
    const std::lock_guard<std::mutex> lock(fileLock);
    old.swap(files);
  }
  for (const FileRequest& r : old) r.DeleteIfFlagged();
}

}  // namespace VuzErurid::Controller
