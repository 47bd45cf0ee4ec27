#pragma once
// An image combo box: a drop-down list painted from skin bitmaps (normal, hover, pressed, optional
// disabled) with the current item's text left of the 32-pixel arrow area. Its window text is the current
// item's text; it takes the keyboard focus with Tab, and Space opens and closes the list. User-interface
// thread only.
#include <windows.h>

#include <string>

#include "ui/gdi_scoped_win.h"
#include "ui/subclassed_control_win.h"

namespace VuzErurid::View {

class IImageComboBox {
 public:
  // True when the owner drew the item's text itself.
  virtual bool DrawComboItem(HDC dc, int left, int top, int right, int bottom, const std::string& text,
                             ULONG_PTR data) = 0;

 protected:
  ~IImageComboBox() = default;
};

class CImageComboBox : public CSubclassedControl {
 public:
  static constexpr int kArrowWidth = 32;
  static constexpr COLORREF kCurrentItemColour = RGB(52, 114, 172);
  static constexpr COLORREF kFocusItemBackground = RGB(238, 238, 238);

  ~CImageComboBox() override;
  // listHeight: the height of the open list.
  bool Create(HWND parent, int id, int x, int y, int width, int listHeight);
  // Takes the bitmaps; sizes the control to the normal one.
  void SetSkin(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled = nullptr);
  int AddItem(const std::string& text, ULONG_PTR data = 0);
  void SetHandler(IImageComboBox* handler) { this->handler = handler; }
  int CurrentIndex() const { return current; }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void DrawClosed(HDC dc, const RECT& client);
  void DrawListItem(const DRAWITEMSTRUCT& item);
  std::string ItemText(int index) const;

  ScopedBitmap bitmaps[4];
  SIZE skinSize{};
  int itemHeight = 0;  // of the closed field and the list's items, as the skin makes it
  bool mouseOver = false;
  bool tracking = false;
  bool pressed = false;
  int current = -1;
  IImageComboBox* handler = nullptr;
};

}  // namespace VuzErurid::View
