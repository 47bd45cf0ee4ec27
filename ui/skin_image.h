#pragma once
// The skin pictures (ui/skin_pictures.h): PNG resources of the program's own module, decoded by GDI+
// on first use and kept for the rest of the run, one picture per id and display scale. GDI+ must have
// been started; user-interface thread only.
#include <cstddef>

#include "ui/ui_metrics.h"

namespace Gdiplus {
class Bitmap;
}
struct HINSTANCE__;  // HMODULE

namespace VuzErurid::View {

// The 100 % picture with that resource id (resource type "PNG") of the program's module; null when
// there is none or it cannot be decoded, which is remembered as well. With clear, every kept picture
// (of every scale) is deleted and null returned: done at exit, before GDI+ is shut down.
Gdiplus::Bitmap* LoadSkinImage(int id, bool clear = false);
// The same picture for a window drawn at that scale (LoadScaledPng), kept as well: exactly
// scale.Px(its 100 % size), so that it is drawn pixel for pixel.
Gdiplus::Bitmap* LoadSkinImage(int id, const UiScale& scale);

// Picture `id` of a module for a window at that scale. The module holds each picture at the scales of
// PictureScales() (resource types PictureResourceType); the one of PictureScaleFor(dpi) is taken. When
// the window's dpi is not that scale's own (a custom scale), or the module lacks it (an older language
// library), the nearest picture is resized, smoothly, to scale.Px(the 100 % picture's size). Null when
// the module has no such picture. The caller deletes it.
Gdiplus::Bitmap* LoadScaledPng(HINSTANCE__* module, int id, const UiScale& scale);

// A copy of the picture at that pixel size (bicubic, edges kept); null for an empty size. The caller
// deletes it.
Gdiplus::Bitmap* ResizePicture(Gdiplus::Bitmap& picture, PixelSize size);

// A bitmap decoded from PNG bytes that owns its pixels (it does not keep the bytes or a stream over
// them); null when the bytes are no picture. The caller deletes it.
Gdiplus::Bitmap* DecodeSkinPng(const void* bytes, std::size_t size);

}  // namespace VuzErurid::View
