#pragma once
// Owners of GDI objects and device contexts, so that no paint path pairs its calls by hand:
//  - GdiObject<Handle> (ScopedBrush, ScopedPen, ScopedFont, ScopedBitmap, ScopedRegion) deletes the object
//    it holds when it goes; move-only; Release() hands the object on (to a control that takes it, or to
//    Windows, as SetWindowRegion does);
//  - GdiSelection selects an object into a DC and selects the previous one back when it goes. Declare it
//    after the owner of the object it selects, so that the object leaves the DC before it is deleted;
//  - ClientDc and WholeWindowDc (GetDC / GetWindowDC, ReleaseDC), MemoryDc (CreateCompatibleDC, DeleteDC)
//    and PaintDc (BeginPaint, EndPaint).
// Objects that a cache keeps (the interface fonts, the skin pictures) have their owner there: never wrap
// them here. User-interface thread only, as everything that paints.
#include <windows.h>

#include <utility>

namespace VuzErurid::View {

template <class Handle>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(Handle handle) : handle(handle) {}
  ~GdiObject() { Reset(); }
  GdiObject(GdiObject&& other) noexcept : handle(other.Release()) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  Handle Get() const { return handle; }
  operator Handle() const { return handle; }  // NOLINT: passed straight to GDI calls
  // Gives the object up without deleting it: whoever receives it deletes it.
  Handle Release() { return std::exchange(handle, nullptr); }
  // Deletes the object held (unless it is `other` itself) and holds `other`.
  void Reset(Handle other = nullptr) {
    const Handle old = std::exchange(handle, other);
    if (old && old != other) ::DeleteObject(old);
  }

 private:
  Handle handle = nullptr;
};

using ScopedBrush = GdiObject<HBRUSH>;
using ScopedPen = GdiObject<HPEN>;
using ScopedFont = GdiObject<HFONT>;
using ScopedBitmap = GdiObject<HBITMAP>;
using ScopedRegion = GdiObject<HRGN>;

// An object selected into a DC for the life of this; nothing happens for a null DC or object.
class GdiSelection {
 public:
  GdiSelection(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return;
    const HGDIOBJ previous = ::SelectObject(dc, object);
    if (!previous || previous == HGDI_ERROR) return;
    this->dc = dc;
    old = previous;
  }
  ~GdiSelection() {
    if (dc) ::SelectObject(dc, old);
  }
  GdiSelection(const GdiSelection&) = delete;
  GdiSelection& operator=(const GdiSelection&) = delete;

 private:
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
};

// Hands the region to the window (SetWindowRgn with a redraw): the system owns it from then on. When the
// window takes none, the region is deleted here. False then.
inline bool SetWindowRegion(HWND window, ScopedRegion region) {
  if (!region || !::SetWindowRgn(window, region, TRUE)) return false;
  region.Release();
  return true;
}

// A DC that ReleaseDC gives back: the client area's (GetDC; a null window: the screen's) or the whole
// window's (GetWindowDC). Null when the system gave none.
class ClientDc {
 public:
  explicit ClientDc(HWND window) : window(window), dc(::GetDC(window)) {}
  ~ClientDc() {
    if (dc) ::ReleaseDC(window, dc);
  }
  ClientDc(const ClientDc&) = delete;
  ClientDc& operator=(const ClientDc&) = delete;

  HDC Get() const { return dc; }
  operator HDC() const { return dc; }  // NOLINT: passed straight to GDI calls

 protected:
  struct WholeWindow {};
  ClientDc(HWND window, WholeWindow) : window(window), dc(::GetWindowDC(window)) {}

 private:
  HWND window;
  HDC dc;
};

class WholeWindowDc : public ClientDc {
 public:
  explicit WholeWindowDc(HWND window) : ClientDc(window, WholeWindow{}) {}
};

// A memory DC compatible with `like` (null: with the screen). Null when it could not be made.
class MemoryDc {
 public:
  explicit MemoryDc(HDC like = nullptr) : dc(::CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (dc) ::DeleteDC(dc);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;

  HDC Get() const { return dc; }
  operator HDC() const { return dc; }  // NOLINT: passed straight to GDI calls

 private:
  HDC dc;
};

// BeginPaint in the constructor, EndPaint in the destructor (WM_PAINT).
class PaintDc {
 public:
  explicit PaintDc(HWND window) : window(window), dc(::BeginPaint(window, &paint)) {}
  ~PaintDc() {
    if (dc) ::EndPaint(window, &paint);
  }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;

  HDC Get() const { return dc; }
  operator HDC() const { return dc; }  // NOLINT: passed straight to GDI calls
  const PAINTSTRUCT& Paint() const { return paint; }

 private:
  HWND window;
  PAINTSTRUCT paint{};
  HDC dc;
};

}  // namespace VuzErurid::View
