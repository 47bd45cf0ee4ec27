#pragma once
// Sizes and names shared by the skinned windows: the point-to-pixel rule every font size goes
// through, the font cache's key, and the choice of the interface font face from the language library.
#include <functional>
#include <string>

namespace VuzErurid::View {

// What the Win32 MulDiv computes: a * b / c in 64 bits, rounded to the nearest integer (halves away from zero);
// -1 when c is 0 or the result does not fit in 32 bits.
int PortableMulDiv(int a, int b, int c);

// Font sizes are given in points and made pixels at a fixed 96 dpi, whatever the screen's real dpi:
// MulDiv(points, 96, 72); on legacy systems three points smaller, MulDiv(points - 3, 96, 72).
int PointToPixelFor(int points, bool legacy);
// The rule for the running system (IsLegacyWindows).
int PointToPixel(int points);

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
