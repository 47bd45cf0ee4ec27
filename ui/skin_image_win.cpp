// Skin pictures through GDI+. The bitmap handed out owns its pixels: a GDI+ bitmap made from a stream
// reads from that stream for as long as it lives, so the decoded picture is copied into a bitmap of
// its own before the stream and its memory block are released.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <string>
#include <utility>

#include "base/text.h"

#include "ui/skin_image.h"
#include "ui/ui_cache.h"

namespace VuzErurid::View {

namespace {

Gdiplus::Bitmap* CopyPixels(Gdiplus::Bitmap& decoded) {
  const UINT width = decoded.GetWidth();
  const UINT height = decoded.GetHeight();
  if (width == 0 || height == 0) return nullptr;
  auto* copy = new Gdiplus::Bitmap(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
  if (copy->GetLastStatus() != Gdiplus::Ok) {
    delete copy;
    return nullptr;
  }
  Gdiplus::Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  Gdiplus::BitmapData from{};
  Gdiplus::BitmapData to{};
  bool copied = false;
  if (decoded.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &from) == Gdiplus::Ok) {
    if (copy->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &to) == Gdiplus::Ok) {
      for (UINT y = 0; y < height; ++y) {
        std::memcpy(static_cast<BYTE*>(to.Scan0) + static_cast<std::ptrdiff_t>(y) * to.Stride,
                    static_cast<const BYTE*>(from.Scan0) + static_cast<std::ptrdiff_t>(y) * from.Stride,
                    static_cast<std::size_t>(width) * 4);
      }
      copy->UnlockBits(&to);
      copied = true;
    }
    decoded.UnlockBits(&from);
  }
  if (!copied) {
    delete copy;
    return nullptr;
  }
  return copy;
}

}  // namespace

Gdiplus::Bitmap* DecodeSkinPng(const void* bytes, std::size_t size) {
  if (!bytes || size == 0) return nullptr;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  void* target = ::GlobalLock(block);
  if (!target) {
    ::GlobalFree(block);
    return nullptr;
  }
  std::memcpy(target, bytes, size);
  ::GlobalUnlock(block);
  IStream* stream = nullptr;
  if (::CreateStreamOnHGlobal(block, FALSE, &stream) != S_OK || !stream) {
    ::GlobalFree(block);
    return nullptr;
  }
  Gdiplus::Bitmap* result = nullptr;
  Gdiplus::Bitmap* decoded = Gdiplus::Bitmap::FromStream(stream);
  if (decoded && decoded->GetLastStatus() == Gdiplus::Ok) result = CopyPixels(*decoded);
  delete decoded;
  stream->Release();
  ::GlobalFree(block);
  return result;
}

namespace {

// The picture of that id and resource type in the module, decoded; null when there is none.
Gdiplus::Bitmap* DecodeResource(HMODULE module, int id, const std::wstring& type) {
  if (!module || id <= 0 || id > 0xFFFF) return nullptr;
  HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), type.c_str());
  if (!resource) return nullptr;
  const DWORD size = ::SizeofResource(module, resource);
  HGLOBAL loaded = ::LoadResource(module, resource);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return nullptr;
  return DecodeSkinPng(bytes, size);
}

PixelSize SizeOf(Gdiplus::Bitmap& picture) {
  return {static_cast<int>(picture.GetWidth()), static_cast<int>(picture.GetHeight())};
}

bool SameSize(PixelSize a, PixelSize b) { return a.width == b.width && a.height == b.height; }

}  // namespace

Gdiplus::Bitmap* ResizePicture(Gdiplus::Bitmap& picture, PixelSize size) {
  if (size.width <= 0 || size.height <= 0) return nullptr;
  auto* resized = new Gdiplus::Bitmap(size.width, size.height, PixelFormat32bppARGB);
  if (resized->GetLastStatus() != Gdiplus::Ok) {
    delete resized;
    return nullptr;
  }
  Gdiplus::Graphics graphics(resized);
  graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
  // the edge pixels repeat outwards, so that the border of the picture does not fade
  Gdiplus::ImageAttributes edges;
  edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  const Gdiplus::Status drawn = graphics.DrawImage(&picture, Gdiplus::Rect(0, 0, size.width, size.height), 0, 0,
                                                   static_cast<INT>(picture.GetWidth()),
                                                   static_cast<INT>(picture.GetHeight()), Gdiplus::UnitPixel, &edges);
  if (drawn != Gdiplus::Ok) {
    delete resized;
    return nullptr;
  }
  return resized;
}

Gdiplus::Bitmap* LoadScaledPng(HINSTANCE__* module, int id, const UiScale& scale) {
  const int percent = PictureScaleFor(scale.Dpi());
  Gdiplus::Bitmap* rendered = DecodeResource(module, id, ToWide(PictureResourceType(percent)));
  if (rendered && DpiOfPictureScale(percent) == scale.Dpi()) return rendered;  // pixel for pixel
  // A custom scale, or a module without this scale: the 100 % size tells the size wanted.
  Gdiplus::Bitmap* base = percent == 100 ? rendered : DecodeResource(module, id, L"PNG");
  if (!base) return rendered;
  const PixelSize wanted = scale.Px(SizeOf(*base));
  Gdiplus::Bitmap* source = rendered ? rendered : base;
  if (source != base) delete base;
  if (SameSize(SizeOf(*source), wanted)) return source;
  Gdiplus::Bitmap* resized = ResizePicture(*source, wanted);
  delete source;
  return resized;
}

namespace {

auto& SkinCache() {
  // Never destroyed with the other statics: by then GDI+ may be shut down; the program clears the
  // cache before that. Keyed by id and dpi.
  static auto& cache =
      *new HandleCache<std::pair<int, int>, Gdiplus::Bitmap*>([](Gdiplus::Bitmap* bitmap) { delete bitmap; }, true);
  return cache;
}

}  // namespace

Gdiplus::Bitmap* LoadSkinImage(int id, bool clear) {
  if (clear) {
    SkinCache().Clear();
    return nullptr;
  }
  return LoadSkinImage(id, UiScale());
}

Gdiplus::Bitmap* LoadSkinImage(int id, const UiScale& scale) {
  return SkinCache().Get({id, scale.Dpi()}, [id, &scale]() -> Gdiplus::Bitmap* {
    return LoadScaledPng(::GetModuleHandleW(nullptr), id, scale);
  });
}

}  // namespace VuzErurid::View
