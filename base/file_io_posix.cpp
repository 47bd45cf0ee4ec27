/*
 * Plain POSIX and std::filesystem calls on the UTF-8 path; the queries pass an error_code, so a
 * failed query reads as false instead of throwing.
 */
#include "base/file_io.h"

#include <sys/stat.h>

#include <filesystem>

namespace VuzErurid {

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

namespace {
std::filesystem::path PathOf(const std::string& text) {
  // Takes the bytes as UTF-8 through a u8string.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
}  // namespace

bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(PathOf(path), ec);
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(PathOf(path), ec);
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(PathOf(path), ec) && !std::filesystem::is_directory(PathOf(path), ec);
}

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  // stat follows links; any failure gives -1.
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace VuzErurid
