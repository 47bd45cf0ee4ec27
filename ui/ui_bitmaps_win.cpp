// Text and skin bitmaps through GDI and GDI+. The bitmaps are 32-bit DIB sections, so that they need no
// screen to be made and can be selected into any memory DC.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/text.h"
#include "ui/gdi_scoped_win.h"
#include "ui/markup.h"
#include "ui/paint_win.h"
#include "ui/skin_image.h"
#include "ui/ui_bitmaps.h"

namespace VuzErurid::View {

namespace {

HBITMAP MakeDib(HDC dc, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

void Fill(HDC dc, int width, int height, ColorRef colour) { FillArea(dc, RECT{0, 0, width, height}, colour); }

// A memory DC holding the font (when there is one), drawing text without a background, and the picture
// drawn on until it is taken.
class TextDc {
 public:
  explicit TextDc(UiFont font) : fontSelection(dc, font) {
    if (dc) ::SetBkMode(dc, TRANSPARENT);
  }
  TextDc(const TextDc&) = delete;
  TextDc& operator=(const TextDc&) = delete;

  RECT Measure(const std::wstring& text, UINT format, int right, int bottom) const {
    RECT r{0, 0, right, bottom};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    return r;
  }
  // A new picture of that size, selected in the DC to draw on; false when it could not be made.
  bool MakePicture(int width, int height) {
    pictureSelection.reset();
    picture.Reset(MakeDib(dc, width, height));
    if (!picture) return false;
    pictureSelection = std::make_unique<GdiSelection>(dc, picture);
    return true;
  }
  // The picture drawn, out of the DC: the caller's from now on.
  HBITMAP TakePicture() {
    ::GdiFlush();
    pictureSelection.reset();
    return picture.Release();
  }

  const MemoryDc dc;

 private:
  const GdiSelection fontSelection;
  ScopedBitmap picture;
  std::unique_ptr<GdiSelection> pictureSelection;  // after the picture: it leaves the DC first
};

}  // namespace

UiBitmap RenderColorForm(const std::string& markup, UiFont font) {
  std::vector<CUtilize::ColorFormLine> lines;
  if (!ParseColorForm(markup, lines)) return nullptr;
  TextDc text(font);
  if (!text.dc) return nullptr;
  std::vector<ColorFormSize> lineSizes;
  std::vector<std::vector<int>> runWidths;
  std::vector<std::vector<std::wstring>> runTexts;
  for (const auto& line : lines) {
    std::wstring joined;
    runWidths.emplace_back();
    runTexts.emplace_back();
    for (const auto& run : line) {
      const std::wstring wide = ToWide(run.text);
      joined += wide;
      const RECT r = text.Measure(wide, DT_VCENTER, 1000, 1000);
      runWidths.back().push_back(r.right - r.left);
      runTexts.back().push_back(wide);
    }
    const RECT r = text.Measure(joined, 0, 10000, 10000);
    lineSizes.push_back({r.right - r.left, r.bottom - r.top});
  }
  const ColorFormPlacement placement = PlaceColorForm(lineSizes, runWidths);
  if (placement.width <= 0 || placement.height <= 0) return nullptr;
  if (!text.MakePicture(placement.width, placement.height)) return nullptr;
  Fill(text.dc, placement.width, placement.height, UiPalette::background);
  for (const auto& run : placement.runs) {
    const std::wstring& wide = runTexts[run.line][run.index];
    RECT r{run.x, run.y, std::max(1000, placement.width), std::max(1000, placement.height)};
    ::SetTextColor(text.dc, lines[run.line][run.index].color);
    ::DrawTextW(text.dc, wide.c_str(), static_cast<int>(wide.size()), &r, DT_VCENTER);
  }
  return text.TakePicture();
}

UiBitmap MakeButtonBitmap(ColorRef background, ColorRef textColour, UiFont font, const std::string& label,
                          PixelSize& size, bool autoWidth, int margin) {
  TextDc text(font);
  if (!text.dc) return nullptr;
  const std::wstring wide = ToWide(label);
  constexpr UINT kFormat = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
  if (autoWidth) {
    const RECT r = text.Measure(wide, kFormat, 10000, 10000);
    const int wanted = (r.right - r.left) + 2 * margin;
    if (wanted > size.width) size.width = wanted;
  }
  if (size.width <= 0 || size.height <= 0) return nullptr;
  if (!text.MakePicture(size.width, size.height)) return nullptr;
  Fill(text.dc, size.width, size.height, background);
  ::SetTextColor(text.dc, textColour);
  RECT all{0, 0, size.width, size.height};
  ::DrawTextW(text.dc, wide.c_str(), static_cast<int>(wide.size()), &all, kFormat);
  return text.TakePicture();
}

UiBitmap SkinImageBitmap(int id, const UiScale& scale) {
  Gdiplus::Bitmap* picture = LoadSkinImage(id, scale);
  if (!picture) return nullptr;
  HBITMAP bitmap = nullptr;
  if (picture->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &bitmap) != Gdiplus::Ok) return nullptr;
  return bitmap;
}

}  // namespace VuzErurid::View
