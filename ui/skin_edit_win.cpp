/*
 * Gives the standard edit control a non-client area that centres its one line vertically.
 * WM_NCCALCSIZE shrinks the client rect to the centred line and remembers the bands above and
 * below it. WM_NCPAINT fills those bands and the side insets. A change of font or enabled state,
 * and the first reflected WM_CTLCOLOREDIT, force the frame to be recalculated so that the two stay
 * in step.
 */
#include "ui/skin_edit_win.h"

#include "base/text.h"
#include "ui/control_layout.h"
#include "ui/gdi_scoped_win.h"
#include "ui/paint_win.h"
#include "ui/skin_control_parts_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

using namespace SkinControlParts;

bool CVCEdit::Create(HWND parent, int id, const std::string& text, int x, int y, int width, int height) {
  if (!CreateControl(L"EDIT", ToWide(text), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, x, y, width, height,
                     parent, id)) {
    return false;
  }
  ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
  return true;
}

// Measured with the edit's own font, or DefaultFont when none is set, on a sample that has both an
// ascender and a descender.
int CVCEdit::LineHeight() const {
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
  return static_cast<int>(MeasureText(font ? font : DefaultFont(), L"Ky", 0).cy);
}

LRESULT CVCEdit::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCALCSIZE: {
      // lParam holds NCCALCSIZE_PARAMS only when wParam is set; otherwise the default handling
      // runs.
      if (!wParam) break;
      auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
      RECT& rect = sizes->rgrc[0];
      const PixelRect window{rect.left, rect.top, rect.right, rect.bottom};
      const PixelRect client = CenteredEditClient(window, LineHeight(), ::IsWindowEnabled(hwnd) != FALSE);
      const int width = window.Width();
      // The bands are kept in window coordinates for the whole-window DC: a window at top 100, 30
      // high, with its client from 107 to 123, gives a top band from 0 to 7 and a bottom band from
      // 23 to 30.
      topBand = {0, 0, width, client.top - window.top};
      bottomBand = {0, client.bottom - window.top, width, window.Height()};
      rect = {client.left, client.top, client.right, client.bottom};
      return 0;
    }
    case WM_NCPAINT: {
      // The default painting runs first, and the bands and insets are painted over it.
      const LRESULT result = CSubclassedControl::OnMessage(message, wParam, lParam);
      const WholeWindowDc dc(hwnd);
      if (dc) {
        const COLORREF colour = ::GetSysColor(::IsWindowEnabled(hwnd) ? COLOR_WINDOW : COLOR_BTNFACE);
        RECT window{};
        ::GetWindowRect(hwnd, &window);
        RECT client{};
        ::GetClientRect(hwnd, &client);
        ::MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
        ::OffsetRect(&client, -window.left, -window.top);
        FillArea(dc, topBand, colour);
        FillArea(dc, bottomBand, colour);
        // the side insets
        FillArea(dc, RECT{0, client.top, client.left, client.bottom}, colour);
        FillArea(dc, RECT{client.right, client.top, window.right - window.left, client.bottom}, colour);
      }
      return result;
    }
    case WM_SETFONT:
    case WM_ENABLE: {
      // Both the font (through the line height) and the enabled state feed CenteredEditClient, so
      // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again.
      const LRESULT result = CSubclassedControl::OnMessage(message, wParam, lParam);
      ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      return result;
    }
    case kReflectBase + WM_CTLCOLOREDIT:
      // The frame is recalculated only once, the first time the reflected colour message arrives;
      // framed stops later ones from doing it again.
      if (!framed) {
        framed = true;
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      }
      return 0;
    default: break;
  }
  return CSubclassedControl::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::View
