/*
 * Wraps GDI text, fill and frame drawing for the skinned windows. All wrapped text goes through
 * DrawWrappedText, which sends Hangul text with word breaking to BreakAtBlanks and rejoins the
 * lines with newlines. DrawTextW then breaks only at those newlines. Measuring and drawing take
 * the same route, so a measured height matches the drawn one. Fonts and pens are selected through
 * GdiSelection locals that last until their function returns, and each call creates its own brush
 * or pen.
 */
#include "ui/paint_win.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "ui/gdi_scoped_win.h"
#include "ui/line_break.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {

// scale.FontPixels turns the point size into a pixel height for GetUiFont.
UiFont PointFont(int points, bool bold, const UiScale& scale) { return GetUiFont(scale.FontPixels(points), bold); }

SIZE TextSize(HDC dc, UiFont font, const std::string& text) {
  const GdiSelection selected(dc, font);
  const std::wstring wide = ToWide(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  return size;
}

SIZE MeasureText(UiFont font, const std::string& text, UINT format, int width) {
  // Measures against a screen DC, so no window is needed; DT_NOPREFIX counts "&" as an ordinary
  // character.
  const ClientDc screen(nullptr);
  const GdiSelection selected(screen, font);
  const std::wstring wide = ToWide(text);
  RECT r{0, 0, width, 0};
  DrawWrappedText(screen, wide, r, format | DT_CALCRECT | DT_NOPREFIX);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

int DrawWrappedText(HDC dc, const std::wstring& text, RECT& area, UINT format) {
  // Without word breaking, or without Hangul, the system lays the text out itself.
  if (!(format & DT_WORDBREAK) || !HasHangul(text)) {
    return ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
  }
  // Each piece is measured as a single line with the caller's prefix and tab flags, so its width
  // matches what DrawTextW will draw.
  const auto measure = [dc, format](const std::wstring& piece) {
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, piece.c_str(), static_cast<int>(piece.size()), &r,
                DT_CALCRECT | DT_SINGLELINE | (format & (DT_NOPREFIX | DT_EXPANDTABS)));
    return static_cast<int>(r.right - r.left);
  };
  // The area's width is the wrap width; a width of zero or less splits only at the text's own line
  // ends.
  const std::vector<std::wstring> lines = BreakAtBlanks(text, area.right - area.left, measure);
  std::wstring broken;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) broken += L'\n';
    broken += lines[i];
  }
  // Word breaking is removed so the system keeps the joined lines as they are; with DT_CALCRECT,
  // these same lines are measured.
  return ::DrawTextW(dc, broken.c_str(), static_cast<int>(broken.size()), &area,
                     format & ~static_cast<UINT>(DT_WORDBREAK));
}

int WrappedHeight(HDC dc, UiFont font, const std::string& text, int width) {
  if (text.empty()) return 0;
  const GdiSelection selected(dc, font);
  RECT r{0, 0, width, 0};
  // DT_CENTER matches the centred wrapped text this height is measured for.
  DrawWrappedText(dc, ToWide(text), r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  return r.bottom - r.top;
}

void DrawTextIn(HDC dc, UiFont font, ColorRef colour, const std::string& text, RECT area, UINT format) {
  const GdiSelection selected(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colour);
  DrawWrappedText(dc, ToWide(text), area, format | DT_NOPREFIX);
}

void FillArea(HDC dc, const RECT& area, ColorRef colour) {
  const ScopedBrush brush(::CreateSolidBrush(colour));
  ::FillRect(dc, &area, brush);
}

void FrameArea(HDC dc, const RECT& area, ColorRef colour, int width) {
  // A one-pixel frame uses a pen with a hollow brush, so the inside keeps its paint; wider frames
  // fill four edge strips instead.
  if (width == 1) {
    const ScopedPen pen(::CreatePen(PS_SOLID, 1, colour));
    const GdiSelection selectedPen(dc, pen);
    const GdiSelection selectedBrush(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, area.left, area.top, area.right, area.bottom);
    return;
  }
  if (width <= 0) return;
  // The top and bottom strips span the full width and the sides span the full height, so each
  // corner is filled twice.
  const RECT edges[4] = {{area.left, area.top, area.right, area.top + width},
                         {area.left, area.bottom - width, area.right, area.bottom},
                         {area.left, area.top, area.left + width, area.bottom},
                         {area.right - width, area.top, area.right, area.bottom}};
  for (const RECT& edge : edges) FillArea(dc, edge, colour);
}

void DrawSideBorder(HDC dc, const RECT& client, int top, ColorRef colour, int width) {
  if (width == 1) {
    const ScopedPen pen(::CreatePen(PS_SOLID, 1, colour));
    const GdiSelection selectedPen(dc, pen);
    // Polyline leaves out its last point, so ending at top - 1 draws the right edge all the way up
    // to top.
    const POINT edge[4] = {{client.left, top},
                           {client.left, client.bottom - 1},
                           {client.right - 1, client.bottom - 1},
                           {client.right - 1, top - 1}};
    ::Polyline(dc, edge, 4);
    return;
  }
  if (width <= 0) return;
  const RECT edges[3] = {{client.left, top, client.left + width, client.bottom},
                         {client.left, client.bottom - width, client.right, client.bottom},
                         {client.right - width, top, client.right, client.bottom}};
  for (const RECT& edge : edges) FillArea(dc, edge, colour);
}

void DrawFocusMark(HDC dc, const RECT& area, const UiScale& scale) {
  // At least one pixel wide, even if the scale would shrink 2 pixels down to 0.
  FrameArea(dc, area, UiPalette::focus, std::max(1, scale.Px(2)));
}

SIZE WindowSize(HWND window) {
  RECT r{};
  // With no window, r stays zeroed and the size is 0 x 0.
  if (window) ::GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace VuzErurid::View
