#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "base/file_io.h"
#include "controller/folders.h"

namespace VuzErurid::Controller {
namespace {

// Windows paths on mapped drives: "D:\a\b\" is the local folder mapped to D, then "a/b/".
class MappedFolderSource final : public IFolderSource {
 public:
  explicit MappedFolderSource(const FolderMapping& mapping) : mapping(mapping) {}

  bool Enumerate(const std::string& folder, const std::function<bool(const FolderEntry&)>& onEntry,
                 bool sizes) override {
    std::string local;
    if (!ToLocal(folder, local)) return false;
    DIR* dir = opendir(local.c_str());
    if (dir == nullptr) return false;
    const int fd = dirfd(dir);
    FolderEntry entry;
    while (const dirent* d = readdir(dir)) {
      entry.name = d->d_name;
      if (entry.name.find('\\') != std::string::npos) continue;  // no such name exists on Windows
      entry.hidden = entry.name.size() > 0 && entry.name[0] == '.' && entry.name != "." && entry.name != "..";
      if (!sizes && (d->d_type == DT_DIR || d->d_type == DT_REG)) {
        // The type is known without a look at the entry: the size is read later if it is needed.
        entry.reparse = false;
        entry.directory = d->d_type == DT_DIR;
        entry.size = entry.directory ? 0 : -1;
      } else {
        struct stat st {};
        if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // attributes unreadable
        entry.reparse = S_ISLNK(st.st_mode);
        if (entry.reparse) {
          struct stat target {};
          entry.directory = fstatat(fd, d->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        } else {
          entry.directory = S_ISDIR(st.st_mode);
        }
        entry.size = entry.directory ? 0 : static_cast<std::int64_t>(st.st_size);
      }
      if (!onEntry(entry)) break;
    }
    closedir(dir);
    return true;
  }

  std::int64_t FileSize(const std::string& path) override {
    std::string local;
    if (!ToLocal(path, local)) return -1;
    return VuzErurid::FileSize(local);
  }

  PathKind Probe(const std::string& path) override {
    std::string local;
    if (!ToLocal(path, local)) return PathKind::Missing;
    struct stat st {};
    if (stat(local.c_str(), &st) != 0)
      return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unreadable;
    return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
  }

  std::vector<char> Drives() override {
    std::vector<char> letters;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
      for (const auto& [l, folder] : mapping.drives) {
        if (std::toupper(static_cast<unsigned char>(l)) == letter) {
          letters.push_back(letter);
          break;
        }
      }
    }
    return letters;
  }

  std::string KnownFolderPath(KnownFolder folder) override {
    for (const auto& [which, path] : mapping.known) {
      if (which == folder) return path;
    }
    return {};
  }

  bool CreateFolder(const std::string& path) override {
    std::string local;
    return ToLocal(path, local) && mkdir(local.c_str(), 0755) == 0;
  }

 private:
  bool ToLocal(const std::string& path, std::string& local) const {
    if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    for (const auto& [l, folder] : mapping.drives) {
      if (std::toupper(static_cast<unsigned char>(l)) != letter) continue;
      local = folder;
      if (local.empty() || local.back() != '/') local.push_back('/');
      for (std::size_t i = 3; i < path.size(); ++i) local.push_back(path[i] == '\\' ? '/' : path[i]);
      return true;
    }
    return false;
  }

  const FolderMapping mapping;
};

}  // namespace

std::unique_ptr<IFolderSource> CreateSystemFolderSource(const FolderMapping& mapping) {
  return std::make_unique<MappedFolderSource>(mapping);
}

}  // namespace VuzErurid::Controller
