#pragma once
// The windows the hidden dialog reaches: the message box (message_box_win.h), the main window (CMainDlg,
// main_window_win.h) and the pairing popup (the skinned CAuthCodeWnd, auth_code_window_win.h).
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

#include "windows/pages_win.h"
#include "controller/interfaces.h"

namespace VuzErurid::Controller {
class CVuzEruridController;
}

namespace VuzErurid::App {

// Closes every open message box (posted by the hidden dialog at exit).
inline constexpr unsigned UM_CLOSE_MESSAGEBOX = WM_APP + 0x681;
// The window text of every message box: how the exit finds them.
inline constexpr const wchar_t* kMessageBoxTitle = L"DuvOdedov2MessageBox";

// The skinned modal message box (message_box_win.h) with `text`, the heading `caption`, and MB_OK,
// MB_OKCANCEL or MB_YESNO buttons. IDOK or IDYES for the first button, IDCANCEL or IDNO for the second;
// IDCLOSE for its close button, for UM_CLOSE_MESSAGEBOX and when it could not be shown; IDCANCEL for Escape.
int ZunMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT buttons);
// The same with both texts from the language library.
int ZunMessageBox(HWND owner, int messageId, int titleId, UINT buttons);

// The visible main window, created on first use.
class IMainWindow {
 public:
  virtual ~IMainWindow() = default;
  // Created hidden, owned by `parent`, with its pages (context.controller is required).
  virtual bool Create(HWND parent, const PageContext& context) = 0;
  virtual HWND Handle() = 0;
  virtual void SetTrayData(NOTIFYICONDATAW* data) = 0;
  virtual void OnPcNameChanged(const std::string& name) = 0;
  // The language changed: every text again.
  virtual void ReloadTexts() = 0;
  // Port or connection changed.
  virtual void Refresh() = 0;
  // The pairing popup came up or went (any thread): the dark overlay follows.
  virtual void OnPopupShown() = 0;
  virtual void OnPopupHidden() = 0;
  // A player controller's notice (any thread): passed on to the hidden dialog as command 32002.
  virtual void OnAppNotice() = 0;
};
std::unique_ptr<IMainWindow> CreateMainWindow();

// The pairing popup as the controller uses it, created on the user-interface thread.
class IAuthCodePopup : public Controller::IAuthCodeWindow {
 public:
  virtual ~IAuthCodePopup() = default;
  virtual bool Create() = 0;
  virtual void Close() = 0;
  // The language changed: every text again.
  virtual void ReloadTexts() = 0;
  // The window the popup comes up centred over while it is visible (restored first when minimised);
  // otherwise, or while it gives null, the popup is centred on the screen.
  virtual void SetCentreOver(std::function<HWND()> window) = 0;
};
std::unique_ptr<IAuthCodePopup> CreateAuthCodePopup();

}  // namespace VuzErurid::App
