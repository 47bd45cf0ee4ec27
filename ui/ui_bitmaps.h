#pragma once
// Bitmaps the skinned windows build once (when they make their contents, and again on a language
// change) and blit while painting: coloured headlines from markup, text buttons' state pictures and
// skin pictures as plain bitmaps. Each returned bitmap belongs to the caller (a ScopedBitmap, or a control that
// takes it).
#include <string>

#include "ui/palette.h"
#include "ui/ui_font.h"

namespace VuzErurid::View {
class UiScale;
}

struct HBITMAP__;  // HBITMAP

namespace VuzErurid::View {

using UiBitmap = HBITMAP__*;

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The lines of a marked-up text (ui/markup.h) drawn in that font, each centred in the widest line, on
// white: the picture's only background colour. Null when the text has no run.
UiBitmap RenderColorForm(const std::string& markup, UiFont font);

// A text button's picture: the background colour with the text centred on one line. With autoWidth
// the width grows to text width + 2 x margin when that is wider, and the new width is written back.
// Null when the size is empty.
UiBitmap MakeButtonBitmap(ColorRef background, ColorRef textColour, UiFont font, const std::string& text,
                          PixelSize& size, bool autoWidth, int margin);

// A skin picture (LoadSkinImage) for a window at that scale as a bitmap over opaque white, as buttons
// and check boxes take them; null when the picture is missing.
UiBitmap SkinImageBitmap(int id, const UiScale& scale);

}  // namespace VuzErurid::View
