/*
 * Shows the program's skinned message box. CMessageWnd measures its message, sizes itself from it,
 * places the caption strip, close button, title line and one or two text buttons, and paints the
 * rest. CVuzEruridMessageBox is a dialog that hosts one CMessageWnd and runs its own message loop
 * until an answer comes. A button click reaches CMessageWnd as WM_COMMAND and goes to its handler,
 * which is the box. The box turns the click into IDOK, IDYES, IDCANCEL, IDNO or IDCLOSE according
 * to the mode, and only the first answer counts.
 */
#include "windows/message_box_win.h"

#include <algorithm>

#include "windows/program_windows_win.h"
#include "base/text.h"
#include "ui/language_ids.h"
#include "ui/dpi_win.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_manager.h"
#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;

// Sizes at 100 %; every use passes them through the scale's Px, so at 200 % the caption is 60
// pixels high.
constexpr int kTextPoints = 13;
constexpr int kCaptionHeight = 30;
constexpr int kCloseSize = 20;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 30;
constexpr int kMinTextWidth = 200;
constexpr int kMaxTextWidth = 800;
constexpr int kMaxTextHeight = 500;
constexpr int kMessageTop = 50;
constexpr int kButtonsGap = 14;
constexpr ColorRef kDialogBackground = MakeRgb(198, 198, 198);

UiFont TextFont(const UiScale& scale) { return GetUiFont(scale.FontPixels(kTextPoints), false); }

// DT_NOPREFIX is always added, so an '&' in a message or title is drawn as written instead of
// underlining the next letter.
void DrawTextIn(HDC dc, UiFont font, const std::string& text, RECT area, UINT format) {
  const GdiSelection selected(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, UiPalette::bodyText);
  const std::wstring wide = ToWide(text);
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area, format | DT_NOPREFIX);
}

// A one-pixel frame goes through FrameRect with a temporary brush; other widths go to FrameArea.
// DrawWnd's scaled border takes the first path at 100 % and the second at 200 %.
void Outline(HDC dc, const RECT& area, ColorRef colour, int width = 1) {
  if (width != 1) {
    FrameArea(dc, area, colour, width);
    return;
  }
  const ScopedBrush brush(::CreateSolidBrush(colour));
  ::FrameRect(dc, &area, brush);
}

// Makes three faces at the scaled 90 x 30, passed to SetSkin as normal, pressed and hover. It then
// clips the button window to a rounded rectangle with corners scaled from 2 pixels.
void SkinTextButton(CxSkinButton& button, const ButtonStyle& style, const std::string& text) {
  const UiScale scale = button.Scale();
  const UiFont font = GetUiFont(scale.FontPixels(kTextPoints), true);
  const ColorRef backgrounds[3] = {style.normal, style.pressed, style.hover};
  const PixelSize buttonSize = scale.Px(PixelSize{kButtonWidth, kButtonHeight});
  HBITMAP faces[3] = {};
  for (int i = 0; i < 3; ++i) {
    PixelSize size = buttonSize;
    faces[i] = MakeButtonBitmap(backgrounds[i], style.text, font, text, size, false, 0);
  }
  button.SetText(text);
  button.SetSkin(faces[0], faces[1], faces[2], nullptr);
  if (HWND window = button.Handle()) {
    const int corner = scale.Px(2);
    SetWindowRegion(window,
                    ScopedRegion(::CreateRoundRectRgn(0, 0, buttonSize.width, buttonSize.height, corner, corner)));
  }
}

}  // namespace

// Masking with MB_TYPEMASK drops the icon and default-button flags. MB_YESNO | MB_ICONQUESTION
// gives 3; MB_YESNOCANCEL falls to the default and gives 1.
int MessageModeOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return CMessageWnd::kModeOkCancel;
    case MB_YESNO: return CMessageWnd::kModeYesNo;
    default: return CMessageWnd::kModeOk;
  }
}

