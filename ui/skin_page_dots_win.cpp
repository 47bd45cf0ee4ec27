/*
 * Draws a row of page dots from two GDI+-made bitmaps and turns clicks and the Left, Right, Home
 * and End keys into page moves through GoTo. GoTo lets the handler veto each move before it
 * happens and tells it afterwards. BuildDots must run before any dot is drawn, and again after a
 * change of scale; until then only the white background and the focus mark are painted.
 * currentPage is -1 when no page is current.
 */
#include "ui/skin_page_dots_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>

#include "ui/control_layout.h"
#include "ui/paint_win.h"
#include "ui/skin_control_parts_win.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {

using namespace SkinControlParts;

CPageControl::~CPageControl() { Destroy(); }

bool CPageControl::Create(HWND parent, int id, int x, int y, int width, int height) {
  return CreateOwnControl(*this, kControlClass, "", WS_TABSTOP, x, y, width, height, parent, id);
}

namespace {

// A dot picture of the control's size at that scale: a circle of 12 (at 100 %) at (2, 2).
HBITMAP MakeDot(ColorRef colour, const UiScale& scale) {
  // kDotSize is 16 at 100 % and the circle is 12 at (2, 2), which leaves a 2-pixel white margin on
  // each side; GetHBITMAP also fills any transparency with white.
  const int size = scale.Px(CPageControl::kDotSize);
  Gdiplus::Bitmap picture(size, size, PixelFormat32bppARGB);
  Gdiplus::Graphics graphics(&picture);
  graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::SolidBrush brush(Gdiplus::Color(255, static_cast<BYTE>(RedOf(colour)), static_cast<BYTE>(GreenOf(colour)),
                                           static_cast<BYTE>(BlueOf(colour))));
  graphics.FillEllipse(&brush, scale.Px(2), scale.Px(2), scale.Px(12), scale.Px(12));
  HBITMAP bitmap = nullptr;
  if (picture.GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &bitmap) != Gdiplus::Ok) return nullptr;
  return bitmap;
}

}  // namespace

bool CPageControl::BuildDots() {
  // The old bitmaps are freed first. The result is false when either new one could not be made,
  // and in that case DrawWnd draws no dots.
  dot.Reset();
  currentDot.Reset();
  dot.Reset(MakeDot(kDotColour, Scale()));
  currentDot.Reset(MakeDot(kCurrentDotColour, Scale()));
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
  return dot && currentDot;
}

void CPageControl::SetPageCount(int count) {
  pageCount = std::max(0, count);
  // Shrinking below the current page leaves no page current: going from 5 pages with current 4 to
  // 3 pages gives -1.
  if (currentPage >= pageCount) currentPage = -1;
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPageControl::SetCurrentPage(int index) {
  currentPage = index >= 0 && index < pageCount ? index : -1;
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPageControl::GoTo(int index) {
  if (index < 0) return;
  // The handler is asked before the range check and may refuse by returning false; a move to the
  // page that is already current still notifies it.
  if (handler && !handler->OnPageChanging(this, index)) return;
  // a click right of the last dot moves nowhere and tells nobody
  if (index >= pageCount) return;
  currentPage = index;
  ::InvalidateRect(hwnd, nullptr, FALSE);
  if (handler) handler->OnPageChanged(this, index);
}

bool CPageControl::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, RGB(255, 255, 255));
  const int dotSize = Scale().Px(kDotSize);
  if (pageCount > 0 && dot && currentDot) {
    // Dots start at x 0 and are centred vertically: a client 30 high with 16-pixel dots puts their
    // top at 7.
    const int top = client.top + ((client.bottom - client.top) - dotSize) / 2;
    for (int i = 0; i < pageCount; ++i) {
      const RECT rect{i * dotSize, top, (i + 1) * dotSize, top + dotSize};
      DrawBitmap(back, i == currentPage ? currentDot : dot, rect, BitmapFit::Natural);
    }
  }
  if (::GetFocus() == hwnd && FocusMarksShown(hwnd)) {
    // The focus mark covers only the dots, cut to the client width: 3 pages of 16 give a mark 48
    // wide.
    DrawFocusMark(back, RECT{0, 0, std::min<LONG>(client.right, pageCount * dotSize), client.bottom}, Scale());
  }
  return true;
}

LRESULT CPageControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN: ::SetFocus(hwnd); return 0;
    case WM_LBUTTONUP: {
      RECT client{};
      ::GetClientRect(hwnd, &client);
      // The signed x goes to PageIndexAt, and GoTo ignores a negative result.
      GoTo(PageIndexAt(static_cast<short>(LOWORD(lParam)), client.right, pageCount));
      return 0;
    }
    // Asking for the arrow keys keeps the dialog manager from using them to move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (wParam == VK_LEFT && currentPage > 0) GoTo(currentPage - 1);
      if (wParam == VK_RIGHT && currentPage + 1 < pageCount) GoTo(currentPage + 1);
      if (wParam == VK_HOME && pageCount > 0) GoTo(0);
      if (wParam == VK_END && pageCount > 0) GoTo(pageCount - 1);
      return 0;
    case WM_SETFOCUS:
    // Repaints so that the focus mark appears or disappears.
    case WM_KILLFOCUS: ::InvalidateRect(hwnd, nullptr, FALSE); return 0;
    default: break;
  }
  return ICustomDrawWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::View
