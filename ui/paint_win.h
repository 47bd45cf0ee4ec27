#pragma once
// Text and colour helpers the skinned windows paint with: a font by point size, one-line and wrapped
// text sizes, text drawn transparently in a colour, a filled rectangle.
#include <windows.h>

#include <string>

#include "ui/palette.h"
#include "ui/ui_font.h"

namespace VuzErurid::View {

// The interface font at that point size (through the font cache).
UiFont PointFont(int points, bool bold);
// The size of a one-line text in that font.
SIZE TextSize(HDC dc, UiFont font, const std::string& text);
// The height of a wrapped, centred text in that width; 0 for an empty text.
int WrappedHeight(HDC dc, UiFont font, const std::string& text, int width);
// Draws the text transparently in that colour; prefix characters ("&") are drawn as they are.
void DrawTextIn(HDC dc, UiFont font, ColorRef colour, const std::string& text, RECT area, UINT format);
void FillArea(HDC dc, const RECT& area, ColorRef colour);

}  // namespace VuzErurid::View
