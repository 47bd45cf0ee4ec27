/*
 * Answers a phone's folder browsing ("navi") and file search requests over the session. Roots are
 * special tokens: the top level, the Public level, whole-drive paths, or macros that map to known
 * system folders whose base paths are looked up once through the folder source and cached. Navi
 * resolves a root and rpath to a real folder, lists it through the folder source as entry maps,
 * and trims the reply to fit one frame. A search runs on a worker thread, descends the tree depth
 * first and streams matches through the session link, tagged with the session number it started
 * in. searchLock guards the running, cancel and stopped flags shared with the worker.
 */
#include "controller/navigation.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "controller/controller.h"
#include "controller/session_link.h"
#include "net/frame.h"
#include "net/host.h"

namespace VuzErurid::Controller {
namespace {

constexpr const char* kRootTop = "$(root)";
constexpr const char* kRootPublic = "$(public)";
constexpr const char* kRootDrive = "$(drive)";
constexpr const char* kRootDefault = "$(default)";

// One row of the macro table: the root token a phone sends, the system folder it maps to, and the
// name shown in listings.
struct Macro {
  const char* root;
  KnownFolder folder;
  const char* display;
};

// Order matters: TopLevel stops at the first entry past Downloads and IsPublicMacro compares by
// KnownFolder, so user folders must come before the public ones.
constexpr Macro kMacros[] = {
    {"$(video)", KnownFolder::Video, "Video"},
    {"$(music)", KnownFolder::Music, "Music"},
    {"$(desktop)", KnownFolder::Desktop, "Desktop"},
    {"$(documents)", KnownFolder::Documents, "Documents"},
    {"$(downloads)", KnownFolder::Downloads, "Downloads"},
    {"$(publicvideo)", KnownFolder::PublicVideo, "PublicVideo"},
    {"$(publicmusic)", KnownFolder::PublicMusic, "PublicMusic"},
    {"$(publicdesktop)", KnownFolder::PublicDesktop, "PublicDesktop"},
    {"$(publicdocuments)", KnownFolder::PublicDocuments, "PublicDocuments"},
    {"$(publicdownloads)", KnownFolder::PublicDownloads, "PublicDownloads"},
};

const Macro* FindMacro(const std::string& root) {
  for (const Macro& m : kMacros) {
    if (root == m.root) return &m;
  }
  return nullptr;
}

bool IsPublicMacro(const std::string& root) {
  const Macro* m = FindMacro(root);
  return m != nullptr && m->folder >= KnownFolder::PublicVideo;
}

// An extension may sit in more than one list ("asx" is both video and audio); matching is exact on
// the lowercased text after the last dot.
const char* const kVideoExtensions[] = {
    "avi", "svi", "divx",  "asx",  "asf", "wmx",  "wmv", "wvx", "wm",   "wmp", "mpg", "mpe", "mpeg", "dat",
    "ifo", "vob", "m1v",   "m2v",  "tp",  "tp",   "trp", "mts", "m2ts", "m2t", "dmb", "mp4", "m4v",  "k3g",
    "3gp", "skm", "dmskm", "lmp4", "rm",  "rmvb", "mkv", "ogm", "ogv",  "swf", "flv", "mqv", "mov",  "webm"};
const char* const kAudioExtensions[] = {"ape", "asx",  "cda",  "flac", "m3u", "m3u8", "mid", "mp1", "mp2",
                                        "mp3", "mpga", "mp4a", "m4a",  "ogg", "pls",  "wav", "wma"};
const char* const kCaptionExtensions[] = {"smi", "smil", "rt",  "srt", "idx", "sub",
                                          "ssa", "ass",  "txt", "sbv", "psb", "sup"};

// Only ASCII letters are folded, so keyword matching ignores case for ASCII only; other bytes,
// including UTF-8 sequences, pass through unchanged.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

template <std::size_t N>
bool InList(const std::string& ext, const char* const (&list)[N]) {
  for (const char* e : list) {
    if (ext == e) return true;
  }
  return false;
}

// A macro's entry uses the token itself as ppath; the phone sends it back as root with rpath "\\"
// to open that folder.
StringMap MacroEntry(const Macro& m) {
  return {{"ppath", m.root},       {"root", m.root},  {"rpath", "\\"},
          {"filename", m.display}, {"filesize", "0"}, {"filetype", "folder"}};
}

// A ".." entry that leads up to a whole level (top or Public) rather than to a folder.
StringMap TopEntry(const char* parentRoot) {
  return {{"root", parentRoot}, {"rpath", "\\"}, {"filename", ".."}, {"filesize", "0"}, {"filetype", "dots"}};
}

// The parent of an rpath, or false when there is none (the parent is then the top level).
bool ParentOf(const std::string& rpath, std::string& parent) {
  // Example: "\\Movies\\Kids\\" loses its trailing backslash, cuts at the backslash before "Kids"
  // and yields "\\Movies\\"; "\\Movies" yields "\\"; "C:\\" becomes "C:", has no backslash and
  // returns false.
  std::string p = rpath;
  if (!p.empty() && p.back() == '\\') p.pop_back();
  const std::size_t cut = p.rfind('\\');
  if (cut == std::string::npos) return false;
  parent = p.substr(0, cut + 1);
  return true;
}

// The length of a JSON string literal as the compact writer escapes it.
std::size_t QuotedSize(const std::string& text) {
  std::size_t n = 2;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
      n += 2;
    } else if (c < 0x20) {
      n += 6;
    } else {
      n += 1;
    }
  }
  return n;
}

