/*
 * Runs the Windows program from a dialog that is never shown. It owns the tray icon, the appbar
 * registration, the pairing and power popups and the program parts, and it drives start-up as a
 * chain of posted messages. OnInit builds the parts and starts the network wait. The wait posts
 * UM_NETWORK_READY: with a connection reported, an update check runs on a worker thread and its
 * decision returns as UM_UPDATE_RESULT; without one, the controller starts at once. Every path
 * ends in StartControllerOnce, which starts the parts and opens the main window. ExitApplication
 * and OnDestroy take things down in a fixed order, and the exiting flag makes late messages and
 * returning message boxes do nothing.
 */
#include "app/hidden_dialog_win.h"

#include <wininet.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "windows/tutorial_promotion_popups_win.h"
#include "windows/power_option_window_win.h"
#include "app/program_parts.h"
#include "app/single_instance_win.h"
#include "app/update_win.h"
#include "base/local_platform.h"
#include "store/local_settings.h"
#include "base/test_switches.h"
#include "base/text.h"
#include "controller/power.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/ui_font.h"

namespace VuzErurid::App {
namespace {

using View::LoadLangString;

// Connected as the system reports it: a modem, LAN or proxy connection, or a configured one.
bool InternetReported() {
  DWORD flags = 0;
  // The call must succeed and at least one of the four connection kinds must be set. A flags value
  // of zero counts as not connected, and the wait then goes on.
  return ::InternetGetConnectedState(&flags, 0) &&
         (flags & (INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY |
                   INTERNET_CONNECTION_CONFIGURED)) != 0;
}

void CopyTip(NOTIFYICONDATAW& data, const std::string& text) {
  const std::wstring wide = ToWide(text);
  const std::size_t room = sizeof(data.szTip) / sizeof(data.szTip[0]) - 1;  // the terminator stays
  // szTip holds 128 wide characters, so room is 127. A 200-character name keeps its first 127
  // characters, and the terminator goes into the last slot.
  const std::size_t n = wide.size() < room ? wide.size() : room;
  std::memcpy(data.szTip, wide.data(), n * sizeof(wchar_t));
  data.szTip[n] = L'\0';
}

// Takes everything before the last backslash or slash of the program's path. For example,
// "C:\Prog\app.exe" gives "C:\Prog". A path without a separator gives an empty string.
std::string ProgramFolder() {
  const std::string path = LocalPlatform::ProgramFilePath();
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// The network wait probes with InternetReported. One callback posts UM_NETWORK_READY with wParam 1
// and the other with 0, and OnNetworkReady reads 1 as connected. The icons are loaded at the
// system's large and small icon sizes.
CVuzEruridWDlg::CVuzEruridWDlg(View::CLanguageManager& languages, bool trayStart)
    : languages(languages),
      trayStart(trayStart),
      netWait(InternetReported,
              {[this] { ::PostMessageW(hwnd, UM_NETWORK_READY, 1, 0); },
               [this] { ::PostMessageW(hwnd, UM_NETWORK_READY, 0, 0); }},
              // a test run may hold the program in the wait longer (or end it sooner)
              TestDuration("DUV_TEST_NETWORK_GRACE_MS", std::chrono::seconds(30))) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  icon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                                         ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
  smallIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
}

// The wait is stopped first so it posts nothing more. The update worker, which captures this, is
// joined before the window and its icons go. The tray icon uses smallIcon, so the icons are
// destroyed last.
CVuzEruridWDlg::~CVuzEruridWDlg() {
  netWait.Stop();
  if (updateThread.joinable()) updateThread.join();
  Destroy();
  if (icon) ::DestroyIcon(icon);
  if (smallIcon) ::DestroyIcon(smallIcon);
}

// The dialog template comes from the language resource module. Without that module no dialog is
// created and the call returns false.
bool CVuzEruridWDlg::Create() {
  const auto module = static_cast<HINSTANCE>(View::LanguageResourceModule());
  return module != nullptr && CDialog::Create(module, IDD_HIDDEN_MAIN, nullptr);
}

std::string CVuzEruridWDlg::LanguageCode() const { return languages.CurrentCode(); }

// Returns true when the message is handled here, and result carries the dialog's return value. The
// TaskbarCreated number is registered at run time, so it cannot be a case label and is checked
// before the switch.
bool CVuzEruridWDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (taskbarCreated != 0 && message == taskbarCreated) {
    trayAdded = false;  // the shell started again: the icon comes back
    AddTrayIcon();
    return true;
  }
  switch (message) {
    case WM_INITDIALOG:
      OnInit();
      result = FALSE;  // no focus for a window that is never shown
      return true;
    case WM_WINDOWPOSCHANGING:
      // Clearing SWP_SHOWWINDOW on every position change keeps the dialog invisible, whatever
      // tries to show it.
      reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
      return true;
    case UM_APPBAR_CALLBACK: return true;
    case UM_TRAY_CALLBACK:
      if (LOWORD(lParam) == WM_LBUTTONDBLCLK) ShowMainWindow();
      if (LOWORD(lParam) == WM_RBUTTONUP) ShowTrayMenu();
      return true;
    case UM_ACTIVATE_INSTANCE: ShowMainWindow(); return true;
    case UM_NETWORK_READY: OnNetworkReady(wParam != 0); return true;
    case UM_UPDATE_RESULT: OnUpdateResult(); return true;
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return true;
    // Re-posts lParam as a WM_COMMAND id to the window in wParam, or to this dialog when wParam is
    // zero. ChangeLanguage uses this from other threads.
    case UM_POST_COMMAND:
      ::PostMessageW(wParam != 0 ? reinterpret_cast<HWND>(wParam) : hwnd, WM_COMMAND, static_cast<WPARAM>(lParam), 0);
      return true;
    case WM_TIMER:
      // The timer keeps firing until a check is actually due and none is running. It is then
      // stopped, and OnUpdateResult starts it again once the decision is handled.
      if (wParam == kUpdateTimer && IsUpdateCheckDue() && !updateRunning && !exiting) {
        StopTimer(kUpdateTimer);
        StartUpdateCheck();
      }
      return true;
    case WM_POWERBROADCAST:
      OnPowerBroadcast(wParam);
      // TRUE grants the power request.
      result = TRUE;
      return true;
    case WM_CLOSE: ExitApplication(); return true;
    // Returning false lets the default handling run after the clean-up.
    case WM_DESTROY: OnDestroy(); return false;
    default: return false;
  }
}

void CVuzEruridWDlg::OnInit() {
  LoadCrashReporter();
  // The shell broadcasts this message when it starts again, and the branch at the top of OnMessage
  // then re-adds the tray icon.
  taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  // The shell's broadcast reaches a process of lower integrity too.
  ::ChangeWindowMessageFilterEx(hwnd, taskbarCreated, MSGFLT_ALLOW, nullptr);
  APPBARDATA bar{};
  bar.cbSize = sizeof(bar);
  bar.hWnd = hwnd;
  bar.uCallbackMessage = UM_APPBAR_CALLBACK;
  // The flag is remembered so that OnDestroy removes the appbar only if it was added.
  appBarAdded = ::SHAppBarMessage(ABM_NEW, &bar) != 0;
  AddTrayIcon();
  if (icon) ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  if (smallIcon) ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));

  // The user's side on this thread: the pairing popup and the power count-down popup. Without the
  // count-down popup no power action is ever carried out (ProgramParts): a power-off that the user at the
  // PC cannot see or cancel does not happen.
  authCodeWnd = CreateAuthCodePopup();
  authCodeWnd->SetCentreOver([this]() -> HWND { return mainDlg ? mainDlg->Handle() : nullptr; });
  powerWnd = std::make_unique<CPowerOptionWnd>();
  powerActions = Controller::CreateSystemPowerActions();
  UserStandIns standIns;
  // Each popup's Create is tried once here. A popup that fails to create is handed to the parts as
  // null.
  standIns.authCodeWindow = authCodeWnd->Create() ? authCodeWnd.get() : nullptr;
  standIns.powerWindow = powerWnd->Create() ? powerWnd.get() : nullptr;
  standIns.powerActions = powerActions.get();
  standIns.eventSink = this;
  parts = std::make_unique<ProgramParts>(standIns);
  // The power window gets control only after the parts exist. OnDestroy clears it again before the
  // parts are destroyed.
  powerWnd->SetControl(&parts->Power());
  // Start-up continues from the wait's posted UM_NETWORK_READY, not from here.
  StartNetworkWait();
}

