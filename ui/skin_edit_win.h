#pragma once
// A one-line edit whose text sits in the vertical middle of the window; the bands above and below are
// painted in the window (or, disabled, button face) colour. It takes the keyboard focus with Tab.
// User-interface thread only.
#include <windows.h>

#include <string>

#include "ui/subclassed_control_win.h"

namespace VuzErurid::View {

class CVCEdit : public CSubclassedControl {
 public:
  bool Create(HWND parent, int id, const std::string& text, int x, int y, int width, int height);

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int LineHeight() const;

  RECT topBand{};
  RECT bottomBand{};
  bool framed = false;
};

}  // namespace VuzErurid::View