// The compact text length of one entry object.
std::size_t EntryTextSize(const StringMap& entry) {
  // Example: {"k":"v"} is 2 braces + 0 commas + 3 + 1 + 3 = 9 bytes, matching its length.
  std::size_t n = 2 + (entry.empty() ? 0 : entry.size() - 1);  // braces and commas
  for (const auto& [k, v] : entry) n += QuotedSize(k) + 1 + QuotedSize(v);
  return n;
}

// The reply text with as many entries as fit into one frame; "totalcount" is the number sent.
std::string ListingText(RemotePacket reply, ObjectList entries) {
  // Takes the reply and list by value so each pass can overwrite totalcount and files on its own
  // copy. Each pass keeps a strictly shorter prefix, so the loop ends; an empty list is returned
  // even if the reply still does not fit.
  for (;;) {
    reply.SetParam("totalcount", std::to_string(entries.size()), true);
    reply.SetParamObjectList("files", entries);
    std::string text = reply.Serialize();
    if (text.size() <= MAX_FRAME_PAYLOAD || entries.empty()) return text;
    // Each entry costs its own compact text and one comma; keep the longest prefix that fits, with room
    // for the shorter count.
    std::size_t all = 0;
    std::vector<std::size_t> sizes;
    sizes.reserve(entries.size());
    for (const StringMap& e : entries) {
      sizes.push_back(EntryTextSize(e) + 1);
      all += sizes.back();
    }
    // Everything that is not an entry (command, target, params, brackets); the extra 16 leaves
    // slack for the estimate.
    const std::size_t overhead = text.size() > all ? text.size() - all : 0;
    std::size_t keep = 0;
    std::size_t used = overhead + 16;
    while (keep < entries.size() && used + sizes[keep] <= MAX_FRAME_PAYLOAD) used += sizes[keep++];
    // The estimate said all entries fit although the text did not: drop at least one so the next
    // pass makes progress.
    if (keep >= entries.size()) keep = entries.size() - 1;
    entries.resize(keep);
  }
}

}  // namespace

// Case-insensitive; an empty or unknown type lists everything.
int FilterOf(const std::string& type) {
  const std::string t = Lower(type);
  if (t == "video") return kFilterVideo;
  if (t == "audio") return kFilterAudio;
  if (t == "caption") return kFilterCaption;
  return kFilterAll;
}

// A name without a dot has an empty extension and fails every specific filter; "clip.part.MP4"
// checks "mp4". An unknown filter value passes nothing.
bool PassesFilter(const std::string& fileName, int filter) {
  if (filter == kFilterAll) return true;
  const std::size_t dot = fileName.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : Lower(fileName.substr(dot + 1));
  switch (filter) {
    case kFilterVideo: return InList(ext, kVideoExtensions);
    case kFilterAudio: return InList(ext, kAudioExtensions);
    case kFilterCaption: return InList(ext, kCaptionExtensions);
    default: return false;
  }
}

