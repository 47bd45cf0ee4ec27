/*
 * Runs the tutorial popup: a topmost tool window showing one language picture per page, with
 * close, previous, next and Start buttons and a row of page dots. In this file the page is set
 * only in SetPage, which updates the dots, the picture, the visible buttons and the window text.
 * Buttons, dots and activation all go through SetPage. Layout and BuildStart rebuild the skins and
 * places at the window's scale, and they run again on scale and language changes. Clicks arrive
 * through OnMessage; only close and Start reach the handler.
 */
#include "windows/tutorial_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <string>

#include "windows/info_windows_rules.h"
#include "windows/info_windows_shared_win.h"
#include "base/text.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/skin_pictures.h"
#include "ui/ui_bitmaps.h"

namespace VuzErurid::App {

using namespace View;

namespace {

constexpr int kPageNumberPoints = 40;

// Moves the window only, keeping its size, z-order and activation.
void Place(CWindow& window, int x, int y) {
  ::SetWindowPos(window.Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CTutorialWnd::CTutorialWnd() = default;

CTutorialWnd::~CTutorialWnd() { Destroy(); }

// WS_EX_TOOLWINDOW keeps the popup off the taskbar; WS_EX_TOPMOST keeps it above normal windows.
bool CTutorialWnd::Create() { return CreatePopup("", kWidth, kHeight, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass); }

void CTutorialWnd::OnCreateContents() {
  close.Create(hwnd, kCloseId, "X", 0, 0, 60, 60);
  prev.Create(hwnd, kPrevId, "Previous", 0, 0, 70, 80);
  next.Create(hwnd, kNextId, "Next", 0, 0, 70, 80);
  // The 1x1 size is provisional; Layout gives the dots their real size.
  dots.Create(hwnd, kDotsId, 0, 0, 1, 1);
  dots.SetPageCount(kTutorialPageCount);
  dots.SetHandler(this);
  start.Create(hwnd, kStartId, "", 0, 0, kStartMinWidth, kStartHeight);
  Layout();
  // The first page is set after Layout, so its buttons are shown and hidden at their final places.
  SetPage(0);
}

// The buttons' pictures at the window's scale, and their places.
void CTutorialWnd::Layout() {
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // A one-pixel margin at scale keeps the buttons inside the frame DrawWnd draws, which is one
  // scaled pixel wide.
  const int edge = scale.Px(1);

  close.SetSkin(SkinImageBitmap(IDP_SKIN_POPUP_CLOSE_NORMAL, scale), SkinImageBitmap(IDP_SKIN_POPUP_CLOSE_DOWN, scale),
                SkinImageBitmap(IDP_SKIN_POPUP_CLOSE_OVER, scale), nullptr);
  // The button is measured as it is after SetSkin, then placed at the top right.
  Place(close, width - WindowSize(close.Handle()).cx - edge, edge);

  prev.SetSkin(SkinImageBitmap(IDP_SKIN_TUTORIAL_PREV_NORMAL, scale),
               SkinImageBitmap(IDP_SKIN_TUTORIAL_PREV_DOWN, scale), SkinImageBitmap(IDP_SKIN_TUTORIAL_PREV_OVER, scale),
               nullptr);
  Place(prev, edge, (height - WindowSize(prev.Handle()).cy) / 2);

  next.SetSkin(SkinImageBitmap(IDP_SKIN_TUTORIAL_NEXT_NORMAL, scale),
               SkinImageBitmap(IDP_SKIN_TUTORIAL_NEXT_DOWN, scale), SkinImageBitmap(IDP_SKIN_TUTORIAL_NEXT_OVER, scale),
               nullptr);
  const SIZE nextSize = WindowSize(next.Handle());
  Place(next, width - nextSize.cx - edge, (height - nextSize.cy) / 2);

  const int dotSize = scale.Px(CPageControl::kDotSize);
  // One dot per page: with 10-pixel dots and five pages the row is 50 wide, at x = (width - 50) /
  // 2.
  const int dotsWidth = kTutorialPageCount * dotSize;
  ::SetWindowPos(dots.Handle(), nullptr, (width - dotsWidth) / 2, scale.Px(kDotsTop), dotsWidth, dotSize,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  dots.BuildDots();

  BuildStart();
}

// The Start button's faces from the current language, centred.
void CTutorialWnd::BuildStart() {
  if (!start.Handle()) return;
  const std::string text = LoadLangString(IDS_TUTORIAL_START);
  start.SetText(text);
  const UiScale scale = Scale();
  HBITMAP faces[3] = {};
  SIZE size{};
  MakePrimaryButtonFaces(text, kStartPoints, kStartMinWidth, kStartHeight, faces, size, scale);
  start.SetSkin(faces[0], faces[1], faces[2], nullptr);
  RECT client{};
  ::GetClientRect(hwnd, &client);
  // Start is centred horizontally and sits below the dots' top line.
  Place(start, (client.right - size.cx) / 2, scale.Px(kStartTop + CPageControl::kDotSize));
}

// The picture id is the first page's id plus the page, so the picture ids follow page order.
void CTutorialWnd::LoadPicture() { picture = LoadLanguagePicture(IDP_TUTORIAL_FIRST + page, Scale()); }

void CTutorialWnd::SetPage(int index) {
  // The requested index passes through TutorialPageAfter with a step of 0 before use.
  page = TutorialPageAfter(index, 0);
  dots.SetCurrentPage(page);
  LoadPicture();
  UpdateButtons();
  // The window text is the page counted from 1 over the page count; page 1 gives "2/N".
  SetText(std::to_string(page + 1) + "/" + std::to_string(kTutorialPageCount));
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CTutorialWnd::UpdateButtons() {
  const TutorialButtons shown = TutorialButtonsFor(page);
  // a button that goes away while it has the focus hands it to the popup
  for (CxSkinButton* button : {&prev, &next, &start}) {
    const bool visible =
        (button == &prev && shown.prev) || (button == &next && shown.next) || (button == &start && shown.start);
    // Focus moves to the popup before a button is hidden, so it is not left on a hidden window.
    if (!visible && ::GetFocus() == button->Handle()) ::SetFocus(hwnd);
    ::ShowWindow(button->Handle(), visible ? SW_SHOWNA : SW_HIDE);
  }
}

// Each activation starts again at the first page.
void CTutorialWnd::OnActivate() { SetPage(0); }

void CTutorialWnd::OnDestroyContents() {
  close.Destroy();
  prev.Destroy();
  next.Destroy();
  start.Destroy();
  dots.Destroy();
  // The picture is released along with the controls.
  picture.reset();
}

void CTutorialWnd::ReloadScale() {
  // Does nothing before the window exists.
  if (!hwnd) return;
  Layout();
  ReloadText();
}

bool CTutorialWnd::OnEscape() {
  // Escape acts like the close button and is reported as handled even without a handler.
  if (handler) handler->OnTutorialCloseClick(this);
  return true;
}

int CTutorialWnd::DefaultButtonId() const {
  const TutorialButtons shown = TutorialButtonsFor(page);
  // Enter presses Start when it is shown, otherwise Next; 0 means no default button.
  return shown.start ? kStartId : shown.next ? kNextId : 0;
}

void CTutorialWnd::ReloadText() {
  if (!hwnd) return;
  BuildStart();
  LoadPicture();  // the pictures are the language's too
  UpdateButtons();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CTutorialWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  if (picture) {
    DrawPictureCentred(back, *picture, client);
  } else {
    // Without a picture, the zero-based page number is drawn in its place.
    DrawTextIn(back, PointFont(kPageNumberPoints, true, Scale()), UiPalette::secondaryText, std::to_string(page),
               client, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  FrameArea(back, client, kBorderColour, Scale().Px(1));
  return true;
}

// The dots refuse any index outside 0..kTutorialPageCount - 1.
bool CTutorialWnd::OnPageChanging(CPageControl*, int index) { return index >= 0 && index < kTutorialPageCount; }

void CTutorialWnd::OnPageChanged(CPageControl*, int index) { SetPage(index); }

LRESULT CTutorialWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) break;
      switch (LOWORD(wParam)) {
        case kCloseId:
          if (handler) handler->OnTutorialCloseClick(this);
          return 0;
        case kStartId:
          // Clicks on a button the current page hides are ignored.
          if (TutorialButtonsFor(page).start && handler) handler->OnTutorialStartClick(this);
          return 0;
        case kPrevId:
          if (TutorialButtonsFor(page).prev) SetPage(TutorialPageAfter(page, -1));
          return 0;
        case kNextId:
          if (TutorialButtonsFor(page).next) SetPage(TutorialPageAfter(page, 1));
          return 0;
        default: break;
      }
      break;
    // A left press on the popup's own area starts a drag of the window.
    case WM_LBUTTONDOWN: DragTopWindow(hwnd); return 0;
    case WM_CLOSE: return 0;  // only its own buttons close the tutorial
    default: break;
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::App
