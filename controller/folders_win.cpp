#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "base/file_io.h"
#include "base/text.h"
#include "controller/folders.h"

namespace VuzErurid::Controller {
namespace {

const KNOWNFOLDERID& IdOf(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Video: return FOLDERID_Videos;
    case KnownFolder::Music: return FOLDERID_Music;
    case KnownFolder::Desktop: return FOLDERID_Desktop;
    case KnownFolder::Documents: return FOLDERID_Documents;
    case KnownFolder::Downloads: return FOLDERID_Downloads;
    case KnownFolder::PublicVideo: return FOLDERID_PublicVideos;
    case KnownFolder::PublicMusic: return FOLDERID_PublicMusic;
    case KnownFolder::PublicDesktop: return FOLDERID_PublicDesktop;
    case KnownFolder::PublicDocuments: return FOLDERID_PublicDocuments;
    case KnownFolder::PublicDownloads: return FOLDERID_PublicDownloads;
  }
  return FOLDERID_Documents;
}

class SystemFolderSource final : public IFolderSource {
 public:
  bool Enumerate(const std::string& folder, const std::function<bool(const FolderEntry&)>& onEntry, bool) override {
    const std::wstring pattern = ToWide(folder) + L"*.*";
    WIN32_FIND_DATAW data;
    // Names, attributes and sizes all come from the enumeration: no file is opened per entry.
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return false;
    FolderEntry entry;
    do {
      const DWORD a = data.dwFileAttributes;
      entry.name = ToUtf8(data.cFileName);
      entry.directory = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
      entry.hidden = (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
      entry.reparse = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      entry.size =
          entry.directory
              ? 0
              : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
      if (!onEntry(entry)) break;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
  }

  std::int64_t FileSize(const std::string& path) override { return VuzErurid::FileSize(path); }

  PathKind Probe(const std::string& path) override {
    const DWORD a = GetFileAttributesW(ToWide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
      const DWORD e = GetLastError();
      return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? PathKind::Missing : PathKind::Unreadable;
    }
    return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Directory : PathKind::File;
  }

  std::vector<char> Drives() override {
    std::vector<char> letters;
    const DWORD present = GetLogicalDrives();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
      if ((present & (1u << (letter - 'A'))) == 0) continue;
      const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
      const UINT type = GetDriveTypeW(root);
      if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_CDROM) letters.push_back(letter);
    }
    return letters;
  }

  std::string KnownFolderPath(KnownFolder folder) override {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(IdOf(folder), 0, nullptr, &path)) && path != nullptr) out = ToUtf8(path);
    CoTaskMemFree(path);
    return out;
  }

  bool CreateFolder(const std::string& path) override { return CreateDirectoryW(ToWide(path).c_str(), nullptr) != 0; }
};

}  // namespace

std::unique_ptr<IFolderSource> CreateSystemFolderSource(const FolderMapping&) {
  return std::make_unique<SystemFolderSource>();
}

}  // namespace VuzErurid::Controller