// ---- CMessageWnd ----

CMessageWnd::~CMessageWnd() { Destroy(); }

bool CMessageWnd::CreateIn(HWND parent) { return CreateChild(parent, kWindowName, true); }

bool CMessageWnd::CTitleLine::Create(HWND parent) {
  if (!RegisterWindowClass(kViewWindowClass)) return false;
  return CWindow::Create(kViewWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 0, parent);
}

// The title is kept for drawing and also set as the window text. The repaint skips erasing because
// DrawWnd fills the whole client area.
void CMessageWnd::CTitleLine::SetTitle(const std::string& text) {
  title = text;
  SetText(text);
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CMessageWnd::CTitleLine::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::messageCaption);
  if (title.empty()) {
    Outline(back, client, UiPalette::bodyText);
  } else {
    DrawTextIn(back, TextFont(Scale()), title, client, DT_SINGLELINE | DT_VCENTER);
  }
  return true;
}

// The children are made at unscaled sizes with empty labels; ReloadScale then skins the close
// button, and its Layout call makes the text faces and places everything.
void CMessageWnd::OnCreateContents() {
  titleLine.Create(hwnd);
  close.Create(hwnd, kCloseId, "X", 0, 0, kCloseSize, kCloseSize);
  ok.Create(hwnd, kOkId, "", 0, 0, kButtonWidth, kButtonHeight);
  cancel.Create(hwnd, kCancelId, "", 0, 0, kButtonWidth, kButtonHeight);
  ReloadScale();
}

void CMessageWnd::ReloadScale() {
  const UiScale scale = Scale();
  if (close.Handle()) {
    close.SetSkin(SkinImageBitmap(164, scale), SkinImageBitmap(166, scale), SkinImageBitmap(165, scale), nullptr);
  }
  // Without clearing these, Layout's label comparison would see no change and keep faces drawn at
  // the old scale.
  okText.clear();  // the buttons' pictures are made again at this scale
  cancelText.clear();
  Layout();
}

void CMessageWnd::OnDestroyContents() {
  titleLine.Destroy();
  close.Destroy();
  ok.Destroy();
  cancel.Destroy();
}

void CMessageWnd::SetContent(const std::string& text, const std::string& heading, int newMode) {
  message = text;
  title = heading;
  // Only 0 is mapped; any other value is stored as given, and Layout's switch treats an unknown
  // mode as OK only.
  mode = newMode == 0 ? kModeOk : newMode;
  Layout();
}

void CMessageWnd::ReloadText() { Layout(); }

