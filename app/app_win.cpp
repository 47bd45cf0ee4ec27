#include "app/app_win.h"

#include <commctrl.h>
#include <objbase.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <cstdio>

#include "app/firewall.h"
#include "app/hidden_dialog_win.h"
#include "app/pipe_record.h"
#include "app/single_instance_win.h"
#include "app/update_win.h"
#include "store/local_settings.h"
#include "base/text.h"
#include "net/socket.h"
#include "store/usage_log.h"
#include "store/web_api.h"
#include "ui/language_ids.h"
#include "ui/window_win.h"

namespace VuzErurid::App {
namespace {

using ChangeFilterFn = BOOL(WINAPI*)(UINT, DWORD);

// ChangeWindowMessageFilter where the system has it (1 add, 2 remove).
bool ChangeCopyDataFilter(DWORD action) {
  HMODULE user32 = ::GetModuleHandleW(L"USER32.DLL");
  if (!user32) return false;
  auto change =
      reinterpret_cast<ChangeFilterFn>(reinterpret_cast<void*>(::GetProcAddress(user32, "ChangeWindowMessageFilter")));
  return change && change(WM_COPYDATA, action);
}

void PlainMessage(const std::wstring& text) { ::MessageBoxW(nullptr, text.c_str(), L"DuvOdedov2", MB_OK); }

}  // namespace

bool CVuzEruridWApp::LocalLanguageState::WriteLocalSetting(const std::string& key, const std::string& value) {
  VuzErurid::WriteLocalSetting(key, value);
  return true;
}

bool CVuzEruridWApp::LocalLanguageState::IsLegacyWindows() { return VuzErurid::IsLegacyWindows(); }

CVuzEruridWApp::CVuzEruridWApp() : languages(View::SystemLanguageModules(), languageState) {}

CVuzEruridWApp::~CVuzEruridWApp() = default;

std::string WriteBuildInfo() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH, folder);
  if (length == 0 || length > MAX_PATH) return {};
  wchar_t path[MAX_PATH + 1] = {};
  if (::GetTempFileNameW(folder, L"NV", 0, path) == 0) return {};
  FILE* file = _wfopen(path, L"wb");
  if (!file) return {};
  static const char kInfo[] = "Protocol : V1.6\r\nDate : 20170602";
  static_assert(sizeof(kInfo) - 1 == 32);
  std::fwrite(kInfo, 1, sizeof(kInfo) - 1, file);
  std::fclose(file);
  ::ShellExecuteW(nullptr, L"open", L"notepad.exe", path, nullptr, SW_SHOWNORMAL);
  return ToUtf8(path);
}

void CVuzEruridWApp::RunOneShot(CommandSwitch value) {
  switch (value) {
    case CommandSwitch::BuildInfo: WriteBuildInfo(); break;
    case CommandSwitch::Unreg:
      UnregisterFromFirewall();
      // Run elevated by the uninstaller in a folder the user may change: only our own two files, by
      // name, and never through a junction or link.
      DeleteOwnDataFiles();
      break;
    default: {
      const std::string_view line = AnnouncementOf(value);
      if (!line.empty()) {
        std::printf("%.*s", static_cast<int>(line.size()), line.data());
        std::fflush(stdout);
      }
      RegisterInFirewall(FirewallProtocolOf(value));
      break;
    }
  }
}

bool CVuzEruridWApp::ChooseLanguage() {
  // The saved code when its library is there, otherwise the registry's default choice; the code in
  // effect is written back to "LastLangCode".
  return languages.ApplySavedChoice(ReadLocalSetting(View::kLastLangCodeKey));
}

bool CVuzEruridWApp::InitInstance(const std::string& commandTail) {
  // 1. The command line, before anything else.
  const CommandSwitch value = ParseCommandSwitch(commandTail);
  if (IsOneShot(value)) {
    RunOneShot(value);
    return false;
  }
  trayStart = value == CommandSwitch::Tray;

  // 2. One instance: a second start asks the first to show itself and ends.
  SingleInstancePipe pipe;
  const int created = pipe.Create();
  if (created == 1) {
    SingleInstancePipe::Send(PIPE_CMD_ACTIVATE);
    return false;
  }
  if (created != 0) {
    PlainMessage(L"\uD30C\uC774\uD504 \uC0DD\uC131 \uC2E4\uD328!");
    return false;
  }

  // 3. The hidden dialog's class, named by the language libraries' template 102.
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  View::RegisterDialogClass(L"DuvOdedov2", instance);

  // 4, 5. The language libraries and the language in use.
  if (languages.ScanFolder(GetLanguageFolder()) == 0) {
    pipe.Stop();
    return false;
  }
  if (!ChooseLanguage()) {
    PlainMessage(L"Resource Dll Load Fail..");
    pipe.Stop();
    return false;
  }

  // 6. The start-up usage record.
  Controller::SendUsageLog(Controller::ConfiguredWebServiceAddresses().usageLog,
                           Controller::MakeUsageRecord(languages.CurrentCode()));

  // 7, 8. COM for this thread, the common controls.
  comStarted = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);

  // 10. Sockets.
  if (!Controller::sock::Startup()) {
    PlainMessage(ToWide(View::LoadLangString(IDS_SOCKETS_FAILED)));
    pipe.Stop();
    return false;
  }

  // 12. GDI+ for the skinned windows.
  Gdiplus::GdiplusStartupInput gdiplus;
  if (Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplus, nullptr) != Gdiplus::Ok) gdiplusToken = 0;

  // 13. The players talk to us with WM_COPYDATA, also from a lower integrity level.
  messageFilterAdded = ChangeCopyDataFilter(1);

  // 14. The hidden main dialog, run until the program ends.
  {
    CVuzEruridWDlg dialog(languages, trayStart);
    if (dialog.Create()) {
      pipe.Serve(dialog.Handle());
      dialog.RunModal();
    }
    // 15. The pipe listener ends before the dialog object goes.
    pipe.Stop();
  }
  return false;
}

int CVuzEruridWApp::ExitInstance() {
  if (messageFilterAdded) ChangeCopyDataFilter(2);
  if (gdiplusToken) Gdiplus::GdiplusShutdown(gdiplusToken);
  gdiplusToken = 0;
  if (comStarted) ::CoUninitialize();
  comStarted = false;
  languages.ReleaseAll();
  ReleaseAppInfo();
  return 0;
}

}  // namespace VuzErurid::App

namespace {

// Only the system folder is searched for libraries loaded by name, never the current or program folder.
void RestrictLibrarySearch() {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  using SetDefaultFn = BOOL(WINAPI*)(DWORD);
  if (auto setDefault = reinterpret_cast<SetDefaultFn>(
          reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")))) {
    setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  ::SetDllDirectoryW(L"");
  using SetSearchModeFn = BOOL(WINAPI*)(DWORD);
  if (auto setMode =
          reinterpret_cast<SetSearchModeFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetSearchPathMode")))) {
    setMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  RestrictLibrarySearch();
  const std::string tail(VuzErurid::App::CommandLineTail(VuzErurid::ToUtf8(::GetCommandLineW())));
  VuzErurid::App::CVuzEruridWApp app;
  app.InitInstance(tail);
  return app.ExitInstance();
}
