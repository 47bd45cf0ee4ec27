#pragma once
// An image radio group: a caption and a row of image check boxes of which one is selected. The group is
// the tab stop; the arrow keys move the selection, clicks select an item. User-interface thread only.
#include <windows.h>

#include <string>
#include <vector>

#include "ui/gdi_scoped_win.h"
#include "ui/palette.h"
#include "ui/skin_check_box_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

class CImageRadioButton;

class IImageRadioButtonEventHandler {
 public:
  // After the selection moved by the user.
  virtual void OnImageRadioButtonChange(CImageRadioButton* group) = 0;

 protected:
  ~IImageRadioButtonEventHandler() = default;
};

class CImageRadioButton : public ICustomDrawWnd, private IImageCheckBoxEventHandler {
 public:
  ~CImageRadioButton() override;
  bool Create(HWND parent, int id, int x, int y);
  // The selected and unselected pictures (owned by the group, shared by its items).
  void SetImages(HBITMAP selected, HBITMAP unselected);
  // The caption and item font: that face (empty: the interface face) at 12 points, at the group's scale.
  void SetCaptionFont(const std::string& face);
  void SetColours(ColorRef background, ColorRef text);
  void SetSpacing(int gap, int itemSpacing, int captionWidth);
  // Replaces the items; none is selected afterwards. Lays the group out.
  void SetItems(const std::string& caption, const std::vector<std::string>& items);
  void Layout();
  // Selects an item without calling the handler (-1: none).
  void SelectItem(int index);
  int SelectedIndex() const { return selected; }
  int ItemCount() const { return static_cast<int>(items.size()); }
  HWND ItemHandle(int index) const;
  void SetHandler(IImageRadioButtonEventHandler* handler) { this->handler = handler; }
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool OnImageCheckBoxClick(CImageCheckBox* box) override;
  void Choose(int index, bool notify);
  void ClearItems();

  std::string caption;
  ScopedFont font;
  std::vector<CImageCheckBox*> items;
  ScopedBitmap selectedImage;
  ScopedBitmap unselectedImage;
  ColorRef background = MakeRgb(255, 255, 255);
  ColorRef textColour = MakeRgb(51, 51, 51);
  int gap = 6;
  int spacing = 20;
  int captionWidth = 0;
  RECT captionRect{};
  int selected = -1;
  IImageRadioButtonEventHandler* handler = nullptr;
};

}  // namespace VuzErurid::View
