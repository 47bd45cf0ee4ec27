// Natively the program's state lives under the XDG data folder (or ~/.local/share) and the older GUID
// place is ~/Documents: the same rules run and are tested as on Windows.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/digest.h"
#include "base/file_io.h"
#include "base/local_platform.h"
#include "base/profile_text.h"

namespace VuzErurid::LocalPlatform {

namespace fs = std::filesystem;

namespace {

std::string Home() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to the current folder.
  return home && *home ? home : ".";
}

// The bytes are taken as UTF-8 as they stand, without any conversion through the locale.
fs::path PathOf(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::optional<std::string> ReadAll(const std::string& path, std::size_t maxBytes) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(maxBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
  // The string shrinks to what was actually read, so a short file gives fewer bytes and an empty
  // file gives an empty string rather than nullopt.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

char Separator() { return '/'; }
bool RunsOnWindows() { return false; }
int AskWindowsMajor() { return 0; }

std::string UserDataBase() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return data;
  return Home() + "/.local/share";
}

std::string GuidBase() {
  const std::string base = UserDataBase();
  std::error_code ec;
  // Creation errors are ignored, and the path is returned even when the folder could not be made.
  fs::create_directories(PathOf(base), ec);
  return base;
}

std::string DocumentsBase() { return Home() + "/Documents"; }

std::string ProgramFilePath() {
  std::error_code ec;
  // This is the kernel's link to the running program; when it cannot be read the result is empty.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::u8string text = self.u8string();
  return std::string(text.begin(), text.end());
}

PathState QueryPath(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(PathOf(path), ec);
  // Missing is checked before the error code because fs::status also sets an error for a path that
  // does not exist; any other error gives Unknown.
  if (status.type() == fs::file_type::not_found) return PathState::Missing;
  if (ec) return PathState::Unknown;
  return PathState::Exists;
}

bool MakeFolder(const std::string& path) {
  std::error_code ec;
  // Returns false also when the folder already exists.
  return fs::create_directory(PathOf(path), ec);
}

bool CopyFileIfAbsent(const std::string& from, const std::string& to) {
  std::error_code ec;
  // skip_existing makes an existing target return false without setting an error, so the result is
  // true only when a new copy was made.
  return fs::copy_file(PathOf(from), PathOf(to), fs::copy_options::skip_existing, ec) && !ec;
}

std::optional<std::string> ReadFileHead(const std::string& path, std::size_t maxBytes) {
  // A folder is refused here before any read is tried.
  if (IsFolder(path)) return std::nullopt;
  return ReadAll(path, maxBytes);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush result reports whether every byte reached the stream.
  return static_cast<bool>(out.flush());
}

std::string ReadProfileValue(const std::string& file, const std::string& section, const std::string& key) {
  // Only the first 1 << 20 = 1048576 bytes are searched, and a missing file gives empty text.
  const auto content = ReadAll(file, 1 << 20);
  return content ? ProfileRead(*content, section, key) : std::string();
}

void WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value) {
  const std::string content = ReadAll(file, 1 << 20).value_or(std::string());
  // A missing file starts from empty text, and whether the write succeeds is not reported to the
  // caller.
  WriteWholeFile(file, ProfileWrite(content, section, key, value));
}

bool DeletePlainFile(const std::string& path) {
  struct stat info {};
  // lstat does not follow a final link. A missing file, or a missing folder on the way, counts as
  // already absent.
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
  // Symlinks, folders and other special files are refused.
  if (!S_ISREG(info.st_mode)) return false;
  // A link among the folders on the way makes the real path another one.
  char* real = ::realpath(path.c_str(), nullptr);
  // The two match only when path is already absolute and canonical, so a path such as /tmp/a/../b
  // or a relative name is never deleted.
  const bool same = real != nullptr && path == real;
  std::free(real);
  return same && ::unlink(path.c_str()) == 0;
}

std::string NewUuid() {
  unsigned char bytes[16];
  if (!StrongRandomBytes(bytes, sizeof bytes)) return {};
  // For example, 0xA7 becomes 0x47.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  // For example, 0xFF becomes 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the usual variant
  // Holds the 36 characters of the 8-4-4-4-12 form plus the terminator.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string ReadEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace VuzErurid::LocalPlatform
