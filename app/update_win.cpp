/*
 * Connects the update rules to the system: a cached AppInfo built from the registry's package name
 * and the local download-site settings, the web API check, and the launcher beside the program
 * file. GetAppInfo builds the info on first call under infoLock, and later callers share it until
 * ReleaseAppInfo. RunLauncher starts a copy of the launcher from its data folder;
 * AskLauncherForUpdate runs the launcher itself on a detached thread and reports back by posted
 * message.
 */
#include "app/update_win.h"

#include <shellapi.h>

#include <memory>
#include <mutex>
#include <thread>

#include "base/file_io.h"
#include "base/file_version.h"
#include "store/local_settings.h"
#include "base/local_platform.h"
#include "base/registry.h"
#include "base/scoped_win.h"
#include "base/text.h"
#include "store/http_client.h"
#include "store/web_api.h"

namespace VuzErurid::App {
namespace {

std::mutex infoLock;
// A reference from GetAppInfo must not be kept past ReleaseAppInfo, which frees this.
std::unique_ptr<AppInfo> info;

std::string ProgramFolder() {
  const std::string path = LocalPlatform::ProgramFilePath();
  const std::size_t slash = path.find_last_of("\\/");
  // Everything before the last slash of either kind, e.g. "C:\App\x.exe" gives "C:\App"; empty
  // when the path has no slash.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string SettingOr(const char* key, const std::string& builtIn) {
  const std::string value = ReadLocalSetting(key);
  return value.empty() ? builtIn : value;
}

std::string ReadShellFolder(HKEY root, const wchar_t* value) {
  wchar_t buffer[512] = {};
  // One wchar_t is held back so the zeroed buffer stays terminated even when the value fills the
  // rest without a terminator.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  ScopedRegKey key;
  if (::RegOpenKeyExW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0, KEY_READ,
                      key.Receive()) != ERROR_SUCCESS) {
    return {};
  }
  const LONG result = ::RegQueryValueExW(key.Get(), value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // A failed read, including one too long for the buffer, or a non-text type gives an empty text,
  // and the caller tries its next folder.
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  return ToUtf8(buffer);
}

}  // namespace

const AppInfo& GetAppInfo() {
  const std::lock_guard<std::mutex> guard(infoLock);
  // The lock is held while the registry and settings are read, so concurrent first calls build the
  // info only once.
  if (!info) {
    std::string package;
    if (auto value = ReadRegistryText(RegistryRoot::LocalMachine, "SOFTWARE\\NORVALE\\DuvOdedov2", "packagename")) {
      package = *value;
    }
    const DownloadSites builtIn = BuiltInDownloadSites();
    const DownloadSites sites{SettingOr(kBrandDownloadUrlSetting, builtIn.brand),
                              SettingOr(kVendorDownloadUrlSetting, builtIn.vendor)};
    info = std::make_unique<AppInfo>(MakeAppInfo(package, Controller::ConfiguredWebServiceAddresses().webApi, sites));
  }
  return *info;
}

void ReleaseAppInfo() {
  const std::lock_guard<std::mutex> guard(infoLock);
  info.reset();
}

std::string GetOwnFileVersionString() { return GetFileVersionString(LocalPlatform::ProgramFilePath()); }

UpdateDecision CheckForUpdate(const std::string& languageCode) {
  const std::string address = AuthUrlFor(GetAppInfo(), languageCode);
  const std::string own = GetOwnFileVersionString();
  // Without an own version or an address no request is made and the decision stays kCheckFailed.
  if (own.empty() || address.empty()) return {};
  int status = 0;
  const std::string body = Controller::HttpGet(address, status, 1000);
  return DecideUpdate(own, status, body);
}

std::string GetVersionIniUrl(const std::string& languageCode) { return VersionIniUrlFor(GetAppInfo(), languageCode); }

std::string GetLauncherIniPath(const std::string& languageCode) {
  return JoinWithOneBackslash(ProgramFolder(), LauncherIniNameFor(languageCode));
}

std::string GetLauncherPath() { return JoinWithOneBackslash(ProgramFolder(), kLauncherFileName); }

std::string GetLauncherDataFolder() {
  std::string base = ReadShellFolder(HKEY_CURRENT_USER, L"Common AppData");
  if (base.empty()) base = ReadShellFolder(HKEY_CURRENT_USER, L"AppData");
  if (base.empty()) base = ReadShellFolder(HKEY_CURRENT_USER, L"Personal");
  if (base.empty()) base = ReadShellFolder(HKEY_LOCAL_MACHINE, L"Personal");
  if (base.empty()) base = ProgramFolder() + "\\";
  std::string folder = JoinWithOneBackslash(JoinWithOneBackslash(base, "NORVALE"), "DuvOdedov2");
  if (!IsFolder(folder)) {
    // Creates each parent in turn, cutting at every backslash; positions up to 2 are skipped so a
    // drive prefix such as "C:" is not passed as a folder. Errors such as an existing folder are
    // ignored.
    for (std::size_t i = folder.find('\\'); i != std::string::npos; i = folder.find('\\', i + 1)) {
      if (i > 2) ::CreateDirectoryW(ToWide(folder.substr(0, i)).c_str(), nullptr);
    }
    ::CreateDirectoryW(ToWide(folder).c_str(), nullptr);
  }
  if (!IsFolder(folder)) folder = ProgramFolder();
  if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
  return folder;
}

bool RunLauncher(const std::string& command, const std::string& versionUrl, const std::string& iniPath) {
  const std::string programFolder = ProgramFolder();
  ::SetCurrentDirectoryW(ToWide(programFolder).c_str());
  const std::string source = GetLauncherPath();
  const std::string target = GetLauncherDataFolder() + "_" + kLauncherFileName;
  // FALSE lets an older copy be overwritten; if copying fails, nothing is started.
  if (!::CopyFileW(ToWide(source).c_str(), ToWide(target).c_str(), FALSE)) return false;
  const std::wstring parameters = ToWide(LauncherRunParameters(command, versionUrl, iniPath));
  const HINSTANCE result =
      ::ShellExecuteW(nullptr, L"open", ToWide(target).c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool AskLauncherForUpdate(HWND window, const std::string& launcherPath, const std::string& versionUrl,
                          const std::string& iniPath) {
  if (!PathExists(launcherPath)) return false;
  const auto handle = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window));
  std::wstring commandLine = ToWide(LauncherCheckCommandLine(launcherPath, versionUrl, iniPath, handle));
  const std::wstring application = ToWide(launcherPath);
  const std::wstring folder = ToWide(ProgramFolder());
  try {
    // The thread captures copies of what it needs, so it outlives this call; the lambda is mutable
    // because CreateProcessW may write into commandLine's buffer.
    std::thread([window, commandLine, application, folder]() mutable {
      try {
        ::SetCurrentDirectoryW(folder.c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        // The path is both the application name and the quoted first word: no search, no splitting.
        if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process)) {
          return;
        }
        std::optional<unsigned long> exitCode;
        {
          const ScopedHandle thread(process.hThread);
          const ScopedHandle launcher(process.hProcess);
          // Waits at most kLauncherWaitMs; after a time-out exitCode stays empty, the answer
          // becomes 5, and the launcher is left running.
          if (::WaitForSingleObject(launcher.Get(), kLauncherWaitMs) == WAIT_OBJECT_0) {
            DWORD code = 0;
            if (::GetExitCodeProcess(launcher.Get(), &code)) exitCode = code;
          }
        }
        // The window may have closed during the wait, so the answer is only posted to one that
        // still exists.
        if (::IsWindow(window)) {
          ::PostMessageW(window, UM_ABOUT_UPDATE_STATE, static_cast<WPARAM>(LauncherAnswer(exitCode)), 0);
        }
      } catch (...) {}
    }).detach();
  } catch (...) {
    // Only failing to start the thread gives false; a launcher that cannot be started is noticed
    // later on the thread and simply posts nothing.
    return false;
  }
  return true;
}

// Each callback looks up its paths and addresses at call time, from the language code it is given.
UpdateLauncher MakeUpdateLauncher() {
  UpdateLauncher launcher;
  launcher.ownVersion = [] { return GetOwnFileVersionString(); };
  launcher.askForUpdate = [](HWND window, const std::string& code) {
    return AskLauncherForUpdate(window, GetLauncherPath(), GetVersionIniUrl(code), GetLauncherIniPath(code));
  };
  launcher.runUpdate = [](const std::string& code) {
    return RunLauncher("run", GetVersionIniUrl(code), GetLauncherIniPath(code));
  };
  return launcher;
}

}  // namespace VuzErurid::App