void CMessageWnd::Layout() {
  // Before CreateIn, SetContent only stores the content; the layout happens when the window
  // exists.
  if (!hwnd) return;
  SetText(message);

  // The message's size decides the window's: at least 200 and at most 800 pixels wide, at most 500 high
  // (at 100 %).
  const UiScale scale = Scale();
  const std::wstring wide = ToWide(message);
  // The wide starting box lets DT_CALCRECT shrink the rectangle to the wrapped text.
  RECT measured{0, 0, scale.Px(1000), scale.Px(1000)};
  TEXTMETRICW metrics{};
  {
    const ClientDc dc(hwnd);
    const GdiSelection selected(dc, TextFont(scale));
    DrawWrappedText(dc, wide, measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
    ::GetTextMetricsW(dc, &metrics);
  }
  const int w = std::clamp<int>(measured.right - measured.left, scale.Px(kMinTextWidth), scale.Px(kMaxTextWidth));
  // The height is at least one line even for an empty message and at most 500 scaled pixels; text
  // beyond that is cut off when drawn.
  const int h =
      std::min<int>(std::max<int>(measured.bottom - measured.top, metrics.tmHeight), scale.Px(kMaxTextHeight));
  // The 114 extra pixels are 50 above the message, 14 to the buttons, 30 for the buttons and 20
  // below them. At 100 %, a message measuring 150 x 20 gives w 200, h 20 and a window of 260 x
  // 134.
  size = {w + scale.Px(60), h + scale.Px(114)};
  ::SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  const int captionHeight = scale.Px(kCaptionHeight);
  captionRect = {0, 0, size.cx, captionHeight};
  // The close button's own width is used when it has one, otherwise the scaled 20. At 100 % the
  // margin is (30 − 20) / 2 = 5, so the button sits 25 pixels from the right edge.
  const int closeSize =
      View::WindowSize(close.Handle()).cx > 0 ? View::WindowSize(close.Handle()).cx : scale.Px(kCloseSize);
  const int closeMargin = (captionHeight - closeSize) / 2;
  const int closeLeft = size.cx - closeMargin - closeSize;
  if (close.Handle()) {
    ::SetWindowPos(close.Handle(), nullptr, closeLeft, closeMargin, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  titleRect = {scale.Px(10), 0, closeLeft, captionHeight};
  if (titleLine.Handle()) {
    ::SetWindowPos(titleLine.Handle(), nullptr, titleRect.left, titleRect.top, titleRect.right - titleRect.left,
                   titleRect.bottom - titleRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    titleLine.SetTitle(title);
  }
  const int messageLeft = scale.Px(30);
  const int messageTop = scale.Px(kMessageTop);
  // The message starts 30 pixels in, and the window is w + 60 wide, so the margins on both sides
  // are equal.
  messageRect = {messageLeft, messageTop, w + messageLeft, messageTop + h};

  std::string first;
  std::string second;
  switch (mode) {
    case kModeOkCancel:
      first = LoadLangString(IDS_OK);
      second = LoadLangString(IDS_CANCEL);
      break;
    case kModeYesNo:
      first = LoadLangString(IDS_YES);
      second = LoadLangString(IDS_NO);
      break;
    default: first = LoadLangString(IDS_OK); break;
  }
  // Faces are made again only when a label changes and the button exists. The stored label is
  // updated either way.
  if (first != okText && ok.Handle()) SkinTextButton(ok, kPrimaryButton, first);
  okText = first;
  // In OK-only mode the second label is empty, so cancelText stays empty, and that selects the
  // single-button placement below.
  if (second != cancelText && cancel.Handle() && !second.empty()) SkinTextButton(cancel, kSecondaryButton, second);
  cancelText = second;

  const int buttonsTop = messageRect.bottom + scale.Px(kButtonsGap);
  // The 190 is two 90-pixel buttons with a 10-pixel gap, centred as a pair. SWP_SHOWWINDOW shows
  // Cancel again if an earlier OK-only layout hid it.
  if (!cancelText.empty()) {
    const int left = (size.cx - scale.Px(190)) / 2;
    ::SetWindowPos(ok.Handle(), nullptr, left, buttonsTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(cancel.Handle(), nullptr, left + scale.Px(100), buttonsTop, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    ::SetWindowPos(ok.Handle(), nullptr, (size.cx - scale.Px(100)) / 2, buttonsTop, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (cancel.Handle()) ::ShowWindow(cancel.Handle(), SW_HIDE);
  }
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

// The border is drawn last so that it lies over the caption strip and the background.
bool CMessageWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  FillArea(back, captionRect, UiPalette::messageCaption);
  const UiScale scale = Scale();
  const UiFont font = TextFont(scale);  // the title draws itself (titleLine)
  if (message.empty()) {
    Outline(back, messageRect, UiPalette::bodyText);
  } else {
    DrawTextIn(back, font, message, messageRect, DT_WORDBREAK | DT_CENTER);
  }
  Outline(back, client, UiPalette::border, scale.Px(1));
  return true;
}

LRESULT CMessageWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      // The whole box is a handle to move it by.
      HWND top = ::GetAncestor(hwnd, GA_ROOT);
      // The casts to short keep negative coordinates, which occur on monitors to the left of or
      // above the primary one.
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ::ClientToScreen(hwnd, &at);
      ::ReleaseCapture();
      ::PostMessageW(top ? top : hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
      return 0;
    }
    // Swallowed so the child cannot be closed on its own; closing goes only through the handler.
    case WM_CLOSE: return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && handler) {
        switch (LOWORD(wParam)) {
          case kCloseId: handler->OnMessageClose(this); return 0;
          case kOkId: handler->OnMessageOk(this); return 0;
          case kCancelId: handler->OnMessageCancel(this); return 0;
          default: break;
        }
      }
      break;
    default: break;
  }
  return IVuzEruridWnd::OnMessage(msg, wParam, lParam);
}

// ---- CVuzEruridMessageBox ----

CVuzEruridMessageBox::CVuzEruridMessageBox(std::string text, std::string heading, UINT boxType)
    : message(std::move(text)), title(std::move(heading)), type(boxType) {}

CVuzEruridMessageBox::~CVuzEruridMessageBox() {
  // The hosted message window is destroyed before the dialog that is its parent.
  wnd.Destroy();
  Destroy();
}

INT_PTR CVuzEruridMessageBox::Run(HWND owner) {
  const auto module = static_cast<HINSTANCE>(LanguageResourceModule());
  // -1 is returned without showing anything when the language library or the dialog cannot be had.
  if (!module || !Create(module, IDD_MESSAGE_BOX, owner)) return -1;
  ::ShowWindow(hwnd, SW_SHOW);
  ::SetForegroundWindow(hwnd);
  if (HWND first = wnd.FirstButton()) ::SetFocus(first);
  // The owner is disabled only if it was enabled, and only then enabled again, so an owner that
  // was already disabled stays disabled.
  const bool disabledOwner = owner && ::IsWindowEnabled(owner);
  if (disabledOwner) ::EnableWindow(owner, FALSE);
  MSG msg;
  // Answer calls End, which makes Ending true and ends the loop after the message that caused it.
  while (!Ending() && hwnd) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // WM_QUIT arrived: posting it again lets the outer loop end too, and the box answers IDCLOSE.
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // hand the quit on to the outer loop
      Answer(IDCLOSE);
      break;
    }
    if (got < 0) break;
    // Tab between the buttons, Space and Enter on the focused one, Enter elsewhere for the first button,
    // Escape for the box's cancel
    if (TranslateViewMessage(msg)) continue;
    if (hwnd && ::IsDialogMessageW(hwnd, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  if (disabledOwner) ::EnableWindow(owner, TRUE);
  // Leaving the loop without an answer, for example after a GetMessage error or with the window
  // gone, gives -1.
  const INT_PTR code = Ending() ? answer : -1;
  wnd.Destroy();
  Destroy();
  return code;
}

// Puts the message window at the dialog's top left and sizes the dialog to the message window's
// measured size.
void CVuzEruridMessageBox::FitContent() {
  const SIZE size = wnd.WindowSize();
  ::SetWindowPos(wnd.Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CVuzEruridMessageBox::OnInit() {
  ::SetWindowLongPtrW(hwnd, GWL_STYLE, ::GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_CLIPCHILDREN);
  // laid out at the dpi of its monitor, by the program itself also when that changes
  RememberWindowDpi(hwnd, SystemWindowDpi(hwnd));
  KeepDialogLayoutOnDpiChange(hwnd);
  if (wnd.CreateIn(hwnd)) {
    wnd.SetContent(message, title, MessageModeOf(type));
    FitContent();
  }
  // Centred over a visible owner, otherwise on the work area.
  RECT over{};
  HWND owner = ::GetWindow(hwnd, GW_OWNER);
  if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
    ::GetWindowRect(owner, &over);
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  }
  RECT own{};
  ::GetWindowRect(hwnd, &own);
  // A 600-wide owner at left 100 and a 260-wide box give x = 100 + (600 − 260) / 2 = 270.
  const int x = over.left + ((over.right - over.left) - (own.right - own.left)) / 2;
  const int y = over.top + ((over.bottom - over.top) - (own.bottom - own.top)) / 2;
  ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowTextW(hwnd, kMessageBoxTitle);
}

bool CVuzEruridMessageBox::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_INITDIALOG:
      OnInit();
      if (HWND first = wnd.FirstButton()) ::SetFocus(first);
      // FALSE tells the dialog manager not to move the focus that was just set.
      result = FALSE;  // the focus is set: on the first button
      return true;
    case UM_CLOSE_MESSAGEBOX: Answer(IDCLOSE); return true;
    case WM_DPICHANGED:
      // The dialog takes its suggested rectangle, the message window rebuilds its faces and layout
      // at the new scale, and the dialog is refitted to it.
      ApplyDpiChange(hwnd, wParam, lParam);
      wnd.ReloadScale();
      FitContent();
      return true;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDCANCEL:  // Escape, or the system's close
          OnEscape();
          return true;
        case IDOK:  // Enter away from the buttons
          OnMessageOk(&wnd);
          return true;
        // a button the dialog keys name as the default one
        case CMessageWnd::kOkId: OnMessageOk(&wnd); return true;
        case CMessageWnd::kCancelId:
          // An OK-only box keeps its Cancel button hidden, so that id is ignored there.
          if (MessageModeOf(type) != CMessageWnd::kModeOk) OnMessageCancel(&wnd);
          return true;
        case CMessageWnd::kCloseId: OnMessageClose(&wnd); return true;
        default: return false;
      }
    case WM_PAINT: {
      const PaintDc dc(hwnd);
      RECT client{};
      ::GetClientRect(hwnd, &client);
      FillArea(dc, client, kDialogBackground);
      return true;
    }
    // Returning TRUE without erasing leaves all painting to WM_PAINT, which fills the whole client
    // area.
    case WM_ERASEBKGND: result = TRUE; return true;
    default: return false;
  }
}

void CVuzEruridMessageBox::Answer(INT_PTR code) {
  // Later answers, such as a close posted while a click is handled, are ignored.
  if (Ending()) return;  // the first answer counts
  answer = code;
  End(code);
}

void CVuzEruridMessageBox::OnEscape() {
  // the box's cancel: its Cancel button when it has one, otherwise its close button
  if (MessageModeOf(type) == CMessageWnd::kModeOkCancel) {
    OnMessageCancel(&wnd);
  } else {
    OnMessageClose(&wnd);
  }
}

void CVuzEruridMessageBox::OnMessageClose(CMessageWnd*) { Answer(IDCLOSE); }

void CVuzEruridMessageBox::OnMessageOk(CMessageWnd*) {
  // The first button answers IDYES in a Yes/No box and IDOK otherwise; the second answers IDNO or
  // IDCANCEL in the same way.
  Answer(MessageModeOf(type) == CMessageWnd::kModeYesNo ? IDYES : IDOK);
}

void CVuzEruridMessageBox::OnMessageCancel(CMessageWnd*) {
  Answer(MessageModeOf(type) == CMessageWnd::kModeYesNo ? IDNO : IDCANCEL);
}

// ---- ZunMessageBox ----

int ZunMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT buttons) {
  CVuzEruridMessageBox box(text, caption, buttons);
  const INT_PTR answer = box.Run(owner);
  // A box that could not be made, or had no answer, is reported as IDCLOSE, so callers get only
  // button answers.
  return answer < 0 ? IDCLOSE : static_cast<int>(answer);
}

int ZunMessageBox(HWND owner, int messageId, int titleId, UINT buttons) {
  // Both texts come from the current language library before the box is built.
  return ZunMessageBox(owner, LoadLangString(messageId), LoadLangString(titleId), buttons);
}

}  // namespace VuzErurid::App
