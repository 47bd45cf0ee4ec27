#include "ui/paint_win.h"

#include "base/text.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {

UiFont PointFont(int points, bool bold) { return GetUiFont(PointToPixel(points), bold); }

SIZE TextSize(HDC dc, UiFont font, const std::string& text) {
  HGDIOBJ old = ::SelectObject(dc, font);
  const std::wstring wide = ToWide(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  ::SelectObject(dc, old);
  return size;
}

int WrappedHeight(HDC dc, UiFont font, const std::string& text, int width) {
  if (text.empty()) return 0;
  HGDIOBJ old = ::SelectObject(dc, font);
  const std::wstring wide = ToWide(text);
  RECT r{0, 0, width, 0};
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  ::SelectObject(dc, old);
  return r.bottom - r.top;
}

void DrawTextIn(HDC dc, UiFont font, ColorRef colour, const std::string& text, RECT area, UINT format) {
  HGDIOBJ old = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colour);
  const std::wstring wide = ToWide(text);
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area, format | DT_NOPREFIX);
  ::SelectObject(dc, old);
}

void FillArea(HDC dc, const RECT& area, ColorRef colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &area, brush);
  ::DeleteObject(brush);
}

}  // namespace VuzErurid::View
