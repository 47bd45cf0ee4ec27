/*
 * Paints a child window's text itself. Create stores the point size, weight, colour and DrawText
 * format and makes the window once, and SetLabel changes the window text that DrawWnd draws over
 * the background.
 */
#include "ui/text_label_win.h"

#include "base/text.h"
#include "ui/paint_win.h"

namespace VuzErurid::View {

CTextLabel::~CTextLabel() { Destroy(); }

bool CTextLabel::Create(HWND parent, int id, int pointSize, bool boldFont, ColorRef textColour, UINT textFormat) {
  points = pointSize;
  bold = boldFont;
  colour = textColour;
  format = textFormat;
  if (hwnd) return true;
  if (!RegisterWindowClass(kViewWindowClass)) return false;
  if (!CWindow::Create(kViewWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 0, parent)) return false;
  ::SetWindowLongPtrW(hwnd, GWLP_ID, static_cast<LONG_PTR>(id));
  return true;
}

void CTextLabel::Place(const RECT& area) {
  if (hwnd) {
    ::SetWindowPos(hwnd, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CTextLabel::SetLabel(const std::string& text) {
  if (!hwnd) return;
  ::SetWindowTextW(hwnd, ToWide(text).c_str());
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CTextLabel::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, background);
  // The font is fetched at every paint from points, bold and the current scale, so a scale change
  // needs only a repaint.
  DrawTextIn(back, PointFont(points, bold, Scale()), colour, Text(), client, format);
  return true;
}

}  // namespace VuzErurid::View
