#include "net/host.h"

#include <cstdio>
#include <utility>

#include "base/file_io.h"

namespace VuzErurid::Controller {

void FileRequest::DeleteIfFlagged() const {
  if (deleteAfter && !path.empty()) RemoveFile(path);
}

void CVuzEruridHost::SetPeerInfo(const PeerInfo& info) {
  const std::lock_guard<std::mutex> lock(peerLock);
  peer = info.udid.empty() ? PeerInfo{} : info;
}

PeerInfo CVuzEruridHost::GetPeerInfo() const {
  const std::lock_guard<std::mutex> lock(peerLock);
  return peer;
}

void CVuzEruridHost::ClearMessageQueue() {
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
    if (messages.size() >= kMaxQueuedMessages || queuedBytes + text.size() > kMaxQueuedBytes) {
      return PushResult::Overflow;
    }
    messages.push_back({type, text});
    queuedBytes += text.size();
  }
  OnMessageQueued();
  return PushResult::Queued;
}

void CVuzEruridHost::ForcePushMessage(std::uint8_t type, const std::string& text) {
  {
    const std::lock_guard<std::mutex> lock(messageLock);
    messages.push_back({type, text});
    queuedBytes += text.size();
  }
  OnMessageQueued();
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
