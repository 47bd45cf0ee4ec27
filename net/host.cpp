#include "net/host.h"

#include <cstdio>
#include <utility>

namespace VuzErurid::Controller {

void FileRequest::DeleteIfFlagged() const {
  if (deleteAfter && !path.empty()) std::remove(path.c_str());
}

void CVuzEruridHost::SetPeerInfo(const PeerInfo& info) {
  const std::lock_guard<std::mutex> lock(peerLock_);
  peer_ = info.udid.empty() ? PeerInfo{} : info;
}

PeerInfo CVuzEruridHost::GetPeerInfo() const {
  const std::lock_guard<std::mutex> lock(peerLock_);
  return peer_;
}

void CVuzEruridHost::ClearMessageQueue() {
  std::deque<QueuedMessage> old;
  {
    const std::lock_guard<std::mutex> lock(messageLock_);
    old.swap(messages_);
  }
}

bool CVuzEruridHost::PopMessage(std::uint8_t& type, std::string& text) {
  const std::lock_guard<std::mutex> lock(messageLock_);
  if (messages_.empty()) return false;
  type = messages_.front().type;
  text = std::move(messages_.front().text);
  messages_.pop_front();
  return true;
}

std::size_t CVuzEruridHost::QueuedMessageCount() {
  const std::lock_guard<std::mutex> lock(messageLock_);
  return messages_.size();
}

bool CVuzEruridHost::HasQueuedMessage() {
  const std::lock_guard<std::mutex> lock(messageLock_);
  return !messages_.empty();
}

bool CVuzEruridHost::PushMessage(std::uint8_t type, const std::string& text) {
  {
    const std::lock_guard<std::mutex> lock(messageLock_);
    if (closing_.load()) return false;
    messages_.push_back({type, text});
  }
  OnMessageQueued();
  return true;
}

void CVuzEruridHost::ForcePushMessage(std::uint8_t type, const std::string& text) {
  {
    const std::lock_guard<std::mutex> lock(messageLock_);
    messages_.push_back({type, text});
  }
  OnMessageQueued();
}

bool CVuzEruridHost::PushFileRequest(FileRequest request) {
  bool queued = false;
  {
    const std::lock_guard<std::mutex> lock(fileLock_);
    if (!closing_.load() && files_.size() < kFileQueueLimit) {
      files_.push_back(request);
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
  const std::lock_guard<std::mutex> lock(fileLock_);
  if (files_.empty()) return false;
  out = std::move(files_.front());
  files_.pop_front();
  return true;
}

void CVuzEruridHost::ClearFileQueue() {
  std::deque<FileRequest> old;
  {
    const std::lock_guard<std::mutex> lock(fileLock_);
    old.swap(files_);
  }
  for (const FileRequest& r : old) r.DeleteIfFlagged();
}

}  // namespace VuzErurid::Controller
