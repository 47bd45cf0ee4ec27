#pragma once
// Folder navigation and search for the phone: root macros and drive paths, the virtual top and public
// levels, one listing per "navi", and a worker that streams "search" results folder by folder.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "controller/folders.h"
#include "net/remote_packet.h"
#include "base/worker_count.h"
#include "store/remote_database.h"

namespace VuzErurid::Controller {

class CVuzEruridHost;
class ISessionLink;

constexpr int kFilterAll = 0;
constexpr int kFilterVideo = 1;
constexpr int kFilterAudio = 2;
constexpr int kFilterCaption = 3;

// The filter named by a "type" text (compared without regard to case); kFilterAll for anything else.
int FilterOf(const std::string& type);
// Whether a file name passes a filter (its extension after the last dot, without regard to case).
bool PassesFilter(const std::string& fileName, int filter);
// "X:\..." (or "X:/..."): a path on a local drive. UNC, device and drive-relative paths are not.
bool IsLocalDrivePath(const std::string& path);
// The ".." entry of a listing of (root, rpath); empty for the top level.
StringMap DotDotEntry(const std::string& root, const std::string& rpath);

enum class RootKind { Unknown = -1, Top = 0, Public = 1, Folder = 2 };

struct ResolvedPath {
  RootKind kind = RootKind::Unknown;
  std::string base;  // the root's folder with a trailing backslash; empty for "$(drive)"
  std::string path;  // base and rpath together
};

// The last folders and the settings that choose where a player's browsing starts.
class INaviStore {
 public:
  virtual bool GetLastPath(const std::string& udid, const std::string& appName, std::string& root, std::string& rpath,
                           bool& noRow) = 0;
  virtual void SetLastPath(const std::string& root, const std::string& rpath, const std::string& udid,
                           const std::string& appName) = 0;
  virtual SettingsRecord Settings() = 0;

 protected:
  ~INaviStore() = default;
};

class FolderNavigator {
 public:
  // Messages queued on the session beyond which a search waits before sending more.
  static constexpr std::size_t kSearchQueueLimit = 32;
  // How long a new search or a cancel waits for the running search to end.
  static constexpr int kCancelWaitMs = 300;

  FolderNavigator(IFolderSource& source, ISessionLink& link, INaviStore& store);
  ~FolderNavigator();
  FolderNavigator(const FolderNavigator&) = delete;
  FolderNavigator& operator=(const FolderNavigator&) = delete;

  ResolvedPath Resolve(const std::string& root, const std::string& rpath);

  // Lists one real folder. `keyword` (lower case) keeps only file names that contain it. Folders go to
  // `folders` when that is given (reparse points then left out), otherwise among the files. False when the
  // folder cannot be listed or `cancel` became true.
  bool ListFolder(const std::string& root, const std::string& rpath, int filter, const std::atomic<bool>* cancel,
                  ObjectList& files, ObjectList* folders, const std::string& keyword);
  ObjectList TopLevel();
  ObjectList PublicLevel();

  // Phone commands.
  void OnNavi(const RemotePacket& packet, CVuzEruridHost* host);
  void OnSearch(const RemotePacket& packet);
  void OnSearchCancel(const RemotePacket& packet);
  // The session ended: a running search is cancelled.
  void CancelSearch();
  // The controller stops: a running search is cancelled and waited for, and no search starts until
  // AllowSearches.
  void StopSearches();
  void AllowSearches();
  // The reply to a "navi" (exposed for tests); nullopt when no reply is due.
  std::optional<std::string> Navi(const RemotePacket& packet, const std::string& udid);

 private:
  struct SearchJob {
    std::string targetApp;
    std::string searchId;
    std::string root;
    std::string rpath;
    std::string keyword;  // lower case
    int filter = 0;
    std::uint64_t session = 0;
  };
  const std::string& KnownBase(KnownFolder folder);
  bool FolderExists(KnownFolder folder);
  bool CancelRunning();  // false when the running search did not end in time
  void RunSearch(const SearchJob& job);
  bool SendResult(const SearchJob& job, ObjectList& files);
  void SendSearchEnd(const std::string& targetApp, const std::string& searchId, std::uint64_t session, const char* cmd);

  IFolderSource& source;
  ISessionLink& link;
  INaviStore& store;

  std::mutex knownLock;
  std::map<KnownFolder, std::string> knownBases;  // looked up once, kept for the process lifetime
  std::optional<ObjectList> publicLevel;

  std::mutex searchLock;
  std::condition_variable searchEnded;
  bool searchRunning = false;
  bool searchesStopped = false;
  std::string currentSearchId;
  std::atomic<bool> cancelSearch{false};
  WorkerCount workers;
};

}  // namespace VuzErurid::Controller
