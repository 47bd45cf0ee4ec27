#pragma once
// The hidden main dialog: never shown, it lives for the whole run. It owns the tray icon, the controller
// and the main window; waits for the network, checks for updates, starts the controller once, and is
// the one way out of the program.
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "windows/program_windows_win.h"
#include "app/network_wait.h"
#include "app/update_rules.h"
#include "controller/controller.h"
#include "controller/interfaces.h"
#include "ui/window_win.h"

namespace VuzErurid::View {
class CLanguageManager;
}
namespace VuzErurid::Controller {
class IPowerActions;
}

namespace VuzErurid::App {

class CInfoPopups;
class CPowerOptionWnd;
class ProgramParts;

inline constexpr unsigned UM_APPBAR_CALLBACK = WM_APP + 1;
inline constexpr unsigned UM_TRAY_CALLBACK = WM_APP + 2;
inline constexpr unsigned UM_UPDATE_RESULT = WM_USER + 0x1001;
inline constexpr unsigned UM_NETWORK_READY = WM_USER + 0x1002;
// Posted by the dialog to itself from a thread other than its own: lParam is a command id, posted on as
// WM_COMMAND to the window in wParam (or, with none, to the dialog itself).
inline constexpr unsigned UM_POST_COMMAND = 0x5905;
inline constexpr UINT kCommandShow = 32771;
inline constexpr UINT kCommandExit = 32773;
inline constexpr UINT kCommandNothing = 32002;
inline constexpr UINT_PTR kUpdateTimer = 153;
inline constexpr UINT kUpdateTimerMs = 14400000;
inline constexpr int kProgramIcon = 128;

class CVuzEruridWDlg final : public View::CDialog, private Controller::IZunRemoeCtrlerEvent {
 public:
  CVuzEruridWDlg(View::CLanguageManager& languages, bool trayStart);
  ~CVuzEruridWDlg() override;

  // Creates the hidden dialog from template 102 of the current language library.
  bool Create();
  void ShowMainWindow();
  void ExitApplication();

 protected:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void OnInit();
  void OnDestroy();
  void AddTrayIcon();
  void ShowTrayMenu();
  void OnCommand(UINT id);
  void OnUpdateResult();
  void OnNetworkReady(bool connected);
  void OnPowerBroadcast(WPARAM event);
  void StartNetworkWait();
  // Starts one update check on a worker thread unless one runs or the exit began.
  void StartUpdateCheck();
  void StartControllerOnce();
  void CloseRelayConnection();
  void LoadCrashReporter();
  void UnloadCrashReporter();
  std::string LanguageCode() const;
  CInfoPopups& InfoPopups();
  // The controller of the program's parts (they exist from WM_INITDIALOG to WM_DESTROY).
  Controller::CVuzEruridController& RemoteController();

  // IZunRemoeCtrlerEvent
  void* GetMainWnd(Controller::CVuzEruridController*) override;
  void OnPopupShown(Controller::CVuzEruridController*) override;
  void OnPopupHidden(Controller::CVuzEruridController*) override;
  void OnPcNameChanged(const std::string& name) override;
  void OnTutorialStart() override {}
  void OnTutorialClose() override {}
  void OnPromotionClosed() override;
  void ChangeLanguage(const std::string& code) override;
  void OnAppNotice() override;
  void OnPortChanged() override;

  View::CLanguageManager& languages;
  const bool trayStart;
  std::unique_ptr<IMainWindow> mainDlg;
  // The main window as the controller's threads reach it (set once it exists, cleared before it goes).
  std::atomic<IMainWindow*> mainEvents{nullptr};
  std::unique_ptr<IAuthCodePopup> authCodeWnd;
  std::unique_ptr<CInfoPopups> infoPopups;  // the tutorial and the promotion, from the controller start
  std::unique_ptr<Controller::IPowerActions> powerActions;
  std::unique_ptr<CPowerOptionWnd> powerWnd;
  // The controller with everything it owns; these windows and the tray stand in for the user.
  std::unique_ptr<ProgramParts> parts;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  NOTIFYICONDATAW trayData{};
  bool trayAdded = false;
  bool appBarAdded = false;
  UINT taskbarCreated = 0;
  HMODULE crashReporter = nullptr;

  NetworkWait netWait;
  std::thread updateThread;
  std::atomic<bool> updateRunning{false};
  std::mutex resultLock;
  std::optional<UpdateDecision> updateResult;  // kept here; UM_UPDATE_RESULT only signals
  bool controllerStartRequested = false;
  int startState = 0;  // 0 not started, 1 starting, 2 running
  std::atomic<bool> exiting{false};
};

}  // namespace VuzErurid::App
