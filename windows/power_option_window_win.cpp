/*
 * Shows a power request as a top-most popup with a countdown and Execute and Cancel buttons. The
 * power control's calls (ShowCountdown, UpdateCountdown, HideCountdown) only post UM_POWER_INVOKE,
 * and Invoke applies them on the window's thread. There, SetOption loads the option's texts and
 * rebuilds the Execute button. RefreshCountText splits the description and resets the window text,
 * and Layout computes the rectangles DrawWnd paints into and places the buttons. The buttons,
 * Escape and the caption's close go back to the control, or only hide the window when no control
 * is set; ReloadText and ReloadScale rebuild everything while keeping the option and the seconds
 * left.
 */
#include "windows/power_option_window_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/gdi_scoped_win.h"
#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/skin_image.h"
#include "ui/skin_pictures.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;

// Sizes here are pixels at 100 %, turned into device pixels by scale.Px where they are used; the
// *Points values are font sizes handed to PointFont.
constexpr int kCaptionHeight = CCaptionBarWnd::kHeight;
constexpr int kTitleTop = 100;
constexpr int kTitlePoints = 24;
constexpr int kCountPoints = 18;
constexpr int kButtonPoints = 16;
constexpr int kButtonHeight = 40;
constexpr int kCancelWidth = 110;
constexpr int kButtonGap = 10;
constexpr int kButtonMargin = 5;
constexpr int kClockId = 203;
constexpr int kClockWidth = 24;
constexpr int kClockHeight = 30;
constexpr int kClockGap = 4;
constexpr int kLineGap = 16;     // title to the count line
constexpr int kRestGap = 6;      // count line to the rest of the description
constexpr int kTextMargin = 20;  // left and right of the title and the rest of the description
constexpr int kButtonsGap = 24;  // text block to the buttons
constexpr int kBottomMargin = 24;
constexpr ColorRef kTitleColour = MakeRgb(51, 51, 51);
constexpr ColorRef kDescriptionColour = MakeRgb(6, 6, 6);

// As TextSize, with the font's height for an empty text.
SIZE LineSize(HDC dc, UiFont font, const std::string& text) {
  // The font stays selected only while `selected` lives, so both the extent and the metrics below
  // are measured with it.
  const GdiSelection selected(dc, font);
  const std::wstring wide = ToWide(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  if (wide.empty()) {
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
  }
  return size;
}

// The texts of each option: title, Execute label, description, and the Execute button's least width.
struct OptionTexts {
  int title;
  int execute;
  int description;
  // minWidth is at 100 % and is scaled in SkinButton; Execute can still grow past it, because its
  // faces are made with autoWidth.
  int minWidth;
};

// Options 1 to 3 map to rows 0 to 2; any other value, including the 0 that ReloadText sets, gives
// null, and callers fall back to placeholder texts.
const OptionTexts* TextsOf(int option) {
  static const OptionTexts texts[] = {
      {IDS_POWER_OFF_TITLE, IDS_POWER_OFF_NOW, IDS_POWER_OFF_COUNT, 110},
      {IDS_POWER_REBOOT_TITLE, IDS_POWER_REBOOT_NOW, IDS_POWER_REBOOT_COUNT, 130},
      {IDS_POWER_SLEEP_TITLE, IDS_POWER_SLEEP_NOW, IDS_POWER_SLEEP_COUNT, 110},
  };
  return option >= 1 && option <= 3 ? &texts[option - 1] : nullptr;
}

// A text button's three faces in a style, with the rounded region the skinned buttons have.
// size: at 100 %.
void SkinButton(CxSkinButton& button, const ButtonStyle& style, const std::string& text, PixelSize size,
                bool autoWidth) {
  const UiScale scale = button.Scale();
  const UiFont font = PointFont(kButtonPoints, true, scale);
  const ColorRef backgrounds[3] = {style.normal, style.pressed, style.hover};
  HBITMAP faces[3] = {};
  // `size` arrives at 100 % and is turned into device pixels here, before any face is made.
  size = scale.Px(size);
  for (int i = 0; i < 3; ++i) {
    PixelSize face = size;
    // `face` is handed to MakeButtonBitmap to be filled in; the size it reports for the normal
    // face becomes the size for the pressed and hover faces and for the region.
    faces[i] = MakeButtonBitmap(backgrounds[i], style.text, font, text, face, autoWidth, scale.Px(kButtonMargin));
    if (i == 0) size = face;  // every face as wide as the first
  }
  button.SetSkin(faces[0], faces[1], faces[2], nullptr);
  // The region is set only once the button has a window; it limits clicks and painting to a
  // rounded rectangle the size of the first face, with 2-pixel corners at 100 %.
  if (HWND window = button.Handle()) {
    const int corner = scale.Px(2);
    SetWindowRegion(window, ScopedRegion(::CreateRoundRectRgn(0, 0, size.width, size.height, corner, corner)));
  }
}

// A missing window measures 0 wide, so Layout centres only the buttons that exist.
int WidthOf(HWND window) {
  RECT r{};
  if (window) ::GetWindowRect(window, &r);
  return r.right - r.left;
}

}  // namespace

