/*
 * Records what is called instead of acting on it. FakeLink and RecordingPower write into one
 * EventLog the test shares, RecordingInput keeps its own list, and MemoryFolders and MemoryStore
 * answer from maps the test fills. MemoryFolders files each added folder or file under its
 * parent's path with a trailing backslash, so enumerating the parent lists it, and it records each
 * enumeration, probe, size request and created folder. FakeLink numbers sessions so that a send
 * bound to an old session is refused.
 */
#pragma once
// Recording stand-ins for what the PC's own commands act on: the session, the input devices, the power
// functions and windows, the file system and the stored folders.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controller/folders.h"
#include "controller/input.h"
#include "controller/navigation.h"
#include "controller/power.h"
#include "controller/session_link.h"
#include "net/remote_packet.h"

namespace VuzErurid::Controller::Testing {

using Events = std::vector<std::string>;

// One log shared by the fakes, so that the order of sends, disconnects and power actions shows.
struct EventLog {
  std::mutex lock;
  std::vector<std::string> events;
  void Add(const std::string& e) {
    const std::lock_guard<std::mutex> g(lock);
    events.push_back(e);
  }
  // The events are swapped out under the lock, returned, and the log is left empty, so each check
  // sees only what happened since the previous Take.
  std::vector<std::string> Take() {
    const std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
  std::vector<std::string> Copy() {
    const std::lock_guard<std::mutex> g(lock);
    return events;
  }
};

class FakeLink final : public ISessionLink {
 public:
  explicit FakeLink(EventLog& log) : log(log) {}
  bool SendJson(const RemotePacket& packet) override {
    // A closed link sends nothing, logs nothing and returns false.
    if (!open) return false;
    std::string text = packet.Serialize();
    // The packet needs a nonempty cmd, since Serialize returns an empty string without one and
    // this line removes the last character.
    text.pop_back();  // the line feed
    log.Add("send " + text);
    return true;
  }
  bool SendJsonIn(std::uint64_t session, const RemotePacket& packet) override {
    // The number check and the send both run under sessionLock, the lock ChangeSession takes, so a
    // send for the old session cannot land after the session changed entry.
    const std::lock_guard<std::mutex> g(sessionLock);
    return session == number.load() && SendJson(packet);
  }
  // The session ends: marked in the log, so that what was sent after it shows.
  void ChangeSession() {
    const std::lock_guard<std::mutex> g(sessionLock);
    ++number;
    log.Add("session changed");
  }
  void SendDisconnect() override {
    if (open) log.Add("disconnect");
  }
  bool IsSessionOpen() override { return open; }
  std::uint64_t SessionNumber() override { return number.load(); }
  std::size_t PendingMessages() override { return pending.load(); }
  void CloseRelayConnection() override { log.Add("relay closed"); }

  EventLog& log;
  std::mutex sessionLock;
  // These are atomics so that tests may change or read them while another thread uses the link.
  std::atomic<bool> open{true};
  std::atomic<std::uint64_t> number{1};
  std::atomic<std::size_t> pending{0};
};

class RecordingInput final : public IInputDevice {
 public:
  bool ButtonsSwapped() override { return swapped; }
  void MouseEvent(unsigned flags, int dx, int dy, int wheel) override {
    // Input calls go to this object's own list, not the shared log, and without a lock.
    events.push_back("mouse " + std::to_string(flags) + " " + std::to_string(dx) + " " + std::to_string(dy) + " " +
                     std::to_string(wheel));
  }
  void KeyEvent(std::uint16_t key, bool up) override {
    events.push_back("key " + std::to_string(key) + (up ? " up" : " down"));
  }
  bool SetClipboardText(const std::string& text) override {
    events.push_back("clipboard " + text);
    // The text is recorded even when clipboardWorks makes the call fail.
    return clipboardWorks;
  }
  bool swapped = false;
  bool clipboardWorks = true;
  std::vector<std::string> events;
};

class RecordingPower final : public IPowerActions, public IPowerOptionWindow {
 public:
  explicit RecordingPower(EventLog& log) : log(log) {}
  // Actions and windows are logged by the name CountdownActionName gives for the action.
  void Carry(int action) override { log.Add("carry " + std::string(CountdownActionName(action))); }
  void ShowCountdown(int action, int secondsLeft) override {
    log.Add("window " + std::string(CountdownActionName(action)) + " " + std::to_string(secondsLeft));
  }
  // Updates are not logged, so the log shows only when a countdown starts and ends.
  void UpdateCountdown(int) override {}
  void HideCountdown() override { log.Add("window hidden"); }
  EventLog& log;
};

// Folders in memory, by their Windows path with a trailing backslash.
class MemoryFolders final : public IFolderSource {
 public:
  // The path must end in a backslash; the folder gets its own listing and, unless it is a root
  // like C:\, a directory entry in its parent's listing.
  void AddFolder(const std::string& path) {
    const std::lock_guard<std::mutex> g(lock);
    folders[path];
    AddToParent(path, true, 0);
  }
  // For C:\a\b.mp4, the size is kept under that path, and the entry b.mp4 goes into the listing
  // C:\a\, which is created if missing.
  void AddFile(const std::string& path, std::int64_t size = 0, bool hidden = false) {
    const std::lock_guard<std::mutex> g(lock);
    files[path] = size;
    const std::size_t cut = path.rfind('\\');
    FolderEntry e;
    e.name = path.substr(cut + 1);
    e.size = size;
    e.hidden = hidden;
    folders[path.substr(0, cut + 1)].push_back(e);
  }
  void AddLink(const std::string& path) {  // a junction: a folder that is a reparse point
    const std::lock_guard<std::mutex> g(lock);
    folders[path];
    const std::string p = path.substr(0, path.size() - 1);
    const std::size_t cut = p.rfind('\\');
    FolderEntry e;
    e.name = p.substr(cut + 1);
    e.directory = true;
    e.reparse = true;
    folders[p.substr(0, cut + 1)].push_back(e);
  }