// trayAdded prevents a second add, and the TaskbarCreated branch clears it. The pair hwnd and uID
// 0 identifies the icon, and NIM_MODIFY and NIM_DELETE later reuse this same trayData.
void CVuzEruridWDlg::AddTrayIcon() {
  if (trayAdded) return;
  trayData = {};
  trayData.cbSize = sizeof(trayData);
  trayData.hWnd = hwnd;
  trayData.uID = 0;
  trayData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  trayData.uCallbackMessage = UM_TRAY_CALLBACK;
  trayData.hIcon = smallIcon ? smallIcon : icon;
  CopyTip(trayData, LoadLangString(IDS_APP_NAME));
  trayAdded = ::Shell_NotifyIconW(NIM_ADD, &trayData) != FALSE;
}

// The menu has no TPM_RETURNCMD, so the chosen item arrives as WM_COMMAND at OnCommand. Making the
// dialog foreground first and posting WM_NULL afterwards is the documented way to make the menu
// close when the user clicks elsewhere.
void CVuzEruridWDlg::ShowTrayMenu() {
  ::SetForegroundWindow(hwnd);
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  ::AppendMenuW(menu, MF_STRING, kCommandShow, ToWide(LoadLangString(IDS_TRAY_SHOW)).c_str());
  if (auto* languageMenu = static_cast<HMENU>(languages.BuildMenu())) {
    ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(languageMenu),
                  ToWide(LoadLangString(IDS_TRAY_LANGUAGE)).c_str());
  }
  ::AppendMenuW(menu, MF_STRING, kCommandExit, ToWide(LoadLangString(IDS_TRAY_EXIT)).c_str());
  POINT at{};
  ::GetCursorPos(&at);
  ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
  ::DestroyMenu(menu);  // the language submenu goes with it
  ::PostMessageW(hwnd, WM_NULL, 0, 0);
}