CPowerOptionWnd::~CPowerOptionWnd() { Destroy(); }

bool CPowerOptionWnd::Create() {
  return CreatePopup(kWindowName, kWidth, kHeight, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass);
}

// ---- what the power control calls, on any thread with its lock held ----

void CPowerOptionWnd::ShowCountdown(int action, int) {
  // Posted messages are applied in order, so the option and its texts are in place before
  // activation shows the window and restarts the count.
  Post(kInvokeSetOption, action);
  Post(kInvokeActivate, 0);
}

void CPowerOptionWnd::UpdateCountdown(int secondsLeft) { Post(kInvokeRemaining, secondsLeft); }

void CPowerOptionWnd::HideCountdown() { Post(kInvokeHide, 0); }

void CPowerOptionWnd::Post(WPARAM what, LPARAM value) {
  // A post made before Create, or after the window is gone, is dropped; PostMessageW never waits
  // for the window's thread.
  if (HWND window = hwnd) ::PostMessageW(window, UM_POWER_INVOKE, what, value);
}

// ---- the window's own thread ----

void CPowerOptionWnd::Invoke(WPARAM what, LPARAM value) {
  switch (what) {
    case kInvokeActivate:
      // Only a hidden window is reset and shown; a second activation while it is visible keeps the
      // count and only raises it to the top again.
      if (!::IsWindowVisible(hwnd)) {
        OnActivate();
        // Shown without taking the focus: a key the user is typing elsewhere must not press a button.
        ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
      }
      ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    case kInvokeSetOption: SetOption(static_cast<int>(value)); break;
    case kInvokeRemaining: SetRemaining(static_cast<int>(value)); break;
    case kInvokeHide:
      // Either flag is enough, so a window that is visible without being activated is also hidden,
      // and `shown` is cleared before it goes.
      if (shown || ::IsWindowVisible(hwnd)) {
        OnDeactivate();
        ::ShowWindow(hwnd, SW_HIDE);
      }
      break;
    default: break;
  }
}

void CPowerOptionWnd::SetOption(int value) {
  // Repeating the current option keeps the count running; ReloadText clears option first, so that
  // its call passes this check.
  if (value == option) return;
  option = value;
  remaining = kCountdownStart;
  const OptionTexts* texts = TextsOf(option);
  title = texts ? LoadLangString(texts->title) : "???";
  executeText = texts ? LoadLangString(texts->execute) : "???";
  description = texts ? LoadLangString(texts->description) : "";
  BuildExecute();
  RefreshCountText();
  Layout();
}

void CPowerOptionWnd::SetRemaining(int seconds) {
  remaining = seconds;
  RefreshCountText();
}

std::string CPowerOptionWnd::CountText() const { return std::to_string(remaining); }

