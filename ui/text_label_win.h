#pragma once
// A text label: a text painted on a plain background (white unless set) in one font and colour, on one
// line or wrapped as its format says; its window text is what it shows. Drawn through DrawTextIn, so that
// Korean wraps at blanks (the system's own break splits words between syllables). User-interface thread
// only.
#include <windows.h>

#include <string>

#include "ui/palette.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

class CTextLabel final : public ICustomDrawWnd {
 public:
  ~CTextLabel() override;
  // A visible child with that id, its text drawn in the interface font of that size in points (at the
  // label's scale) with those DrawText flags. On a label that exists already, only the looks change.
  bool Create(HWND parent, int id, int points, bool bold, ColorRef colour, UINT format);
  void Place(const RECT& area);
  void SetLabel(const std::string& text);
  void SetBackground(ColorRef colour) { background = colour; }
  bool DrawWnd(HDC back, const RECT& client) override;

 private:
  int points = 16;
  bool bold = false;
  ColorRef colour = 0;
  ColorRef background = UiPalette::background;
  UINT format = 0;
};

}  // namespace VuzErurid::View
