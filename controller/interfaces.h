#pragma once
// What the controller talks to besides the hosts: the main window, the windows that follow the session,
// the pairing popup, and the command handlers that later parts of the program plug in.
#include <string>

namespace VuzErurid::Controller {

class CVuzEruridController;
class CVuzEruridHost;
class RemotePacket;

// Session notifications posted to registered windows (both parameters 0).
constexpr unsigned UM_REMOTE_LOGIN_BEGIN = 0x0400 + 152;
constexpr unsigned UM_REMOTE_CONNECTED = 0x0400 + 153;
constexpr unsigned UM_REMOTE_DISCONNECTED = 0x0400 + 160;

// The main window as the controller sees it.
class IZunRemoeCtrlerEvent {
 public:
  virtual void* GetMainWnd(CVuzEruridController* controller) = 0;
  virtual void OnPopupShown(CVuzEruridController* controller) = 0;
  virtual void OnPopupHidden(CVuzEruridController* controller) = 0;
  virtual void OnPcNameChanged(const std::string& name) = 0;
  virtual void OnTutorialStart() = 0;
  virtual void OnTutorialClose() = 0;
  virtual void OnPromotionClosed() = 0;
  virtual void ChangeLanguage(const std::string& code) = 0;
  virtual void OnAppNotice() = 0;
  virtual void OnPortChanged() = 0;

 protected:
  ~IZunRemoeCtrlerEvent() = default;
};

// A window registered for the session notifications; on Windows this posts the message to the window.
class INotifyWindow {
 public:
  virtual void Post(unsigned message) = 0;
  // The relay client registered with its relay server (online) or lost the registration; called on the
  // relay client's threads or on the thread that stops the controller.
  virtual void OnRelayStateChanged(bool /*online*/) {}
  // Pairing was paused or resumed, or a pairing failed or succeeded (the guard's status changed); and the
  // list of paired phones changed. Called on any of the controller's threads.
  virtual void OnPairingGuardChanged() {}
  virtual void OnPairedPhonesChanged() {}

 protected:
  ~INotifyWindow() = default;
};

class IAuthCodeWindow;

// Implemented by the controller; called by the pairing popup.
class IAuthCodeWndHandler {
 public:
  virtual void OnAuthCodeExpired(IAuthCodeWindow* window) = 0;
  virtual void OnAuthCodeCancel(IAuthCodeWindow* window) = 0;

 protected:
  ~IAuthCodeWndHandler() = default;
};

// The pairing popup that shows the 4-digit code. Thread-safe: the login thread calls it directly.
class IAuthCodeWindow {
 public:
  virtual void SetHandler(IAuthCodeWndHandler* handler) = 0;
  // Shows the popup: in fixed-code mode "****" without count-down, otherwise a new code and its count-down.
  virtual void Show(bool fixedCodeMode, bool viaRelay) = 0;
  // Stops the count-down and hides the popup.
  virtual void Hide() = 0;
  virtual bool IsVisible() = 0;
  // Draws a new code and restarts the count-down.
  virtual void NewCode() = 0;
  // The code currently shown; empty when none is shown.
  virtual std::string CurrentCode() = 0;

 protected:
  ~IAuthCodeWindow() = default;
};

// The controller's own command handlers (input, navigation, power). Each runs on the session's receive
// thread; a missing handler drops its commands. Player commands go to the player controllers.
class ICommandHandlers {
 public:
  virtual void OnNavi(const RemotePacket& packet, CVuzEruridHost* host) = 0;
  virtual void OnSearch(const RemotePacket& packet) = 0;
  virtual void OnSearchCancel(const RemotePacket& packet) = 0;
  virtual void OnMouse(const RemotePacket& packet) = 0;
  virtual void OnKeyboard(const RemotePacket& packet) = 0;
  // "poweroff", "sleep" or "reboot".
  virtual void OnPowerCommand(const RemotePacket& packet) = 0;
  virtual void OnExeTimer(const RemotePacket& packet) = 0;
  // A session opened or closed (after the controller let go of it).
  virtual void OnSessionOpened(CVuzEruridHost*) {}
  virtual void OnSessionClosed(CVuzEruridHost*) {}
  // The controller starts (before its hosts do); it stops: every thread of the handlers that reaches the
  // hosts or the database has ended when this returns, and none starts until the next start.
  virtual void OnControllerStarting() {}
  virtual void OnControllerStopping() {}

 protected:
  ~ICommandHandlers() = default;
};

}  // namespace VuzErurid::Controller