// Ids in the language range come from the tray menu's language submenu or from ChangeLanguage.
// Other unknown ids are ignored.
void CVuzEruridWDlg::OnCommand(UINT id) {
  if (id == kCommandShow) {
    ShowMainWindow();
  } else if (id == kCommandExit) {
    ExitApplication();
  } else if (id >= static_cast<UINT>(View::CLanguageManager::FIRST_LANGUAGE_ID) &&
             id <= static_cast<UINT>(View::CLanguageManager::LAST_LANGUAGE_ID)) {
    // The registry writes "LastLangCode" itself when the language changed.
    if (languages.SwitchByCommand(static_cast<int>(id))) {
      // The new library's face and character set: every font is made again.
      View::GetUiFontFace(true);
      // The face is refreshed before the font is rebuilt, so the rebuilt font uses the new face.
      // Then every window that exists reloads its texts, and the tip is sent to the shell only if
      // the icon is present.
      View::GetUiFont(0, false, true);
      CopyTip(trayData, LoadLangString(IDS_APP_NAME));
      if (trayAdded) ::Shell_NotifyIconW(NIM_MODIFY, &trayData);
      if (mainDlg) mainDlg->ReloadTexts();
      if (authCodeWnd) authCodeWnd->ReloadTexts();
      if (infoPopups) infoPopups->ReloadTexts();
      if (powerWnd) powerWnd->ReloadText();
    }
  }
}

// Called at start-up and after each resume. Once exiting, no new wait begins.
void CVuzEruridWDlg::StartNetworkWait() {
  if (!exiting) netWait.Start();
}

// When a connection is reported, the update check comes first and its result starts the
// controller. StartControllerOnce is one-shot, so a later resume only leads to a new check.
void CVuzEruridWDlg::OnNetworkReady(bool connected) {
  if (exiting) return;
  if (connected) {
    StartUpdateCheck();
  } else {
    // No connection reported yet: a LAN without internet is still served; the check waits on.
    StartControllerOnce();
  }
}

void CVuzEruridWDlg::StartUpdateCheck() {
  // The exchange allows only one check at a time. The previous worker must be joined, because
  // assigning to a joinable std::thread calls std::terminate.
  if (exiting || updateRunning.exchange(true)) return;
  if (updateThread.joinable()) updateThread.join();
  const std::string code = LanguageCode();
  HWND window = hwnd;
  try {
    // The worker stores its decision under resultLock and posts UM_UPDATE_RESULT. The dialog
    // thread then acts on it. An exception from the check is stored as a default-constructed
    // decision.
    updateThread = std::thread([this, code, window] {
      UpdateDecision decision;
      try {
        decision = CheckForUpdate(code);
      } catch (...) {
        decision = {};
      }
      {
        const std::lock_guard<std::mutex> guard(resultLock);
        updateResult = decision;
      }
      ::PostMessageW(window, UM_UPDATE_RESULT, 0, 0);
      updateRunning = false;
    });
  } catch (...) {
    // If the thread cannot be created, clearing the flag lets the timer try again later.
    updateRunning = false;
  }
}

