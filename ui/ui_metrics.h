#pragma once
// Sizes and names shared by the skinned windows: the point-to-pixel rule every font size goes
// through, the scale a window is drawn at, the choice of the rendered pictures for that scale, the font
// cache's key, and the choice of the interface font face from the language library.
#include <functional>
#include <span>
#include <string>

#include "ui/control_layout.h"

namespace VuzErurid::View {

// The screen density every layout length and picture size of the windows is written for (100 %).
inline constexpr int kBaseDpi = 96;

// What the Win32 MulDiv computes: a * b / c in 64 bits, rounded to the nearest integer (halves away from zero);
// -1 when c is 0 or the result does not fit in 32 bits.
int PortableMulDiv(int a, int b, int c);

// Font sizes are given in points and made pixels at the window's dpi (96 unless given):
// MulDiv(points, dpi, 72); on legacy systems three points smaller, MulDiv(points - 3, dpi, 72).
int PointToPixelFor(int points, bool legacy, int dpi = kBaseDpi);
// The rule for the running system (IsLegacyWindows), at 96 dpi.
int PointToPixel(int points);

// The scale a window is drawn at: the dpi of its monitor against the 96 dpi its layout is written in.
// Every length of a layout (positions, sizes, gaps, border widths) goes through Px, every font size
// through FontPixels; at 96 dpi both give what the layout says.
class UiScale {
 public:
  constexpr UiScale() = default;
  // A dpi of 0 or less counts as 96.
  explicit constexpr UiScale(int dpi) : dpi(dpi > 0 ? dpi : kBaseDpi) {}

  int Dpi() const { return dpi; }
  bool IsBase() const { return dpi == kBaseDpi; }
  // A length of the 100 % layout at this scale: MulDiv(length, dpi, 96), halves away from zero.
  int Px(int length) const;
  PixelSize Px(PixelSize size) const;
  // Each edge on its own, so that rectangles which touch at 100 % still touch.
  PixelRect Px(const PixelRect& rect) const;
  // A font size in points as the font's pixel height at this scale (PointToPixelFor).
  int FontPixels(int points) const;
  int FontPixels(int points, bool legacy) const;

  bool operator==(const UiScale&) const = default;

 private:
  int dpi = kBaseDpi;
};

// The scales, in percent, that every skin picture and every picture of a language library is rendered
// at when the program is built: 100, 125, 150, 175, 200, 250 and 300, ascending.
std::span<const int> PictureScales();
// The rendered scale a window of that dpi draws its pictures from: the smallest that is at least the
// window's scale (a picture is shrunk rather than enlarged), the largest above that.
int PictureScaleFor(int dpi);
// The dpi at which a rendered scale is drawn pixel for pixel: 96 x percent / 100.
int DpiOfPictureScale(int percent);
// The resource type under which the pictures of a rendered scale are stored: "PNG" at 100 %, "PNG125",
// "PNG150", ... for the others (the ids stay those of the 100 % pictures).
std::string PictureResourceType(int percent);
// The pixel size of a picture of that 100 % size rendered at a scale: each side MulDiv(side, percent, 100).
// The build renders every picture at exactly this size.
PixelSize PictureSizeAt(PixelSize base, int percent);

// The font cache's key: the pixel height, then 'b' for bold or 'n' for normal ("%d%c").
std::string FontCacheKey(int pixelHeight, bool bold);

// The interface font face: string 106 (107 on legacy systems) of the language library; when that face
// is not installed and the system's major version is above 9, string 221 instead, when it is not empty
// and installed.
std::string ChooseUiFontFace(bool legacy, int majorVersion, const std::function<std::string(int)>& loadString,
                             const std::function<bool(const std::string&)>& isInstalled);

// The character set a language library asks for (the number in string 190); DEFAULT_CHARSET (1) when
// the string is empty or no number in 0-255.
int UiFontCharset(const std::string& charsetText);

}  // namespace VuzErurid::View
