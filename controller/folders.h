#pragma once
// The file system as folder navigation sees it: Windows paths ("X:\folder\"), one enumeration in the
// system's order, the drives and the well-known folders.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VuzErurid::Controller {

struct FolderEntry {
  std::string name;  // UTF-8
  bool directory = false;
  bool hidden = false;    // hidden or system: never listed
  bool reparse = false;   // a junction or symbolic link: listed, never searched through
  std::int64_t size = 0;  // from the enumeration itself; 0 for folders; -1 when not read (see Enumerate)
};

enum class PathKind { Missing, Directory, File, Unreadable };

// Well-known folders, in the order of the root macros.
enum class KnownFolder {
  Video,
  Music,
  Desktop,
  Documents,
  Downloads,
  PublicVideo,
  PublicMusic,
  PublicDesktop,
  PublicDocuments,
  PublicDownloads
};

class IFolderSource {
 public:
  virtual ~IFolderSource() = default;
  // Calls onEntry for each entry of `folder` (ending with a backslash) in the system's order, "." and ".."
  // included as the system gives them; stops early when onEntry returns false. False when the folder
  // cannot be enumerated at all. Without `sizes` a source may leave file sizes at -1 where reading them
  // would cost more than the enumeration; FileSize reads one then.
  virtual bool Enumerate(const std::string& folder, const std::function<bool(const FolderEntry&)>& onEntry,
                         bool sizes = true) = 0;
  // The size of one file; -1 when it cannot be read.
  virtual std::int64_t FileSize(const std::string& path) = 0;
  virtual PathKind Probe(const std::string& path) = 0;
  // Letters C to Z of the drives that exist and are removable, fixed or CD-ROM, in letter order.
  virtual std::vector<char> Drives() = 0;
  // The folder's path, or empty where the system has none.
  virtual std::string KnownFolderPath(KnownFolder folder) = 0;
  virtual bool CreateFolder(const std::string& path) = 0;
};

// The system's file system (FindFirstFileExW and the shell's known folders on Windows). Elsewhere it
// serves mapped drives: `drives` maps a letter to a local folder, `known` a well-known folder to a path
// on such a drive; both are ignored on Windows.
struct FolderMapping {
  std::vector<std::pair<char, std::string>> drives;
  std::vector<std::pair<KnownFolder, std::string>> known;
};
std::unique_ptr<IFolderSource> CreateSystemFolderSource(const FolderMapping& mapping);

}  // namespace VuzErurid::Controller
