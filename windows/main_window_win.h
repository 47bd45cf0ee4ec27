#pragma once
// CMainDlg: the one window the user opens from the tray. A borderless 600 x 565 dialog (template 130 of
// the language library) with the caption strip, four tab buttons over the page area where the four
// pages live, one-pixel borders, the status strip at the bottom, and a dark translucent overlay laid
// over it while the pairing popup is up. Closing hides it; the hidden main dialog creates, places and
// shows it. User-interface thread only, except the operations marked for any thread.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <mutex>
#include <string>

#include "windows/program_windows_win.h"
#include "ui/caption_bar_win.h"
#include "ui/main_window_layout.h"
#include "ui/skin_controls_win.h"
#include "ui/status_bar_win.h"
#include "ui/view_wnd_win.h"
#include "ui/window_win.h"

namespace VuzErurid::App {

// Posted by the main window to itself: lParam is a command id for the hidden dialog (or, when wParam
// holds a window, for that window).
inline constexpr unsigned UM_POST_COMMAND = 0x5905;
// Posted by the main window to itself when the hidden key chord is complete.
inline constexpr unsigned UM_SHOW_STATUS_WND = 0x5955;
// The window class the main window's template names.
inline constexpr const wchar_t* kMainWindowClass = L"DuvOdedov2Main";
// The overlay's window name.
inline constexpr const char* kOverlayName = "VuzErurid Message Wnd";

// The status strip's registration with the controller: of the session's notifications, a login and a
// departure are told to the strip; the others are not the strip's.
class CStatusStripLink final : public Controller::INotifyWindow {
 public:
  explicit CStatusStripLink(View::IStatusStrip* strip) : strip(strip) {}
  void Post(unsigned message) override;
  View::IStatusStrip* const strip;
};

class CMainDlg final : public View::CDialog, public IMainWindow, private View::IStatusSource {
 public:
  static constexpr int kTabCount = 4;

  CMainDlg();
  ~CMainDlg() override;

  // IMainWindow
  bool Create(HWND parent, const PageContext& context) override;
  HWND Handle() override { return hwnd; }
  void SetTrayData(NOTIFYICONDATAW* data) override { trayData = data; }
  void OnPcNameChanged(const std::string& name) override;
  void ReloadTexts() override;
  void Refresh() override;
  void OnPopupShown() override;
  void OnPopupHidden() override;
  void OnAppNotice() override;

  // Shows the tab's page when the visible page lets go; true when that tab is selected afterwards.
  bool SelectTab(int tabId);
  // Ctrl+Tab (forward) and Ctrl+Shift+Tab: the next selectable tab in that direction, round the row;
  // the focus goes into its page when it was on a control that is no longer shown.
  bool SwitchTab(bool forward);
  int SelectedTab() const { return selectedTab; }

 protected:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnDestroyed() override;

 private:
  void OnInit();
  // The window's size at its scale.
  void FitSize();
  // The monitor's dpi changed: every picture, font and place again at the new scale.
  void ReloadScale();
  bool Selectable(int tabId) const;
  void KeepKeyboardFocus();
  void BuildTabImages();
  void Layout();
  void FitAndShowOverlay();
  void HideOverlay();
  void ApplyPcName(const std::string& name);
  // Posts a command for the hidden dialog: directly on the user-interface thread, otherwise through
  // UM_POST_COMMAND to this window.
  void PostCommand(UINT id);
  bool OnWindowThread() const;
  View::IVuzEruridWnd* VisiblePage() const;
  static LRESULT CALLBACK KeyHook(int code, WPARAM wParam, LPARAM lParam);
  void OnKeyDown(MSG& message);

  // IStatusSource
  void RegisterStrip(View::IStatusStrip* strip) override;
  void UnregisterStrip(View::IStatusStrip* strip) override;
  bool PhoneConnected() override;
  std::string PhoneName() override;

  PageContext context;
  Controller::CVuzEruridController* controller = nullptr;
  HWND hiddenDialog = nullptr;
  DWORD uiThread = 0;
  View::CCaptionBarWnd caption;
  std::unique_ptr<CStatusStripLink> stripLink;  // outlives the strip, which unregisters when destroyed
  View::CStatusBarWnd status;
  View::CDimmedWnd overlay;
  View::CxSkinButton tabs[kTabCount];
  std::unique_ptr<View::IVuzEruridWnd> pages[kTabCount];
  int selectedTab = 0;  // none yet
  View::ScopedBrush borderBrush;
  HWND borders[3] = {};
  HWND pageHost = nullptr;
  View::PixelRect tabRow{};
  NOTIFYICONDATAW* trayData = nullptr;
  std::mutex nameLock;
  std::string pendingName;
  View::StatusChord chord;
  HHOOK keyHook = nullptr;
};

}  // namespace VuzErurid::App
