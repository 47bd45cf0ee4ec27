#pragma once
// CPowerOptionWnd: the popup that comes up over everything when a phone asks to power the PC off,
// restart it or put it to sleep. It shows the request, the seconds left and two buttons: Execute (do it
// now) and Cancel (keep the PC running; the caption's close button does the same).
//
// The count itself is kept by the power control (controller/power.h), which calls this window with its
// lock held from the phone's receive thread, its ticker or the user-interface thread. Every such call is
// posted to the window as UM_POWER_INVOKE and applied on the window's own thread; nothing here waits for
// another thread. The buttons call the power control from the user-interface thread, with no lock held.
//
// The window's text is everything it shows (title, count and description) so that screen readers and
// tests read what the user sees; its class is "DuvOdedov2PowerOption".
#include <windows.h>

#include <string>

#include "controller/power.h"
#include "ui/caption_bar_win.h"
#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

// Posted to the popup itself: wParam 0 show (counting from 30 when it was hidden), 1 set the option in
// lParam, 2 the seconds left in lParam, 3 hide.
inline constexpr UINT UM_POWER_INVOKE = 0x500;

class CPowerOptionWnd final : public View::IVuzEruridWnd, public Controller::IPowerOptionWindow {
 public:
  static constexpr const wchar_t* kClass = L"DuvOdedov2PowerOption";
  static constexpr const char* kWindowName = "VuzErurid PowerOption Wnd";
  static constexpr int kWidth = 460;
  static constexpr int kHeight = 380;
  static constexpr int kExecuteId = 1048;
  static constexpr int kCancelId = 1049;
  static constexpr int kCountdownStart = Controller::kCountdownSeconds;

  enum Invoke : WPARAM { kInvokeActivate = 0, kInvokeSetOption = 1, kInvokeRemaining = 2, kInvokeHide = 3 };

  ~CPowerOptionWnd() override;

  // A hidden top-most popup, centred on the work area. User-interface thread.
  bool Create();
  // Where the buttons go (set before the first count-down; null: the buttons only hide the window).
  void SetControl(Controller::PowerControl* power) { control = power; }

  // Controller::IPowerOptionWindow: any thread, with the power control's lock held; posts only.
  void ShowCountdown(int action, int secondsLeft) override;
  void UpdateCountdown(int secondsLeft) override;
  void HideCountdown() override;

  // On the user-interface thread. A new option (1 power off, 2 restart, 3 sleep) restarts the count at
  // 30 and changes every text; the same option changes nothing.
  void SetOption(int option);
  void SetRemaining(int seconds);
  int Option() const { return option; }
  int Remaining() const { return remaining; }
  // What the window shows, as drawn.
  const std::string& Title() const { return title; }
  std::string CountText() const;
  const std::string& DescriptionFirst() const { return descriptionFirst; }
  const std::string& DescriptionRest() const { return descriptionRest; }
  std::string ExecuteText() const { return executeText; }

  // View::IVuzEruridWnd
  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void ReloadText() override;
  void ReloadScale() override;
  bool DrawWnd(HDC back, const RECT& client) override;
  // Enter away from the buttons and Escape are Cancel: a stray key never switches the PC off (Execute
  // takes a click, or Enter while it has the focus).
  int DefaultButtonId() const override { return kCancelId; }
  bool OnEscape() override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Post(WPARAM what, LPARAM value);
  void Invoke(WPARAM what, LPARAM value);
  void BuildExecute();
  void BuildCancel();
  void RefreshCountText();
  void Layout();
  void ShowText();

  Controller::PowerControl* control = nullptr;
  int option = 0;
  int remaining = kCountdownStart;
  bool shown = false;

  View::CCaptionBarWnd caption{View::CCaptionBarWnd::kCloseButton};
  View::CxSkinButton execute;
  View::CxSkinButton cancel;
  std::string title;
  std::string executeText;
  std::string description;
  std::string descriptionFirst;
  std::string descriptionRest;
  RECT titleRect{};
  RECT lineRect{};  // the clock, the count and the first line, centred as a whole
  RECT restRect{};
  int buttonsTop = 0;
};

}  // namespace VuzErurid::App