// Accepts "C:\\" or "c:/x"; rejects "C:" (too short), "C:x" and "\\\\server\\share".
bool IsLocalDrivePath(const std::string& path) {
  if (path.size() < 3) return false;
  const char letter = path[0];
  const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// A missing or default root is treated as the Video folder's own level. The top level has no
// parent and gets an empty map. A drive rpath longer than "C:\\" leads to its parent folder,
// "C:\\" itself to the top level; a macro's own folder leads to Top or Public, deeper folders to
// their parent under the same macro.
StringMap DotDotEntry(const std::string& rootIn, const std::string& rpathIn) {
  std::string root = rootIn;
  std::string rpath = rpathIn;
  if (root.empty() || root == kRootDefault) {
    root = "$(video)";
    rpath = "\\";
  }
  if (root == kRootTop) return {};
  if (root == kRootPublic) return TopEntry(kRootTop);
  std::string parent;
  if (root == kRootDrive) {
    if (rpath.size() > 3 && ParentOf(rpath, parent)) {
      return {{"root", kRootDrive}, {"rpath", parent}, {"filename", ".."}, {"filesize", "0"}, {"filetype", "dots"}};
    }
    return TopEntry(kRootTop);
  }
  // A macro's own folder leads up to its level; below it, each folder leads to its parent.
  if (rpath == "\\" || rpath.empty()) return TopEntry(IsPublicMacro(root) ? kRootPublic : kRootTop);
  if (!ParentOf(rpath, parent)) return TopEntry(kRootTop);
  return {{"root", root}, {"rpath", parent}, {"filename", ".."}, {"filesize", "0"}, {"filetype", "dots"}};
}

// Keeps references only: the source, link and store must outlive the navigator.
FolderNavigator::FolderNavigator(IFolderSource& folderSource, ISessionLink& sessionLink, INaviStore& naviStore)
    : source(folderSource), link(sessionLink), store(naviStore) {}

// Cancels first so a running search stops early, then waits for every worker so none touches
// members after destruction.
FolderNavigator::~FolderNavigator() {
  CancelSearch();
  workers.WaitIdle();
}

// Caches every answer, empty ones too, so a folder the system lacks is looked up once. Bases get a
// trailing backslash so Resolve can append rpaths: "D:\\Media" becomes "D:\\Media\\".
const std::string& FolderNavigator::KnownBase(KnownFolder folder) {
  const std::lock_guard<std::mutex> guard(knownLock);
  auto found = knownBases.find(folder);
  if (found != knownBases.end()) return found->second;
  std::string path = source.KnownFolderPath(folder);
  if (path.empty() && (folder == KnownFolder::Downloads || folder == KnownFolder::PublicDownloads)) {
    // No Downloads folder of its own: one inside Documents, made when missing.
    std::string documents = source.KnownFolderPath(folder == KnownFolder::Downloads ? KnownFolder::Documents
                                                                                    : KnownFolder::PublicDocuments);
    if (!documents.empty()) {
      if (documents.back() != '\\') documents.push_back('\\');
      path = documents + "Downloads";
      if (source.Probe(path) == PathKind::Missing) source.CreateFolder(path);
    }
  }
  if (!path.empty() && path.back() != '\\') path.push_back('\\');
  return knownBases.emplace(folder, std::move(path)).first->second;
}

// A cached base is not enough: the folder must still probe as a directory now.
bool FolderNavigator::FolderExists(KnownFolder folder) {
  const std::string& base = KnownBase(folder);
  return !base.empty() && source.Probe(base) == PathKind::Directory;
}

// Unknown roots return r with its default kind and no path, which callers treat as nothing to
// list. For drive roots the base is empty and the rpath is the whole path: "C:\\Movies" resolves
// to itself; for a macro with base "D:\\Media\\", rpath "\\Kids" resolves to "D:\\Media\\Kids".
ResolvedPath FolderNavigator::Resolve(const std::string& root, const std::string& rpath) {
  ResolvedPath r;
  if (root == kRootTop) {
    r.kind = RootKind::Top;
    return r;
  }
  if (root == kRootPublic) {
    r.kind = RootKind::Public;
    return r;
  }
  if (root == kRootDrive) {
    r.kind = RootKind::Folder;
  } else if (const Macro* m = FindMacro(root)) {
    r.kind = RootKind::Folder;
    r.base = KnownBase(m->folder);
    if (r.base.empty()) return r;  // the system has no such folder: nothing to list
  } else {
    return r;
  }
  r.path = r.base;
  if (!rpath.empty()) r.path += rpath[0] == '\\' ? rpath.substr(1) : rpath;
  return r;
}

bool FolderNavigator::ListFolder(const std::string& root, const std::string& rpath, int filter,
                                 const std::atomic<bool>* cancel, ObjectList& files, ObjectList* folders,
                                 const std::string& keyword) {
  // An empty rpath is refused here; the folder itself is "\\" for a macro.
  if (root.empty() || rpath.empty() || filter < kFilterAll || filter > kFilterCaption) return false;
  const ResolvedPath resolved = Resolve(root, rpath);
  if (resolved.kind != RootKind::Folder || resolved.path.empty()) return false;
  std::string folder = resolved.path;
  // Slashes are turned into backslashes before the local-drive check, so "//server/share" is
  // caught as a UNC path too.
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  // Only paths on local drives: a UNC path would make the system log on to whatever server it names.
  if (root == kRootDrive && !IsLocalDrivePath(folder)) return false;
  if (folder.back() != '\\') folder.push_back('\\');
  const bool byDrive = root == kRootDrive;
  const std::size_t baseSize = resolved.base.size();
  bool cancelled = false;
  // A search lists few of the files it sees: their sizes are read only for those.
  const bool ok = source.Enumerate(
      folder,
      [&](const FolderEntry& e) {
        // Returning false from the callback stops the enumeration; entries gathered before the
        // cancel stay in the lists but the call reports failure.
        if (cancel != nullptr && cancel->load()) {
          cancelled = true;
          return false;
        }
        if (e.name == "." || e.name == ".." || e.hidden) return true;
        // The keyword and type filter apply to files only; folders always pass so a listing can
        // open them and a search can descend into them.
        if (!e.directory) {
          if (!keyword.empty() && Lower(e.name).find(keyword) == std::string::npos) return true;
          if (!PassesFilter(e.name, filter)) return true;
        } else if (folders != nullptr && e.reparse) {
          return true;  // junctions and links are not searched through: no cycles
        }
        std::string full = folder + e.name;
        std::int64_t size = 0;
        if (!e.directory) size = e.size >= 0 ? e.size : source.FileSize(full);
        // Drive entries carry their full path; macro entries are relative to the base: base
        // "D:\\Media\\" and full "D:\\Media\\Kids\\a.mp4" give "\\Kids\\a.mp4".
        std::string entryRpath = byDrive ? full : "\\" + full.substr(baseSize);
        StringMap entry{{"ppath", std::move(full)},
                        {"root", root},
                        {"rpath", std::move(entryRpath)},
                        {"filename", e.name},
                        {"filesize", std::to_string(size > 0 ? size : 0)},
                        {"filetype", e.directory ? "folder" : "file"}};
        // In a listing (no folder list) folders and files share one list; a search gets them apart
        // so it can descend.
        if (e.directory && folders != nullptr) {
          folders->push_back(std::move(entry));
        } else {
          files.push_back(std::move(entry));
        }
        return true;
      },
      keyword.empty());
  return ok && !cancelled;
}

// Built anew on each call, so drives that come and go show up; Downloads is listed only when it
// exists.
ObjectList FolderNavigator::TopLevel() {
  ObjectList entries;
  for (const char letter : source.Drives()) {
    const std::string drive = std::string(1, letter) + ":";
    entries.push_back({{"ppath", drive + "\\"},
                       {"root", kRootDrive},
                       {"rpath", drive + "\\"},
                       {"filename", drive},
                       {"filesize", "0"},
                       {"filetype", "drive"}});
  }
  entries.push_back({{"ppath", kRootPublic},
                     {"root", kRootPublic},
                     {"rpath", "\\"},
                     {"filename", "Public"},
                     {"filesize", "0"},
                     {"filetype", "folder"}});
  for (const Macro& m : kMacros) {
    if (m.folder > KnownFolder::Downloads) break;
    if (m.folder == KnownFolder::Downloads && !FolderExists(m.folder)) continue;
    entries.push_back(MacroEntry(m));
  }
  return entries;
}

// Cached after the first build. The build runs outside knownLock because FolderExists takes that
// same lock through KnownBase; two callers may both build, and the first one stored wins.
ObjectList FolderNavigator::PublicLevel() {
  {
    const std::lock_guard<std::mutex> guard(knownLock);
    if (publicLevel) return *publicLevel;
  }
  ObjectList entries{TopEntry(kRootTop)};
  for (const Macro& m : kMacros) {
    if (m.folder < KnownFolder::PublicVideo) continue;
    if (m.folder == KnownFolder::PublicDownloads && !FolderExists(m.folder)) continue;
    entries.push_back(MacroEntry(m));
  }
  const std::lock_guard<std::mutex> guard(knownLock);
  if (!publicLevel) publicLevel = entries;
  return *publicLevel;
}

// Returns no text (no reply at all) for a missing target or udid, a default root with a target
// other than video or audio, or a failed database read; other failures answer with totalcount -1.
std::optional<std::string> FolderNavigator::Navi(const RemotePacket& packet, const std::string& udid) {
  const std::string target = packet.GetValue("targetapp");
  if (target.empty() || udid.empty()) return std::nullopt;
  std::string root = packet.GetParam("root");
  std::string rpath = packet.GetParam("rpath");
  if (root.empty() || root == kRootDefault) {
    const SettingsRecord settings = store.Settings();
    bool useLast = false;
    std::string reserved;
    std::string home;
    if (target == kTargetVideo) {
      useLast = settings.videoUseLastFolder;
      reserved = settings.videoReservedFolderPath;
      home = "$(video)";
    } else if (target == kTargetAudio) {
      useLast = settings.audioUseLastFolder;
      reserved = settings.audioReservedFolderPath;
      home = "$(music)";
    } else {
      return std::nullopt;
    }
    // A phone with no saved row starts at its target's home macro; a database error gives no
    // reply.
    if (useLast) {
      bool noRow = false;
      if (!store.GetLastPath(udid, target, root, rpath, noRow)) {
        if (!noRow) return std::nullopt;  // the database failed
        root = home;
        rpath = "\\";
      }
    } else {
      // Without last-folder use, the reserved folder is opened as a drive path.
      root = kRootDrive;
      rpath = reserved;
    }
  }
  const std::string type = packet.GetParam("type");
  const int filter = FilterOf(type);

  RemotePacket reply;
  reply.SetCmd("navi");
  reply.SetValue("targetapp", target);
  reply.SetParam("type", filter == kFilterAll ? "all" : type);
  const auto failed = [&] {
    reply.SetParam("totalcount", "-1", true);
    return reply.Serialize();
  };

  ResolvedPath resolved = Resolve(root, rpath);
  // The two levels are listed without touching the folder source and are not searchable; they are
  // still saved as the last place.
  if (resolved.kind == RootKind::Top || resolved.kind == RootKind::Public) {
    reply.SetParam("naviroot", root);
    reply.SetParam("navirpath", "\\");
    reply.SetParam("searchable", "n");
    store.SetLastPath(root, "\\", udid, target);
    return ListingText(std::move(reply), resolved.kind == RootKind::Top ? TopLevel() : PublicLevel());
  }
  if (resolved.kind != RootKind::Folder) return failed();
  if (root == kRootDrive && !rpath.empty() && !IsLocalDrivePath(rpath)) return failed();

  // A folder that has disappeared falls back once to the target's home macro; anything still not a
  // directory, such as a file, fails.
  PathKind kind = resolved.path.empty() ? PathKind::Missing : source.Probe(resolved.path);
  if (kind == PathKind::Missing) {
    if (target == kTargetVideo) {
      root = "$(video)";
    } else if (target == kTargetAudio) {
      root = "$(music)";
    } else {
      return failed();
    }
    rpath = "\\";
    resolved = Resolve(root, rpath);
    kind = resolved.path.empty() ? PathKind::Missing : source.Probe(resolved.path);
  }
  if (kind != PathKind::Directory) return failed();
  // The ".." entry goes first, so frame trimming in ListingText, which keeps a prefix, never drops
  // it.
  ObjectList entries{DotDotEntry(root, rpath)};
  if (!ListFolder(root, rpath, filter, nullptr, entries, nullptr, std::string())) return failed();
  reply.SetParam("naviroot", root);
  reply.SetParam("navirpath", rpath);
  reply.SetParam("searchable", "y");
  // The last place is saved only after the folder was listed.
  store.SetLastPath(root, rpath, udid, target);
  return ListingText(std::move(reply), std::move(entries));
}

void FolderNavigator::OnNavi(const RemotePacket& packet, CVuzEruridHost* host) {
  if (host == nullptr) return;
  // The reply is queued to the host that asked; without text nothing is sent.
  const std::optional<std::string> text = Navi(packet, host->GetPeerInfo().udid);
  if (text) host->QueueMessage(MSG_TYPE_JSON, *text);
}

// Returns true when nothing runs. Otherwise raises the cancel flag and waits up to kCancelWaitMs;
// if the search still runs, the flag stays set so it stops later, the id is kept and false is
// returned.
bool FolderNavigator::CancelRunning() {
  std::unique_lock<std::mutex> guard(searchLock);
  if (!searchRunning) return true;
  cancelSearch = true;
  const bool ended =
      searchEnded.wait_for(guard, std::chrono::milliseconds(kCancelWaitMs), [&] { return !searchRunning; });
  if (ended) currentSearchId.clear();
  return ended;
}

void FolderNavigator::CancelSearch() { CancelRunning(); }

// Blocks new searches until AllowSearches and waits for every worker. The wait happens outside
// searchLock because each worker needs that lock to clear searchRunning.
void FolderNavigator::StopSearches() {
  {
    const std::lock_guard<std::mutex> guard(searchLock);
    searchesStopped = true;
    cancelSearch = true;
  }
  workers.WaitIdle();
  const std::lock_guard<std::mutex> guard(searchLock);
  currentSearchId.clear();
}

void FolderNavigator::AllowSearches() {
  const std::lock_guard<std::mutex> guard(searchLock);
  searchesStopped = false;
}

void FolderNavigator::OnSearchCancel(const RemotePacket& packet) {
  const std::string id = packet.GetParam("searchid");
  {
    const std::lock_guard<std::mutex> guard(searchLock);
    if (!searchRunning || id != currentSearchId) return;  // a stale id leaves the running search alone
  }
  CancelRunning();
}

// A "search" end carries totalcount 0 and moredata "n" to close the result stream; a
// "searchcancel" carries the id only. Sent into the session the search started in.
void FolderNavigator::SendSearchEnd(const std::string& targetApp, const std::string& searchId, std::uint64_t session,
                                    const char* cmd) {
  RemotePacket message;
  message.SetCmd(cmd);
  message.SetValue("targetapp", targetApp);
  message.SetParam("searchid", searchId);
  if (std::string(cmd) == "search") {
    message.SetParam("totalcount", "0");
    message.SetParam("moredata", "n");
  }
  link.SendJsonIn(session, message);
}

void FolderNavigator::OnSearch(const RemotePacket& packet) {
  // A new search first ends the running one; the phone sees the old search end before the new
  // results.
  if (!CancelRunning()) return;  // the running search would not end: this request is dropped
  SearchJob job;
  job.targetApp = packet.GetValue("targetapp");
  job.searchId = packet.GetParam("searchid");
  job.root = packet.GetParam("root");
  job.rpath = packet.GetParam("rpath");
  const std::string type = packet.GetParam("type");
  const std::string word = packet.GetParam("searchword");
  // Captured now so results never reach a later session.
  job.session = link.SessionNumber();
  if (job.targetApp.empty() || type.empty() || job.searchId.empty() || job.root.empty() || job.rpath.empty() ||
      word.empty()) {
    // Incomplete requests get an empty end reply when there is a target and id to address it to.
    if (!job.targetApp.empty() && !job.searchId.empty()) {
      SendSearchEnd(job.targetApp, job.searchId, job.session, "search");
    }
    return;
  }
  job.keyword = Lower(word);
  job.filter = FilterOf(type);
  {
    const std::lock_guard<std::mutex> guard(searchLock);
    // Stopped searches are dropped without a reply.
    if (searchesStopped) return;
    currentSearchId = job.searchId;
    cancelSearch = false;
    searchRunning = true;
    // Counted before the lock is let go: a stop that comes next waits for this search.
    workers.Spawn([this, job] {
      // Exceptions are swallowed so searchRunning is always cleared and waiters in CancelRunning
      // are woken.
      try {
        RunSearch(job);
      } catch (...) {}
      {
        const std::lock_guard<std::mutex> guard(searchLock);
        searchRunning = false;
      }
      searchEnded.notify_all();
    });
  }
}

bool FolderNavigator::SendResult(const SearchJob& job, ObjectList& files) {
  // A phone that reads slowly holds the search back instead of letting the queue grow without bound.
  while (link.PendingMessages() > kSearchQueueLimit) {
    if (cancelSearch.load() || link.SessionNumber() != job.session) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  RemotePacket message;
  message.SetCmd("search");
  message.SetValue("targetapp", job.targetApp);
  message.SetParam("searchid", job.searchId);
  message.SetParam("totalcount", std::to_string(files.size()));
  message.SetParam("moredata", "y");
  message.SetParamObjectList("files", files);
  // Example: 9 matches too large for a frame go out as the first 4, then the last 5, each half
  // split again if needed; a single oversized entry is sent as it is.
  if (files.size() > 1 && message.Serialize().size() > MAX_FRAME_PAYLOAD) {
    // Too many matches for one frame: two halves, in order.
    ObjectList second(std::make_move_iterator(files.begin() + static_cast<std::ptrdiff_t>(files.size() / 2)),
                      std::make_move_iterator(files.end()));
    files.resize(files.size() / 2);
    return SendResult(job, files) && SendResult(job, second);
  }
  return link.SendJsonIn(job.session, message);
}

void FolderNavigator::RunSearch(const SearchJob& job) {
  // Depth first, in enumeration order, without recursion: a deep tree cannot exhaust the stack.
  struct Level {
    std::vector<std::string> folders;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  // Returns false to end the whole search (cancel, or results that could not be sent). Folders
  // found here become a new stack level, so they are searched before the remaining siblings of
  // their parent.
  const auto visit = [&](const std::string& rpath) {
    ObjectList files;
    ObjectList folders;
    if (!ListFolder(job.root, rpath, job.filter, &cancelSearch, files, &folders, job.keyword)) {
      // A failed listing pushes no level, so nothing below that folder is searched.
      return !cancelSearch.load();  // an unreadable folder is left out; the search goes on
    }
    if (!files.empty() && !SendResult(job, files)) return false;
    Level level;
    level.folders.reserve(folders.size());
    for (StringMap& f : folders) level.folders.push_back(std::move(f["rpath"]));
    stack.push_back(std::move(level));
    return true;
  };
  bool go = visit(job.rpath);
  while (go && !stack.empty()) {
    Level& top = stack.back();
    if (top.next >= top.folders.size()) {
      stack.pop_back();
      continue;
    }
    const std::string next = std::move(top.folders[top.next++]);
    go = visit(next);
  }
  // Otherwise the phone always hears an end: "searchcancel" after a cancel, else an empty "search"
  // with moredata "n", also when a send failed.
  if (link.SessionNumber() != job.session) return;  // its phone is gone: nothing more to tell
  SendSearchEnd(job.targetApp, job.searchId, job.session, cancelSearch.load() ? "searchcancel" : "search");
}

}  // namespace VuzErurid::Controller
