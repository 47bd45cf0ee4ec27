#pragma once
// CAuthCodeWnd: the popup that comes up over everything while a phone that is not yet paired logs in.
// It shows the 4-digit code the user types on the phone in key tiles, renews it every 31 seconds (a
// count-down from 00:30 to 00:00) and has a Cancel button that ends the pairing. Its window text is
// the code it shows (screen readers and tests read it); its class is "DuvOdedov2AuthCode".
//
// The controller calls it from its login thread: the code and count-down live in a locked state and
// the window follows on its own thread. The second ticks come from a window timer (0x9999); a test
// turns the timer off (SetTickPeriod(0)) and sends the WM_TIMER messages itself.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "windows/program_windows_win.h"
#include "controller/auth_code.h"
#include "ui/caption_bar_win.h"
#include "ui/key_wnd_win.h"
#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

class CAuthCodeWnd final : public View::IVuzEruridWnd, public IAuthCodePopup {
 public:
  static constexpr const wchar_t* kClass = L"DuvOdedov2AuthCode";
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 440;
  static constexpr UINT_PTR kTickTimer = 0x9999;
  static constexpr int kCancelId = 1032;

  ~CAuthCodeWnd() override;

  // IAuthCodePopup
  bool Create() override;
  void Close() override;
  void ReloadTexts() override;
  void SetCentreOver(std::function<HWND()> window) override { centreOver = std::move(window); }

  // Controller::IAuthCodeWindow (any thread)
  void SetHandler(Controller::IAuthCodeWndHandler* h) override { handler = h; }
  void Show(bool fixedCodeMode, bool viaRelay) override;
  void Hide() override;
  bool IsVisible() override { return visible.load(); }
  void NewCode() override;
  std::string CurrentCode() override { return state.Code(); }

  // The count-down as drawn ("00:30" .. "00:00"); empty in fixed-code mode or while hidden.
  std::string CountdownText() const;
  // Milliseconds between ticks of the window timer; 0: no timer (the ticks come as WM_TIMER from outside).
  void SetTickPeriod(UINT milliseconds) { tickPeriod = milliseconds; }

  // View::IVuzEruridWnd (user-interface thread)
  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void ReloadText() override;
  bool DrawWnd(HDC back, const RECT& client) override;
  // Escape is the Cancel button; Enter presses only a focused button (there is nothing to confirm).
  bool OnEscape() override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Cancel();
  void Changed();  // any thread: the window follows the state on its own thread
  void Follow();   // user-interface thread
  void Tick();
  void FreeContents();
  void Place();

  Controller::AuthCodeState state;
  Controller::IAuthCodeWndHandler* handler = nullptr;
  std::atomic<bool> visible{false};
  std::atomic<bool> fixedMode{false};
  std::atomic<bool> relayMode{false};
  std::function<HWND()> centreOver;
  UINT tickPeriod = 1000;
  bool shown = false;

  View::CCaptionBarWnd caption{0};  // without buttons: only Cancel ends the pairing
  View::CKeyWnd keys;
  View::CxSkinButton cancel;
  View::ScopedBitmap titleMarkup;
  std::string title;
  std::string enterText;
  std::string noteText;
  RECT titleRect{};
  RECT clockRect{};
  RECT countRect{};
  RECT enterRect{};
  RECT noteRect{};
};

}  // namespace VuzErurid::App