void CPowerOptionWnd::RefreshCountText() {
  // The description's first line follows the count; what comes after its first line break goes below.
  const std::size_t brk = description.find('\n', 1);
  if (brk != std::string::npos) {
    descriptionFirst = description.substr(0, brk);
    descriptionRest = description.substr(brk + 1);
  } else {
    descriptionFirst = description;
    descriptionRest.clear();
  }
  ShowText();
  // FALSE means no background erase, since DrawWnd fills the whole client itself.
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPowerOptionWnd::ShowText() {
  if (!hwnd) return;
  // Example: title "Power off", count 30, first line " seconds left" and rest "Save your work."
  // give "Power off\n30 seconds left\nSave your work.".
  std::string text = title + "\n" + CountText() + descriptionFirst;
  if (!descriptionRest.empty()) text += "\n" + descriptionRest;
  SetText(text);
}

void CPowerOptionWnd::OnActivate() {
  // Each showing starts again at kCountdownStart; later UpdateCountdown posts set the seconds
  // left.
  shown = true;
  remaining = kCountdownStart;
  RefreshCountText();
}

void CPowerOptionWnd::OnDeactivate() { shown = false; }

void CPowerOptionWnd::BuildExecute() {
  // Before OnCreateContents has made the button, only executeText is set here; OnCreateContents
  // builds the button later.
  if (!execute.Handle()) return;
  const OptionTexts* texts = TextsOf(option);
  // Without option texts the least width is 100 at 100 %; the Execute faces widen to fit their
  // label, while Cancel keeps its fixed width.
  const int least = texts ? texts->minWidth : 100;
  execute.SetText(executeText);
  SkinButton(execute, kPrimaryButton, executeText, {least, kButtonHeight}, true);
  Layout();
}

void CPowerOptionWnd::BuildCancel() {
  if (!cancel.Handle()) return;
  const std::string text = LoadLangString(IDS_CANCEL);
  cancel.SetText(text);
  SkinButton(cancel, kSecondaryButton, text, {kCancelWidth, kButtonHeight}, false);
}

void CPowerOptionWnd::Layout() {
  if (!hwnd) return;
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  const int margin = scale.Px(kTextMargin);
  std::optional<ClientDc> dc(std::in_place, hwnd);
  // The title wraps inside the same margins as the description: a long title never touches the edges.
  const int titleHeight = WrappedHeight(*dc, PointFont(kTitlePoints, false, scale), title, width - 2 * margin);
  const int titleTop = scale.Px(kTitleTop);
  titleRect = {margin, titleTop, width - margin, titleTop + titleHeight};
  const UiFont countFont = PointFont(kCountPoints, false, scale);
  // The count line is as tall as the clock or the count font's digit, whichever is larger.
  const int lineHeight = std::max<int>(scale.Px(kClockHeight), LineSize(*dc, countFont, "0").cy);
  const int lineTop = titleRect.bottom + scale.Px(kLineGap);
  lineRect = {0, lineTop, width, lineTop + lineHeight};
  const int restHeight = WrappedHeight(*dc, countFont, descriptionRest, width - 2 * margin);
  const int restTop = lineRect.bottom + scale.Px(kRestGap);
  restRect = {margin, restTop, width - margin, restTop + restHeight};
  dc.reset();  // given back before the buttons are made

  // The two buttons side by side, centred as a pair, below the text (and never below the window).
  const int executeWidth = WidthOf(execute.Handle());
  const int cancelWidth = WidthOf(cancel.Handle());
  const int gap = scale.Px(kButtonGap);
  const int pair = executeWidth + gap + cancelWidth;
  // Example at 100 % with a 380-pixel-high client: the lowest allowed top is 380 − 24 − 40 = 316,
  // so text ending at 300 puts the buttons at 316 rather than at 324.
  buttonsTop = std::min<int>(static_cast<int>(restRect.bottom) + scale.Px(kButtonsGap),
                             static_cast<int>(client.bottom) - scale.Px(kBottomMargin) - scale.Px(kButtonHeight));
  // Example: width 460, both buttons 110 wide and a gap of 10 give a pair 230 wide, so Execute's
  // left is 115 and Cancel's is 235.
  const int left = (width - pair) / 2;
  if (execute.Handle()) {
    ::SetWindowPos(execute.Handle(), nullptr, left, buttonsTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (cancel.Handle()) {
    ::SetWindowPos(cancel.Handle(), nullptr, left + executeWidth + gap, buttonsTop, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPowerOptionWnd::OnCreateContents() {
  // The caption bar is made once; later calls only rescale it.
  if (!caption.Handle()) {
    caption.Create(hwnd);
  } else {
    caption.ReloadScale();
  }
  const UiScale scale = Scale();
  // Buttons are made only when absent and are then skinned, Cancel first and then Execute.
  // BuildExecute also lays the window out, and both Build steps return early without a handle.
  if (!execute.Handle()) execute.Create(hwnd, kExecuteId, executeText, 0, 0, scale.Px(110), scale.Px(kButtonHeight));
  if (!cancel.Handle()) cancel.Create(hwnd, kCancelId, "", 0, 0, scale.Px(kCancelWidth), scale.Px(kButtonHeight));
  BuildCancel();
  BuildExecute();
  RefreshCountText();
  Layout();
}

void CPowerOptionWnd::OnDestroyContents() {
  caption.Destroy();
  execute.Destroy();
  cancel.Destroy();
}

void CPowerOptionWnd::ReloadScale() {
  if (!hwnd) return;
  caption.ReloadScale();
  ReloadText();
}

void CPowerOptionWnd::ReloadText() {
  if (!hwnd) return;
  // option is cleared so that SetOption treats the kept option as new and reloads its texts. That
  // also resets remaining, so the seconds left are saved around the call and put back.
  const int kept = option;
  option = 0;
  const int left = remaining;
  BuildCancel();
  SetOption(kept);  // every text of the option again, read from the new language
  remaining = left;
  RefreshCountText();
  Layout();
}

bool CPowerOptionWnd::DrawWnd(HDC back, const RECT& client) {
  const UiScale scale = Scale();
  FillArea(back, client, UiPalette::background);
  DrawTextIn(back, PointFont(kTitlePoints, false, scale), kTitleColour, title, titleRect, DT_WORDBREAK | DT_CENTER);

  // The clock, the count and the description's first line, centred as a whole.
  const UiFont countFont = PointFont(kCountPoints, false, scale);
  const std::string count = CountText();
  const int countWidth = LineSize(back, countFont, count).cx;
  const int firstWidth = LineSize(back, countFont, descriptionFirst).cx;
  const PixelSize clockSize = scale.Px(PixelSize{kClockWidth, kClockHeight});
  const int clockGap = scale.Px(kClockGap);
  // The clock, its gap, the count and the first line are centred as one run; for example, a client
  // 460 wide with a run 300 wide starts at x = 80.
  const int total = clockSize.width + clockGap + countWidth + firstWidth;
  int x = (static_cast<int>(client.right) - total) / 2;
  const int lineHeight = lineRect.bottom - lineRect.top;
  // Without the clock image its space is still skipped, so the texts stay where they would be with
  // it.
  if (Gdiplus::Bitmap* clock = LoadSkinImage(kClockId, scale)) {
    Gdiplus::Graphics graphics(back);
    // The clock is centred vertically within the line.
    graphics.DrawImage(clock, x, static_cast<int>(lineRect.top) + (lineHeight - clockSize.height) / 2, clockSize.width,
                       clockSize.height);
  }
  x += clockSize.width + clockGap;
  DrawTextIn(back, countFont, UiPalette::accent, count, {x, lineRect.top, x + countWidth, lineRect.bottom},
             DT_SINGLELINE | DT_VCENTER);
  x += countWidth;
  DrawTextIn(back, countFont, kDescriptionColour, descriptionFirst, {x, lineRect.top, x + firstWidth, lineRect.bottom},
             DT_SINGLELINE | DT_VCENTER);
  DrawTextIn(back, countFont, kDescriptionColour, descriptionRest, restRect, DT_WORDBREAK | DT_CENTER);

  DrawSideBorder(back, client, scale.Px(kCaptionHeight), UiPalette::border, scale.Px(1));
  return true;
}

bool CPowerOptionWnd::OnEscape() {
  // With a control, cancelling is left to it; without one, Escape only hides the window.
  if (control) {
    control->CancelCountdown();
  } else {
    Invoke(kInvokeHide, 0);
  }
  return true;
}

LRESULT CPowerOptionWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case UM_POWER_INVOKE: Invoke(wParam, lParam); return 0;
    case WM_COMMAND:
      // Execute confirms through the control; without a control it only hides the window.
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kExecuteId) {
        if (control) {
          control->ConfirmCountdown();
        } else {
          Invoke(kInvokeHide, 0);
        }
        return 0;
      }
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCancelId) {
        OnEscape();
        return 0;
      }
      break;
    case WM_CLOSE:  // the caption's close button
      OnEscape();
      // Returning here keeps WM_CLOSE from reaching IVuzEruridWnd::OnMessage, so closing always
      // acts as Cancel.
      return 0;
    default: break;
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::App