// The swap empties updateResult, so each decision is handled once and a second posted message
// finds nothing. exiting is checked again after each message box, because ExitApplication closes
// the boxes and may have run inside their modal loops.
void CVuzEruridWDlg::OnUpdateResult() {
  std::optional<UpdateDecision> decision;
  {
    const std::lock_guard<std::mutex> guard(resultLock);
    decision.swap(updateResult);
  }
  if (!decision || exiting) return;
  switch (decision->result) {
    case kUpToDate:
      MarkUpdateChecked();
      StartControllerOnce();
      break;
    case kUpdateRequired: {
      if (ZunMessageBox(nullptr, LoadLangString(IDS_VERSION_TOO_OLD), LoadLangString(IDS_MAIN_TITLE), MB_OK) == IDOK &&
          !exiting) {
        const std::string version = ChooseVersionFile(decision->appLink, GetVersionIniUrl(LanguageCode()));
        if (!RunLauncher("install", version, GetLauncherIniPath(LanguageCode())) && !exiting) {
          ZunMessageBox(hwnd, LoadLangString(180), LoadLangString(IDS_MESSAGE_TITLE), MB_OK);
        }
      }
      // When an update is required, the program exits whether or not the launcher ran.
      ExitApplication();
      return;
    }
    case kUpdateOffered: {
      const int answer =
          ZunMessageBox(nullptr, LoadLangString(IDS_NEWER_VERSION), LoadLangString(IDS_MAIN_TITLE), MB_YESNO);
      if (exiting) return;
      if (answer == IDYES) {
        const std::string version = ChooseVersionFile(decision->appLink, GetVersionIniUrl(LanguageCode()));
        if (!RunLauncher("install", version, GetLauncherIniPath(LanguageCode())) && !exiting) {
          ZunMessageBox(hwnd, LoadLangString(180), LoadLangString(IDS_MESSAGE_TITLE), MB_OK);
        }
        ExitApplication();
        return;
      }
      StartControllerOnce();  // "no", or closed without an answer
      break;
    }
    default: StartControllerOnce(); break;
  }
  // The timer is restarted so the check repeats while the program runs. It is not restarted after
  // an update led to an exit.
  if (!exiting && Exists()) StartTimer(kUpdateTimer, kUpdateTimerMs);
}

// controllerStartRequested makes this run once. startState is 0 when not started, 1 while Start
// runs and 2 once started, and ExitApplication stops the parts only in state 2.
void CVuzEruridWDlg::StartControllerOnce() {
  if (controllerStartRequested || exiting) return;
  controllerStartRequested = true;
  bool started = false;
  if (startState == 0) {
    startState = 1;
    started = parts->Start() == 0;
    startState = started ? 2 : 0;
  }
  if (started) {
    InfoPopups().Create();
    if (!trayStart) ShowMainWindow();
    if (mainDlg) mainDlg->Refresh();
    StartTimer(kUpdateTimer, kUpdateTimerMs);
    return;
  }
  // For example, start error 3 with detail 10 appends " [3:10]" to the failure text. snprintf
  // truncates anything that does not fit the 64 bytes.
  char codes[64];
  std::snprintf(codes, sizeof(codes), " [%ld:%lu]", static_cast<long>(RemoteController().StartError()),
                static_cast<unsigned long>(RemoteController().StartErrorDetail()));
  ZunMessageBox(hwnd, LoadLangString(IDS_START_FAILED) + codes, LoadLangString(IDS_MESSAGE_TITLE), MB_OK);
  if (exiting) return;
  // Nothing ran yet but the waits: the same way out as the menu's exit.
  ExitApplication();
}

