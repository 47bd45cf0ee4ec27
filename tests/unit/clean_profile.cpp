/*
 * Helpers that point the program's local state at throwaway places and read or write files by
 * UTF-8 path. Every profile helper first calls PointNativeProfile, so on non-Windows builds HOME
 * and XDG_DATA_HOME are redirected before any base folder is asked for. ResetProfile resets the
 * data folder choice and forgets kept paths before it deletes folders and registry values.
 */
#include "tests/unit/clean_profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "base/local_platform.h"
#include "store/local_settings.h"
#include "base/registry.h"

namespace VuzErurid::Testing {

namespace fs = std::filesystem;

namespace {

// Goes through std::u8string so the text's bytes are taken as UTF-8 rather than in the narrow
// native encoding.
fs::path PathOf(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string TextOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void PointNativeProfile() {
#ifndef _WIN32
  // Natively the user's folders are never touched: the profile is a folder of this test program.
  static bool done = false;
  // The static flag makes the redirect happen once per process, so every later call sees the same
  // home.
  if (done) return;
  done = true;
  std::error_code ec;
  // The process id keeps concurrent test programs apart; removing first drops a folder left behind
  // by an earlier process with the same id.
  const fs::path home = fs::temp_directory_path() / ("duv-profile-" + std::to_string(::getpid()));
  fs::remove_all(home, ec);
  fs::create_directories(home, ec);
  ::setenv("HOME", TextOf(home).c_str(), 1);
  ::setenv("XDG_DATA_HOME", TextOf(home / "data").c_str(), 1);
#endif
}

}  // namespace

std::string AppDataBase() {
  PointNativeProfile();
  return LocalPlatform::GuidBase();
}

std::string DocumentsBase() {
  PointNativeProfile();
  return LocalPlatform::DocumentsBase();
}

void ResetProfile() {
  PointNativeProfile();
  UseDataFolder("");
  ForgetLocalPaths();
  std::error_code ec;
  fs::remove_all(PathOf(AppDataBase()) / "NORVALE", ec);
  fs::remove_all(PathOf(DocumentsBase()) / "NORVALE", ec);
  DeleteRegistryValue(RegistryRoot::CurrentUser, kRunKey, kAutoRunValueName);
  DeleteRegistryValue(RegistryRoot::CurrentUser, "SOFTWARE\\NORVALE", "AppUniqId");
}

std::string ReadFileBytes(const std::string& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream in(PathOf(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // Missing parent folders are created first, and trunc replaces any earlier content.
  fs::create_directories(PathOf(path).parent_path(), ec);
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(PathOf(path), ec);
}

std::string Utf16(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string TempFolder(const std::string& name) {
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path() / PathOf(name);
  // Only removes: the returned folder does not exist yet.
  fs::remove_all(folder, ec);
  return TextOf(folder);
}

}  // namespace VuzErurid::Testing
