#pragma once
// Text and colour helpers the skinned windows paint and lay out with: a font by point size, one-line and
// wrapped text sizes, text drawn transparently in a colour, a filled or framed rectangle, a window's size.
#include <windows.h>

#include <string>

#include "ui/palette.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {

// The interface font at that point size for a window at that scale (through the font cache).
UiFont PointFont(int points, bool bold, const UiScale& scale);
// The size of a one-line text in that font.
SIZE TextSize(HDC dc, UiFont font, const std::string& text);
// The size of a text laid out in that font on the screen as DrawWrappedText lays it out with that format
// (prefix characters as they are), in that width when the format wraps.
SIZE MeasureText(UiFont font, const std::string& text, UINT format, int width = 0);
// The height of a wrapped, centred text in that width; 0 for an empty text.
int WrappedHeight(HDC dc, UiFont font, const std::string& text, int width);
// DrawTextW with the font already selected in the DC. With DT_WORDBREAK, a text holding Hangul is broken
// at blanks first (the system would break its words between syllables); DT_CALCRECT measures the same lines.
int DrawWrappedText(HDC dc, const std::wstring& text, RECT& area, UINT format);
// Draws the text transparently in that colour; prefix characters ("&") are drawn as they are.
void DrawTextIn(HDC dc, UiFont font, ColorRef colour, const std::string& text, RECT area, UINT format);
void FillArea(HDC dc, const RECT& area, ColorRef colour);
// A frame of that width just inside the area, its inside left as it is.
void FrameArea(HDC dc, const RECT& area, ColorRef colour, int width);
// A border of that width along the left, bottom and right edges of the client area from `top` down
// (below a caption strip of that height).
void DrawSideBorder(HDC dc, const RECT& client, int top, ColorRef colour, int width);
// The skin's focus mark: a frame in the focus colour, 2 pixels wide at 100 %, just inside the area.
void DrawFocusMark(HDC dc, const RECT& area, const UiScale& scale);
// The window's outer size; empty for no window.
SIZE WindowSize(HWND window);

}  // namespace VuzErurid::View
