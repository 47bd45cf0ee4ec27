// Skin pictures through GDI+. The bitmap handed out owns its pixels: a GDI+ bitmap made from a stream
// reads from that stream for as long as it lives, so the decoded picture is copied into a bitmap of
// its own before the stream and its memory block are released.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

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

Gdiplus::Bitmap* LoadSkinImage(int id, bool clear) {
  // Never destroyed with the other statics: by then GDI+ may be shut down; the program clears the
  // cache before that.
  static auto& cache = *new HandleCache<int, Gdiplus::Bitmap*>([](Gdiplus::Bitmap* bitmap) { delete bitmap; }, true);
  if (clear) {
    cache.Clear();
    return nullptr;
  }
  return cache.Get(id, [id]() -> Gdiplus::Bitmap* {
    if (id <= 0 || id > 0xFFFF) return nullptr;
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    if (!resource) return nullptr;
    const DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return nullptr;
    return DecodeSkinPng(bytes, size);
  });
}

}  // namespace VuzErurid::View
