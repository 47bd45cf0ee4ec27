#pragma once
// The colours of the skinned windows and the two standard text-button styles. Colours are COLORREF
// values (0x00BBGGRR, what the Win32 RGB macro makes), so they go to GDI calls unchanged.
#include <cstdint>

namespace VuzErurid::View {

using ColorRef = std::uint32_t;

constexpr ColorRef MakeRgb(int red, int green, int blue) {
  return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int RedOf(ColorRef colour) { return static_cast<int>(colour & 0xFF); }
constexpr int GreenOf(ColorRef colour) { return static_cast<int>((colour >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef colour) { return static_cast<int>((colour >> 16) & 0xFF); }

namespace UiPalette {
inline constexpr ColorRef caption = MakeRgb(82, 55, 56);        // caption strips, tab row, tab buttons
inline constexpr ColorRef border = MakeRgb(160, 145, 146);      // one-pixel window borders
inline constexpr ColorRef background = MakeRgb(255, 255, 255);  // pages and popups
inline constexpr ColorRef bodyText = MakeRgb(51, 51, 51);
inline constexpr ColorRef secondaryText = MakeRgb(102, 102, 102);  // also the headline default
inline constexpr ColorRef statusText = MakeRgb(153, 153, 153);     // status strip, tile descriptions
inline constexpr ColorRef messageCaption = MakeRgb(237, 237, 237);
inline constexpr ColorRef statusBackground = MakeRgb(250, 250, 250);  // status strip and help tiles
inline constexpr ColorRef promotionBackground = MakeRgb(245, 245, 245);
inline constexpr ColorRef accent = MakeRgb(255, 119, 1);  // primary buttons, key bars, count-downs, names
// The focus mark of the control the keyboard is on: seen on white, grey, the accent and the caption colour.
inline constexpr ColorRef focus = MakeRgb(0, 120, 215);
// The main window's tab labels.
inline constexpr ColorRef tabText = MakeRgb(151, 135, 136);
inline constexpr ColorRef tabTextHover = MakeRgb(186, 175, 175);
inline constexpr ColorRef tabTextSelected = MakeRgb(255, 255, 255);
}  // namespace UiPalette

// A text button's look: three backgrounds (normal, hover, pressed), its text colour, bold text.
struct ButtonStyle {
  ColorRef normal;
  ColorRef hover;
  ColorRef pressed;
  ColorRef text;
};

inline constexpr ButtonStyle kPrimaryButton{MakeRgb(255, 119, 1), MakeRgb(255, 160, 77), MakeRgb(204, 95, 0),
                                            MakeRgb(255, 255, 255)};
inline constexpr ButtonStyle kSecondaryButton{MakeRgb(222, 222, 222), MakeRgb(240, 240, 240), MakeRgb(198, 198, 198),
                                              MakeRgb(102, 102, 102)};

}  // namespace VuzErurid::View
