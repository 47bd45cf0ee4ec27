#pragma once
// A push button painted from state bitmaps (normal, down, over, disabled). It tells its parent
// WM_COMMAND BN_CLICKED on a click, Space or Enter, answers BM_GETSTATE / BM_SETSTATE / BM_CLICK, keeps
// its visible text as its window text and takes the keyboard focus with Tab. Bitmaps handed to it belong
// to it. User-interface thread only.
#include <windows.h>

#include <string>

#include "ui/gdi_scoped_win.h"
#include "ui/window_win.h"

namespace VuzErurid::View {

class CxSkinButton : public CWindow {
 public:
  ~CxSkinButton() override;
  bool Create(HWND parent, int id, const std::string& text, int x, int y, int width, int height);
  // Takes the bitmaps (any may be null; previous ones are deleted), stretches them and sizes the button
  // to the normal bitmap. The window text stays (screen readers read it) but is no longer drawn: the
  // pictures carry it.
  void SetSkin(HBITMAP normal, HBITMAP down, HBITMAP over, HBITMAP disabled);

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Draw(HDC dc, const RECT& client);
  void SetPushed(bool on);
  void Click();

  ScopedBitmap bitmaps[4];
  bool mouseOver = false;
  bool tracking = false;
  bool pushed = false;
  bool capturing = false;
  bool spaceDown = false;
  bool drawText = true;
};

}  // namespace VuzErurid::View