  // Every request is recorded first, even for a folder that then fails as unknown or unreadable.
  // Entries are copied under the lock and handed out after it is released, so onEntry may call
  // back into the source. A . entry comes first, and false from onEntry ends the walk but still
  // returns true.
  bool Enumerate(const std::string& folder, const std::function<bool(const FolderEntry&)>& onEntry,
                 bool sizes) override {
    std::vector<FolderEntry> entries;
    int delayMs = 0;
    {
      const std::lock_guard<std::mutex> g(lock);
      enumerated.push_back(folder);
      auto found = folders.find(folder);
      if (found == folders.end() || unreadable.count(folder) != 0) return false;
      entries = found->second;
      if (slow.count(folder) != 0) delayMs = 1;
    }
    FolderEntry dot;
    dot.name = ".";
    dot.directory = true;
    if (!onEntry(dot)) return true;
    for (FolderEntry e : entries) {
      if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      if (!sizes && !e.directory) e.size = -1;  // as a source that reads sizes only on request
      if (!onEntry(e)) return true;
    }
    return true;
  }
  std::int64_t FileSize(const std::string& path) override {
    const std::lock_guard<std::mutex> g(lock);
    sized.push_back(path);
    auto found = files.find(path);
    // Returns -1 for a path never added as a file.
    return found == files.end() ? -1 : found->second;
  }
  PathKind Probe(const std::string& path) override {
    const std::lock_guard<std::mutex> g(lock);
    probed.push_back(path);
    // Forward slashes become backslashes, and a file match wins; otherwise a trailing backslash is
    // added and the folder map decides, so C:/a finds the folder C:\a\. The path must not be
    // empty, since its last character is read.
    std::string p = path;
    for (char& c : p) {
      if (c == '/') c = '\\';
    }
    if (files.count(p) != 0) return PathKind::File;
    if (p.back() != '\\') p.push_back('\\');
    return folders.count(p) != 0 ? PathKind::Directory : PathKind::Missing;
  }
  std::vector<char> Drives() override { return drives; }
  std::string KnownFolderPath(KnownFolder folder) override {
    auto found = known.find(folder);
    // A known folder that was never set gives an empty path.
    return found == known.end() ? std::string() : found->second;
  }
  bool CreateFolder(const std::string& path) override {
    // Takes a path without its trailing backslash, adds one, and always reports success; created
    // keeps the argument as given.
    AddFolder(path + "\\");
    created.push_back(path);
    return true;
  }

  std::vector<std::string> Enumerated() {
    const std::lock_guard<std::mutex> g(lock);
    return enumerated;
  }

  std::mutex lock;
  std::map<std::string, std::vector<FolderEntry>> folders;
  std::map<std::string, std::int64_t> files;
  std::set<std::string> unreadable;
  std::set<std::string> slow;  // one entry per millisecond
  std::vector<char> drives;
  std::map<KnownFolder, std::string> known;
  std::vector<std::string> enumerated;
  std::vector<std::string> probed;
  std::vector<std::string> sized;  // files whose size was asked for separately
  std::vector<std::string> created;

 private:
  void AddToParent(const std::string& path, bool directory, std::int64_t size) {
    // Drops the last character, the trailing backslash, and files the entry under everything up to
    // the last remaining backslash.
    const std::string p = path.substr(0, path.size() - 1);
    const std::size_t cut = p.rfind('\\');
    if (cut == std::string::npos) return;
    FolderEntry e;
    e.name = p.substr(cut + 1);
    e.directory = directory;
    e.size = size;
    folders[p.substr(0, cut + 1)].push_back(e);
  }
};

class MemoryStore final : public INaviStore {
 public:
  bool GetLastPath(const std::string& udid, const std::string& app, std::string& root, std::string& rpath,
                   bool& noRow) override {
    // With fails set, the call returns false and noRow stays false, which tells an error apart
    // from a missing row, which sets noRow.
    noRow = false;
    if (fails) return false;
    auto found = last.find(udid + "|" + app);
    if (found == last.end()) {
      noRow = true;
      return false;
    }
    root = found->second.first;
    rpath = found->second.second;
    return true;
  }
  void SetLastPath(const std::string& root, const std::string& rpath, const std::string& udid,
                   const std::string& app) override {
    // Overwrites any earlier row and ignores fails.
    last[udid + "|" + app] = {root, rpath};
  }
  SettingsRecord Settings() override { return settings; }

  bool fails = false;
  std::map<std::string, std::pair<std::string, std::string>> last;
  SettingsRecord settings;
};

}  // namespace VuzErurid::Controller::Testing