// The main window is created lazily, once. If its Create fails, nothing is kept and the next call
// tries again.
void CVuzEruridWDlg::ShowMainWindow() {
  if (exiting) return;
  if (!mainDlg) {
    auto created = CreateMainWindow();
    PageContext context;
    context.controller = &RemoteController();
    context.languages = &languages;
    context.events = this;
    context.hiddenDialog = hwnd;
    context.showTutorial = [this] { InfoPopups().ShowTutorialWnd(); };
    context.updateLauncher = MakeUpdateLauncher();
    if (!created->Create(hwnd, context)) return;
    mainDlg = std::move(created);
    mainEvents = mainDlg.get();
    HWND window = mainDlg->Handle();
    RECT r{};
    ::GetWindowRect(window, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    const WindowOffset offset = GetAppInfo().mainWindowOffset;
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN);
    const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
    // The window is centred and then shifted by the configured offset. For example, a 1920-pixel
    // screen and an 800-pixel window with offset.x 100 give x = 560 + 100 = 660. A result off the
    // screen falls back to 0.
    int x = (screenW - w) / 2 + offset.x;
    int y = (screenH - h) / 2 + offset.y;
    if (x < 0 || x > screenW) x = 0;
    if (y < 0 || y > screenH) y = 0;
    // The tutorial and the promotion exist with the main window, also when it opens before the
    // controller started (a second start during the network wait), and stand where it first stands.
    InfoPopups().Create();
    InfoPopups().MoveTo(x, y);
    if (const auto saved = LoadMainWindowPos()) {
      const POINT corner{saved->x, saved->y};
      const POINT right{saved->x + w - 10, saved->y};
      // The saved position is used only if both its top-left point and a point 10 pixels inside
      // its top-right corner lie on some monitor. This keeps the title bar reachable.
      if (::MonitorFromPoint(corner, MONITOR_DEFAULTTONULL) && ::MonitorFromPoint(right, MONITOR_DEFAULTTONULL)) {
        x = saved->x;
        y = saved->y;
      }
    }
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    mainDlg->SetTrayData(&trayData);
    if (!RemoteController().PcName().empty()) mainDlg->OnPcNameChanged(RemoteController().PcName());
  }
  // Until the user has closed the promotion once it comes up instead; closing it shows the main window.
  if (IsPromotionWanted()) {
    InfoPopups().ShowMobilePromotionWnd();
    return;
  }
  HWND window = mainDlg->Handle();
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::ShowWindow(window, SW_SHOW);
  // Joining input with the foreground window's thread lets SetForegroundWindow succeed while
  // another program is active. The threads are detached again at once.
  HWND foreground = ::GetForegroundWindow();
  const DWORD foreignThread = foreground ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
  const DWORD ownThread = ::GetCurrentThreadId();
  if (foreignThread != 0 && foreignThread != ownThread) {
    ::AttachThreadInput(ownThread, foreignThread, TRUE);
    ::SetForegroundWindow(window);
    ::BringWindowToTop(window);
    ::AttachThreadInput(ownThread, foreignThread, FALSE);
  } else {
    ::SetForegroundWindow(window);
  }
}

// On suspend, the relay connection is dropped. On resume, the controller is told and the network
// wait starts again.
void CVuzEruridWDlg::OnPowerBroadcast(WPARAM event) {
  if (event == PBT_APMSUSPEND) {
    CloseRelayConnection();
  } else if (event == PBT_APMRESUMESUSPEND || event == PBT_APMRESUMEAUTOMATIC) {
    if (parts) RemoteController().OnSystemResumed();  // the relay client registers again at once
    StartNetworkWait();                               // leads to a new update check, not to a new controller start
  }
}

void CVuzEruridWDlg::CloseRelayConnection() {
  // A suspended PC keeps no registration at the relay; the keeper registers again after the resume.
  if (parts) RemoteController().CloseRelayConnection();
}

void CVuzEruridWDlg::ExitApplication() {
  // The exchange makes the exit run once, and every later path that checks exiting stops from here
  // on.
  if (exiting.exchange(true)) return;
  if (mainDlg && mainDlg->Handle()) {
    RECT r{};
    if (::GetWindowRect(mainDlg->Handle(), &r)) SaveMainWindowPos(r.left, r.top);
  }
  // Every open message box: their modal loops end, and with them any flow that waited on them.
  ::EnumWindows(
      [](HWND window, LPARAM) -> BOOL {
        wchar_t title[64] = {};
        // Only windows of this process whose title equals kMessageBoxTitle are closed. The title
        // is compared on at most its first 63 characters.
        if (::GetWindowTextW(window, title, 64) > 0 && std::wcscmp(title, kMessageBoxTitle) == 0) {
          DWORD process = 0;
          ::GetWindowThreadProcessId(window, &process);
          if (process == ::GetCurrentProcessId()) ::PostMessageW(window, UM_CLOSE_MESSAGEBOX, 0, 0);
        }
        return TRUE;
      },
      0);
  StopTimer(kUpdateTimer);
  // Joining waits for a check that is still running. Its UM_UPDATE_RESULT is then ignored because
  // exiting is set.
  if (updateThread.joinable()) updateThread.join();
  netWait.Stop();
  if (startState == 2 && parts) parts->Stop();
  startState = 0;
  if (authCodeWnd) authCodeWnd->Hide();
  // Ending the dialog leads to WM_DESTROY and then to OnDestroy.
  End(IDOK);
}

