/*
 * Pure arithmetic and string rules behind the skinned windows' sizes: every scaling goes through
 * PortableMulDiv, so point sizes, layout lengths and picture sizes all round alike, and
 * ChooseUiFontFace takes its string loader and install test as parameters.
 */
#include "ui/ui_metrics.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>

#include "base/windows_version.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"

namespace VuzErurid::View {

int PortableMulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t numerator = static_cast<std::int64_t>(a) * b;
  std::int64_t divisor = c;
  // A negative divisor moves its sign to the numerator, so the half added below has the
  // numerator's sign: 7 * 1 / -2 becomes -7 / 2, giving (-7 - 1) / 2 = -4.
  if (divisor < 0) {
    numerator = -numerator;
    divisor = -divisor;
  }
  const std::int64_t half = divisor / 2;
  // Adding half the divisor before the truncating division rounds to nearest, halves away from
  // zero: 5 * 1 / 2 gives (5 + 1) / 2 = 3.
  const std::int64_t result = (numerator >= 0 ? numerator + half : numerator - half) / divisor;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(result);
}

// The legacy rule takes 3 points off first: 9 points at 96 dpi give 12 pixels, on a legacy system
// 6 * 96 / 72 = 8.
int PointToPixelFor(int points, bool legacy, int dpi) { return PortableMulDiv(legacy ? points - 3 : points, dpi, 72); }

int PointToPixel(int points) { return PointToPixelFor(points, IsLegacyWindows()); }

// At 120 dpi a 10-pixel length becomes (1200 + 48) / 96 = 13.
int UiScale::Px(int length) const { return dpi == kBaseDpi ? length : PortableMulDiv(length, dpi, kBaseDpi); }

PixelSize UiScale::Px(PixelSize size) const { return {Px(size.width), Px(size.height)}; }

PixelRect UiScale::Px(const PixelRect& rect) const {
  return {Px(rect.left), Px(rect.top), Px(rect.right), Px(rect.bottom)};
}

int UiScale::FontPixels(int points) const { return FontPixels(points, IsLegacyWindows()); }

int UiScale::FontPixels(int points, bool legacy) const { return PointToPixelFor(points, legacy, dpi); }

namespace {
constexpr int kPictureScales[] = {100, 125, 150, 175, 200, 250, 300};
}  // namespace

std::span<const int> PictureScales() { return kPictureScales; }

// 130 dpi skips 125 % (120 dpi) and takes 150 % (144 dpi); above 288 dpi no scale reaches it and
// 300 % is kept.
int PictureScaleFor(int dpi) {
  for (const int percent : kPictureScales) {
    if (DpiOfPictureScale(percent) >= dpi) return percent;
  }
  return kPictureScales[std::size(kPictureScales) - 1];
}

int DpiOfPictureScale(int percent) { return PortableMulDiv(kBaseDpi, percent, 100); }

std::string PictureResourceType(int percent) { return percent == 100 ? "PNG" : "PNG" + std::to_string(percent); }

PixelSize PictureSizeAt(PixelSize base, int percent) {
  return {PortableMulDiv(base.width, percent, 100), PortableMulDiv(base.height, percent, 100)};
}

std::string FontCacheKey(int pixelHeight, bool bold) {
  char key[24];
  std::snprintf(key, sizeof key, "%d%c", pixelHeight, bold ? 'b' : 'n');
  return key;
}

std::string ChooseUiFontFace(bool legacy, int majorVersion, const std::function<std::string(int)>& loadString,
                             const std::function<bool(const std::string&)>& isInstalled) {
  std::string face = loadString(legacy ? IDS_FONT_FACE_LEGACY : IDS_FONT_FACE);
  // If the fallback is empty or missing too, the first face is returned even though it is not
  // installed.
  if (!isInstalled(face) && majorVersion > 9) {
    const std::string fallback = loadString(IDS_FONT_FACE_FALLBACK);
    if (!fallback.empty() && isInstalled(fallback)) face = fallback;
  }
  return face;
}

int UiFontCharset(const std::string& charsetText) {
  const int charset = ParseLanguageNumber(charsetText);
  return charset >= 0 && charset <= 255 ? charset : 1;
}

}  // namespace VuzErurid::View
