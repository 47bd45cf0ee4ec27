#pragma once
// The skin pictures (ui/skin_pictures.h): PNG resources of the program's own module, decoded by GDI+
// on first use and kept for the rest of the run. GDI+ must have been started; user-interface thread
// only.
#include <cstddef>

namespace Gdiplus {
class Bitmap;
}

namespace VuzErurid::View {

// The picture with that resource id (resource type "PNG") of the program's module; null when there
// is none or it cannot be decoded, which is remembered as well. With clear, every kept picture is
// deleted and null returned: done at exit, before GDI+ is shut down.
Gdiplus::Bitmap* LoadSkinImage(int id, bool clear = false);

// A bitmap decoded from PNG bytes that owns its pixels (it does not keep the bytes or a stream over
// them); null when the bytes are no picture. The caller deletes it.
Gdiplus::Bitmap* DecodeSkinPng(const void* bytes, std::size_t size);

}  // namespace VuzErurid::View