void CVuzEruridWDlg::OnDestroy() {
  // The controller stopped in ExitApplication (or never started). The windows that follow it go first,
  // then the parts (the players and the PC's commands before the controller they report to), then the
  // popups that the parts drew on.
  if (parts) parts->Stop();
  startState = 0;
  // The power window is detached before the parts go, so it holds no pointer into them.
  if (powerWnd) powerWnd->SetControl(nullptr);
  // Clearing mainEvents first means the event callbacks below find null instead of a window that
  // is about to be destroyed.
  mainEvents = nullptr;
  infoPopups.reset();
  mainDlg.reset();
  parts.reset();
  powerWnd.reset();
  powerActions.reset();
  if (authCodeWnd) authCodeWnd->Close();
  authCodeWnd.reset();
  // Deleting uses the same hwnd and uID as the add.
  if (trayAdded) ::Shell_NotifyIconW(NIM_DELETE, &trayData);
  trayAdded = false;
  if (appBarAdded) {
    APPBARDATA bar{};
    bar.cbSize = sizeof(bar);
    bar.hWnd = hwnd;
    ::SHAppBarMessage(ABM_REMOVE, &bar);
    appBarAdded = false;
  }
  UnloadCrashReporter();
}

// Returns null until the main window exists.
void* CVuzEruridWDlg::GetMainWnd(Controller::CVuzEruridController*) { return mainDlg ? mainDlg->Handle() : nullptr; }

// mainEvents is read with a single atomic load. When it is null, before the main window exists or
// after OnDestroy, the event is dropped.
void CVuzEruridWDlg::OnPopupShown(Controller::CVuzEruridController*) {
  if (IMainWindow* window = mainEvents.load()) window->OnPopupShown();
}

void CVuzEruridWDlg::OnPopupHidden(Controller::CVuzEruridController*) {
  if (IMainWindow* window = mainEvents.load()) window->OnPopupHidden();
}

void CVuzEruridWDlg::OnAppNotice() {
  if (IMainWindow* window = mainEvents.load()) window->OnAppNotice();
}

// Valid only between OnInit, which creates the parts, and OnDestroy, which resets them.
Controller::CVuzEruridController& CVuzEruridWDlg::RemoteController() { return parts->RemoteController(); }

CInfoPopups& CVuzEruridWDlg::InfoPopups() {
  // The tutorial and promotion popups are created on first use and report to this dialog.
  if (!infoPopups) infoPopups = std::make_unique<CInfoPopups>(static_cast<Controller::IZunRemoeCtrlerEvent&>(*this));
  return *infoPopups;
}

