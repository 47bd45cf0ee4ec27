#include "ui/ui_metrics.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "base/local_settings.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"

namespace VuzErurid::View {

int PortableMulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t numerator = static_cast<std::int64_t>(a) * b;
  std::int64_t divisor = c;
  if (divisor < 0) {
    numerator = -numerator;
    divisor = -divisor;
  }
  const std::int64_t half = divisor / 2;
  const std::int64_t result = (numerator >= 0 ? numerator + half : numerator - half) / divisor;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(result);
}

int PointToPixelFor(int points, bool legacy) { return PortableMulDiv(legacy ? points - 3 : points, 96, 72); }

int PointToPixel(int points) { return PointToPixelFor(points, IsLegacyWindows()); }

std::string FontCacheKey(int pixelHeight, bool bold) {
  char key[24];
  std::snprintf(key, sizeof key, "%d%c", pixelHeight, bold ? 'b' : 'n');
  return key;
}

std::string ChooseUiFontFace(bool legacy, int majorVersion, const std::function<std::string(int)>& loadString,
                             const std::function<bool(const std::string&)>& isInstalled) {
  std::string face = loadString(legacy ? IDS_FONT_FACE_LEGACY : IDS_FONT_FACE);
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
