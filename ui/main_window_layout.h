#pragma once
// The arithmetic of the main window apart from its windows: where the caption strip, the tab buttons,
// the page area, the border strips and the status strip go; how a tab picture is composed; how the
// status strip lines up its parts; the tray tip with the PC's name; and the hidden key chord that opens
// the status window.
#include <cstddef>
#include <string>
#include <vector>

#include "base/virtual_keys.h"
#include "ui/control_layout.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {

inline constexpr int kMainWindowWidth = 600;
inline constexpr int kMainWindowHeight = 565;
inline constexpr int kCaptionStripHeight = 30;
inline constexpr int kStatusStripHeight = 40;

// Everything in client coordinates of a W x H client area.
struct MainWindowLayout {
  PixelRect caption;
  PixelRect status;
  std::vector<PixelRect> tabs;  // one per given tab size, in a row under the caption strip
  PixelRect tabRow;             // the whole row, painted and dragged by
  PixelRect pageHost;
  PixelRect leftBorder;
  PixelRect bottomBorder;
  PixelRect rightBorder;
};

// The lengths below are those of 100 %; at another scale each goes through scale.Px (sizes given in
// pixels, like the window's and the tabs', are taken as they are).
//
// The caption strip across the top (30 high), the status strip across the bottom (40 high); the tabs
// side by side from the left edge under the caption; the tab row as high as the first tab; the page
// area from the row's bottom T to one pixel above the status strip; one-pixel borders left, bottom and
// right from T down.
MainWindowLayout LayoutMainWindow(int width, int height, const std::vector<PixelSize>& tabSizes,
                                  const UiScale& scale = UiScale());

// A tab picture: 110 x 80, the icon at its natural size centred horizontally 11 pixels from the top,
// the label word-wrapped and centred in (0, 46, 110, 80).
inline constexpr PixelSize kTabImageSize{110, 80};
struct TabImageLayout {
  PixelSize size;  // the picture's
  PixelRect icon;
  PixelRect label;
};
TabImageLayout LayoutTabImage(PixelSize icon, const UiScale& scale = UiScale());

// The status strip's parts, left to right: the state icon 16 pixels in and vertically centred; the
// label ("Phone :") 3 pixels right of it over the strip's height; 9 pixels further either the mark
// before the phone's name (vertically centred) with the name 6 pixels right of it, or the
// not-connected text.
struct StatusStripLayout {
  PixelRect icon;
  PixelRect label;
  PixelRect mark;   // empty when not connected
  PixelRect value;  // the phone's name or the not-connected text, over the strip's height
};
StatusStripLayout LayoutStatusStrip(int width, int height, PixelSize icon, PixelSize label, PixelSize mark,
                                    PixelSize value, bool connected, const UiScale& scale = UiScale());

// The tray icon's tip: the program's name; with a PC name, then "\r\n", the label, " : " and the name.
// Cut to at most maxUnits UTF-16 units, never inside a character.
std::string ComposeTrayTip(const std::string& appName, const std::string& pcLabel, const std::string& pcName,
                           std::size_t maxUnits);

// The hidden chord that opens the status window: while the letter key is held (or toggled), five
// presses of either trigger key. Any other key starts the count again; a trigger key without the letter
// leaves it as it is.
class StatusChord {
 public:
  static constexpr int kLetterKey = 'S';
  static constexpr int kTriggerKeys[2] = {kKeyLeft, kKeyRight};
  static constexpr int kPresses = 5;

  // A key went down; true when the chord is complete (the count starts again).
  bool OnKeyDown(int key, bool letterHeld);
  int Count() const { return count; }

 private:
  int count = 0;
};

}  // namespace VuzErurid::View