void CVuzEruridWDlg::OnPromotionClosed() {
  // Closing the promotion the first time marks it done, so ShowMainWindow opens the main window
  // from then on.
  if (IsPromotionWanted()) SetPromotionDone();
  if (exiting || !mainDlg) return;
  HWND window = mainDlg->Handle();
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  // where the promotion stood, at the main window's own size
  if (const auto corner = infoPopups ? infoPopups->PromotionCorner() : std::nullopt) {
    ::SetWindowPos(window, nullptr, corner->x, corner->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  } else {
    ::ShowWindow(window, SW_SHOW);
  }
  ::SetForegroundWindow(window);
}

void CVuzEruridWDlg::OnPcNameChanged(const std::string& name) {
  if (mainDlg) mainDlg->OnPcNameChanged(name);
}

void CVuzEruridWDlg::ChangeLanguage(const std::string& code) {
  // The switch itself runs later on this dialog's thread (OnCommand): the caller may be a notification
  // of a control that the switch rebuilds.
  const View::_LanguageResInfo* language = code.empty() ? nullptr : languages.FindByCode(code);
  // Unknown codes, languages without a command id and a dialog without a window are ignored.
  if (language == nullptr || language->commandId == 0 || !hwnd) return;
  const auto id = static_cast<WPARAM>(language->commandId);
  // On the dialog's own thread the command is posted directly. From any other thread it goes
  // through UM_POST_COMMAND.
  if (::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId()) {
    ::PostMessageW(hwnd, WM_COMMAND, id, 0);
  } else {
    ::PostMessageW(hwnd, UM_POST_COMMAND, 0, static_cast<LPARAM>(id));
  }
}

void CVuzEruridWDlg::OnPortChanged() {
  if (IMainWindow* window = mainEvents.load()) window->Refresh();
}

// ---- crash-report library ----
// Loaded only from the program's own folder by its full path, never through the library search; the
// program ships none, so normally nothing is loaded. No report server is built in: the address field
// stays as the library gives it.

namespace {

using InitFn = int(__cdecl*)();
using SetAppInfoFn = int(__cdecl*)(void*);
using GetAppInfoFn = void*(__cdecl*)(int);
using FinalizationFn = int(__cdecl*)();
using GetLibVersionFn = int(__cdecl*)();
constexpr int kCrashRecordSize = 0x7008;

// Clears 2048 wide characters at offset and copies at most 2047 of them, so the field always ends
// in a zero. A 10-character text leaves the other 2038 characters as zeros.
void PutText(std::vector<unsigned char>& record, std::size_t offset, const wchar_t* text) {
  const std::size_t n = std::wcslen(text);
  std::memset(record.data() + offset, 0, 2048 * sizeof(wchar_t));
  std::memcpy(record.data() + offset, text, (n < 2047 ? n : 2047) * sizeof(wchar_t));
}

}  // namespace

// Loads the library only when the file exists at the full path. All five exports must be present
// and GetLibVersion must return 1; otherwise Finalization runs if it was found and the library is
// freed.
void CVuzEruridWDlg::LoadCrashReporter() {
  const std::wstring path = ToWide(ProgramFolder() + "\\CrashDumpCollector.dll");
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) return;
  auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(::GetProcAddress(library, "Init")));
  auto setInfo = reinterpret_cast<SetAppInfoFn>(reinterpret_cast<void*>(::GetProcAddress(library, "SetAppInfo")));
  auto getInfo = reinterpret_cast<GetAppInfoFn>(reinterpret_cast<void*>(::GetProcAddress(library, "GetAppInfo")));
  auto finish = reinterpret_cast<FinalizationFn>(reinterpret_cast<void*>(::GetProcAddress(library, "Finalization")));
  auto version = reinterpret_cast<GetLibVersionFn>(reinterpret_cast<void*>(::GetProcAddress(library, "GetLibVersion")));
  if (!init || !setInfo || !getInfo || !finish || !version || version() != 1) {
    if (finish) finish();
    ::FreeLibrary(library);
    return;
  }
  // The handle is kept so that UnloadCrashReporter can finalize and free the library in OnDestroy.
  crashReporter = library;
  init();
  init();
  if (void* given = getInfo(kCrashRecordSize)) {
    // The record is copied from the one the library hands out, edited, and passed back through
    // SetAppInfo.
    std::vector<unsigned char> record(static_cast<unsigned char*>(given),
                                      static_cast<unsigned char*>(given) + kCrashRecordSize);
    PutText(record, 0, L"DuvOdedov2");
    PutText(record, 0x5000, L"/report/regist.zun?product=duvodedov2_pc");
    setInfo(record.data());
  }
  if (void* given = getInfo(kCrashRecordSize)) {
    std::vector<unsigned char> record(static_cast<unsigned char*>(given),
                                      static_cast<unsigned char*>(given) + kCrashRecordSize);
    std::memset(record.data() + 0x7000, 0, 8);
    setInfo(record.data());
  }
}

// Does nothing when no library was loaded. Finalization is looked up again and called only if it
// is found.
void CVuzEruridWDlg::UnloadCrashReporter() {
  if (!crashReporter) return;
  if (auto finish =
          reinterpret_cast<FinalizationFn>(reinterpret_cast<void*>(::GetProcAddress(crashReporter, "Finalization")))) {
    finish();
  }
  ::FreeLibrary(crashReporter);
  crashReporter = nullptr;
}

}  // namespace VuzErurid::App
