#pragma once
// An image check box: an image (checked or unchecked) with a label beside it. It keeps its label as its
// window text, takes the keyboard focus with Tab (unless it is an item of a radio group) and toggles on
// a click, Space or Enter, asking its handler first. User-interface thread only.
#include <windows.h>

#include <string>

#include "ui/gdi_scoped_win.h"
#include "ui/palette.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

class CImageCheckBox;

class IImageCheckBoxEventHandler {
 public:
  // Before the box toggles; false keeps it as it is.
  virtual bool OnImageCheckBoxClick(CImageCheckBox* box) = 0;

 protected:
  ~IImageCheckBoxEventHandler() = default;
};

// Answers BM_GETCHECK and BM_SETCHECK (no handler asked).
class CImageCheckBox : public ICustomDrawWnd {
 public:
  ~CImageCheckBox() override;
  // tabStop: the box takes the focus itself; otherwise a click gives the focus to the parent (the
  // items of a radio group).
  bool Create(HWND parent, int id, const std::string& label, int x, int y, bool tabStop = true);
  // The images; unless shared, they belong to the box from now on.
  void SetImages(HBITMAP checked, HBITMAP unchecked, bool shared);
  void SetLabel(const std::string& label);
  // A font of that face (empty: the interface face) and size in points at the box's scale, owned by
  // the box.
  void SetFont(const std::string& face, int points);
  // A font owned by someone else, kept while the box uses it.
  void UseFont(HFONT font);
  void SetColours(ColorRef background, ColorRef text);
  void SetGap(int pixels) { gap = pixels; }
  void SetHandler(IImageCheckBoxEventHandler* handler) { this->handler = handler; }
  // Fits the window to image, gap and label; nothing without both images.
  void ResizeToContent();
  bool Checked() const { return checked; }
  void SetChecked(bool on);
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Toggle();
  HFONT Font() const;
  // Focused, or the selected item of a focused radio group, while focus marks are shown.
  bool HasFocusMark() const;

  IImageCheckBoxEventHandler* handler = nullptr;
  HBITMAP checkedImage = nullptr;
  HBITMAP uncheckedImage = nullptr;
  ScopedBitmap ownCheckedImage;  // the images when they are not shared
  ScopedBitmap ownUncheckedImage;
  SIZE imageSize{};
  std::string label;
  ScopedFont ownFont;
  HFONT font = nullptr;
  ColorRef background = MakeRgb(255, 255, 255);
  ColorRef textColour = MakeRgb(0, 0, 0);
  int gap = 6;
  bool checked = false;
  int textHeight = 0;
  bool spaceDown = false;
};

}  // namespace VuzErurid::View
