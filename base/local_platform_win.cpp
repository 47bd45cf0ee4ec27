/*
 * Implements the platform layer on Windows. Each function converts its UTF-8 arguments with
 * ToWide, calls the matching Win32, shell, network or RPC function, and converts text results back
 * with ToUtf8. Failures become empty strings, false, nullopt or zero rather than errors.
 * DeletePlainFile does the most work: it opens the name itself, checks the handle's attributes and
 * final path, and only then marks the file for deletion through that same handle.
 */
#include <windows.h>
#include <lm.h>
#include <rpc.h>
#include <shlobj.h>
#include <knownfolders.h>

#include "base/local_platform.h"
#include "base/scoped_win.h"
#include "base/windows_version.h"
#include "base/text.h"

namespace VuzErurid::LocalPlatform {

namespace {

std::string SpecialFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  // Any failure gives empty text.
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return ToUtf8(buffer);
}

// "\\?\C:\a" -> "C:\a", "\\?\UNC\server\share" -> "\\server\share".
std::wstring WithoutLongPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

char Separator() { return '\\'; }
bool RunsOnWindows() { return true; }

int AskWindowsMajor() {
  WKSTA_INFO_100* info = nullptr;
  int major = 0;
  if (NetWkstaGetInfo(nullptr, 100, reinterpret_cast<LPBYTE*>(&info)) == NERR_Success && info) {
    major = static_cast<int>(info->wki100_ver_major);
  }
  // The buffer is freed whenever the call set the pointer, even when the call reported failure.
  if (info) NetApiBufferFree(info);
  return major;
}

std::string UserDataBase() {
  std::string base;
  // The known-folder call is tried only when IsLegacyWindows is false. Otherwise, or when that
  // call fails, the older CSIDL_APPDATA lookup fills the base.
  if (!IsLegacyWindows()) {
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path)) && path) base = ToUtf8(path);
    CoTaskMemFree(path);
  }
  if (base.empty()) base = SpecialFolder(CSIDL_APPDATA);
  return base;
}

// CSIDL_FLAG_CREATE makes the folder when it does not exist yet.
std::string GuidBase() { return SpecialFolder(CSIDL_APPDATA | CSIDL_FLAG_CREATE); }
std::string DocumentsBase() { return SpecialFolder(CSIDL_PERSONAL | CSIDL_FLAG_CREATE); }

std::string ProgramFilePath() {
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length equal to the buffer size means the name was cut short, so the result is empty rather
  // than truncated.
  if (length == 0 || length >= buffer.size()) return {};
  buffer.resize(length);
  return ToUtf8(buffer);
}

PathState QueryPath(const std::string& path) {
  if (GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return PathState::Exists;
  const DWORD error = GetLastError();
  // A missing file, or a missing folder on the way, is Missing; any other error, such as denied
  // access, is Unknown.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathState::Missing : PathState::Unknown;
}

// Fails also when the folder already exists.
bool MakeFolder(const std::string& path) { return CreateDirectoryW(ToWide(path).c_str(), nullptr) != 0; }

bool CopyFileIfAbsent(const std::string& from, const std::string& to) {
  // TRUE makes the copy fail when the target exists, so false covers both an existing target and a
  // real failure.
  return CopyFileW(ToWide(from).c_str(), ToWide(to).c_str(), TRUE) != 0;
}

std::optional<std::string> ReadFileHead(const std::string& path, std::size_t maxBytes) {
  ScopedHandle file;
  // Read only: a read-only GUID file must still give the same identity.
  file.Reset(
      CreateFileW(ToWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Share mode 0 asks for exclusive access, so both a missing file and one already open elsewhere
  // give nullopt.
  if (!file) return std::nullopt;
  std::string bytes(maxBytes, '\0');
  DWORD got = 0;
  // A failed read gives an empty string rather than nullopt, since the file did open.
  if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(maxBytes), &got, nullptr)) got = 0;
  bytes.resize(got);
  return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  ScopedHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // OPEN_ALWAYS creates a missing file and opens an existing one positioned at its start.
  if (!file) return false;
  // Emptied first: a shorter text must not leave the old tail behind.
  if (!SetEndOfFile(file.Get())) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string ReadProfileValue(const std::string& file, const std::string& section, const std::string& key) {
  wchar_t buffer[1024] = {};
  // A missing file, section or key gives the empty default, and the 1024-unit buffer keeps at most
  // 1023 characters.
  GetPrivateProfileStringW(ToWide(section).c_str(), ToWide(key).c_str(), L"", buffer, 1024, ToWide(file).c_str());
  return ToUtf8(buffer);
}

void WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value) {
  // The system's result is not passed on, so the caller cannot see a failed write.
  WritePrivateProfileStringW(ToWide(section).c_str(), ToWide(key).c_str(), ToWide(value).c_str(), ToWide(file).c_str());
}

bool DeletePlainFile(const std::string& path) {
  const std::wstring wide = ToWide(path);
  ScopedHandle file;
  // The name itself, not what a link or junction named so would lead to.
  file.Reset(CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    // Nothing at the name, or a missing folder on the way, counts as already deleted.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.Get(), &info)) return false;
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open at all, so this attribute check is what refuses
  // it. The reparse-point bit catches a link or junction opened as itself.
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Where the file opened really lies: a junction or link on the way makes this another path.
  std::wstring final(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file.Get(), final.data(), static_cast<DWORD>(final.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // A zero length or a full buffer means the final path is unknown or cut short, and nothing is
  // deleted.
  if (length == 0 || length >= final.size()) return false;
  final.resize(length);
  const std::wstring found = WithoutLongPrefix(final);
  // The comparison ignores case, and path must be the full, normalized DOS path to match. For
  // example, C:\Data\x.txt matches a final \\?\C:\Data\X.TXT once the prefix is removed.
  if (CompareStringOrdinal(found.c_str(), static_cast<int>(found.size()), wide.c_str(), static_cast<int>(wide.size()),
                           TRUE) != CSTR_EQUAL) {
    return false;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  // This marks the file for deletion on this handle. The file goes once the handle closes at scope
  // end, and no other file can take its place in between.
  return SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

std::string NewUuid() {
  UUID uuid;
  // Any status other than RPC_S_OK gives empty text.
  if (UuidCreate(&uuid) != RPC_S_OK) return {};
  RPC_WSTR text = nullptr;
  if (UuidToStringW(&uuid, &text) != RPC_S_OK || !text) return {};
  std::string result = ToUtf8(reinterpret_cast<wchar_t*>(text));
  RpcStringFreeW(&text);
  return result;
}

std::string ReadEnvironment(const char* name) {
  const std::wstring wideName = ToWide(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  // The first call returns the size including the terminator, and zero means the variable is
  // unset.
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  // The second call returns the count without the terminator. A count not below size means the
  // variable grew in between, so empty text is returned.
  if (written == 0 || written >= size) return {};
  value.resize(written);
  return ToUtf8(value);
}

}  // namespace VuzErurid::LocalPlatform
