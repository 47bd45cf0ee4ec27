#pragma once
// The skinned controls the views use instead of the standard ones: a bitmap push button, an image
// check box, a radio group made of image check boxes, a skinned combo box, a row of page dots and an
// edit with its one line centred vertically. Each keeps its visible text as its window text, takes
// the keyboard focus with Tab (WS_TABSTOP) and works with Space and Enter. Bitmaps handed to a control
// belong to it. User-interface thread only.
#include <windows.h>

#include <string>
#include <vector>

#include "ui/palette.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

// A system control (EDIT, COMBOBOX) whose messages pass through OnMessage first; the default hands
// them to the control's own procedure.
class CSubclassedControl : public CWindow {
 public:
  ~CSubclassedControl() override;

 protected:
  bool CreateControl(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle, int x, int y,
                     int width, int height, HWND parent, int id);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  static LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  WNDPROC original = nullptr;
};

// A push button painted from state bitmaps (normal, down, over, disabled). It tells its parent
// WM_COMMAND BN_CLICKED on a click, Space or Enter, answers BM_GETSTATE / BM_SETSTATE / BM_CLICK.
class CxSkinButton : public CWindow {
 public:
  enum DrawMode { copy = 0, stretch = 1, tile = 2 };

  ~CxSkinButton() override;
  bool Create(HWND parent, int id, const std::string& text, int x, int y, int width, int height);
  // Takes the bitmaps (any may be null; previous ones are deleted), stretches them, no border, no
  // focus margin, and sizes the button to the normal bitmap. The window text stays (screen readers
  // read it) but is no longer drawn: the pictures carry it.
  void SetSkin(HBITMAP normal, HBITMAP down, HBITMAP over, HBITMAP disabled);
  void SetTextColour(ColorRef colour) { textColour = colour; }
  void SetBorder(bool on) { border = on; }
  void SetFocusMargin(int margin) { focusMargin = margin; }
  void SetDrawMode(DrawMode mode) { drawMode = mode; }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Draw(HDC dc, const RECT& client);
  void SetPushed(bool on);
  void Click();
  void FreeBitmaps();

  HBITMAP bitmaps[4] = {};
  bool mouseOver = false;
  bool tracking = false;
  bool pushed = false;
  bool capturing = false;
  bool spaceDown = false;
  bool drawText = true;
  DrawMode drawMode = stretch;
  bool border = false;
  int focusMargin = 0;
  ColorRef textColour = MakeRgb(0, 0, 0);
};

class CImageCheckBox;

class IImageCheckBoxEventHandler {
 public:
  // Before the box toggles; false keeps it as it is.
  virtual bool OnImageCheckBoxClick(CImageCheckBox* box) = 0;

 protected:
  ~IImageCheckBoxEventHandler() = default;
};

// An image (checked or unchecked) with a label beside it. Toggles on a click, Space or Enter, asking
// its handler first. Answers BM_GETCHECK and BM_SETCHECK (no handler asked).
class CImageCheckBox : public ICustomDrawWnd {
 public:
  ~CImageCheckBox() override;
  // tabStop: the box takes the focus itself; otherwise a click gives the focus to the parent (the
  // items of a radio group).
  bool Create(HWND parent, int id, const std::string& label, int x, int y, bool tabStop = true);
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
  void FreeImages();
  HFONT Font() const;
  // Focused, or the selected item of a focused radio group, while focus marks are shown.
  bool HasFocusMark() const;

  IImageCheckBoxEventHandler* handler = nullptr;
  HBITMAP checkedImage = nullptr;
  HBITMAP uncheckedImage = nullptr;
  SIZE imageSize{};
  bool shared = false;
  std::string label;
  HFONT ownFont = nullptr;
  HFONT font = nullptr;
  ColorRef background = MakeRgb(255, 255, 255);
  ColorRef textColour = MakeRgb(0, 0, 0);
  int gap = 6;
  bool checked = false;
  int textHeight = 0;
  bool spaceDown = false;
};

class CImageRadioButton;

class IImageRadioButtonEventHandler {
 public:
  // After the selection moved by the user.
  virtual void OnImageRadioButtonChange(CImageRadioButton* group) = 0;

 protected:
  ~IImageRadioButtonEventHandler() = default;
};

// A caption and a row of image check boxes of which one is selected. The group is the tab stop; the
// arrow keys move the selection, clicks select an item.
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
  HFONT font = nullptr;
  std::vector<CImageCheckBox*> items;
  HBITMAP selectedImage = nullptr;
  HBITMAP unselectedImage = nullptr;
  ColorRef background = MakeRgb(255, 255, 255);
  ColorRef textColour = MakeRgb(51, 51, 51);
  int gap = 6;
  int spacing = 20;
  int captionWidth = 0;
  RECT captionRect{};
  int selected = -1;
  IImageRadioButtonEventHandler* handler = nullptr;
};

class IImageComboBox {
 public:
  // True when the owner drew the item's text itself.
  virtual bool DrawComboItem(HDC dc, int left, int top, int right, int bottom, const std::string& text,
                             ULONG_PTR data) = 0;

 protected:
  ~IImageComboBox() = default;
};

// A drop-down list painted from skin bitmaps (normal, hover, pressed, optional disabled) with the
// current item's text left of the 32-pixel arrow area. Its window text is the current item's text.
// Space opens and closes the list.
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

  HBITMAP bitmaps[4] = {};
  SIZE skinSize{};
  int itemHeight = 0;  // of the closed field and the list's items, as the skin makes it
  bool mouseOver = false;
  bool tracking = false;
  bool pressed = false;
  int current = -1;
  IImageComboBox* handler = nullptr;
};

class CPageControl;

class IPageControlEvent {
 public:
  virtual bool OnPageChanging(CPageControl* control, int index) = 0;
  virtual void OnPageChanged(CPageControl* control, int index) = 0;

 protected:
  ~IPageControlEvent() = default;
};

// A row of dots, one per page, the current one darker. A click on a dot (or Left/Right) asks the
// handler and moves to that page. Each dot is kDotSize wide at 100 %, made at the control's scale
// (BuildDots again after a change of scale).
class CPageControl : public ICustomDrawWnd {
 public:
  static constexpr int kDotSize = 16;
  static constexpr ColorRef kDotColour = MakeRgb(221, 221, 221);
  static constexpr ColorRef kCurrentDotColour = MakeRgb(148, 105, 86);

  ~CPageControl() override;
  bool Create(HWND parent, int id, int x, int y, int width, int height);
  // The two dot pictures (GDI+ must be running).
  bool BuildDots();
  void SetPageCount(int count);
  int PageCount() const { return pageCount; }
  void SetCurrentPage(int index);
  int CurrentPage() const { return currentPage; }
  void SetHandler(IPageControlEvent* handler) { this->handler = handler; }
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void GoTo(int index);

  IPageControlEvent* handler = nullptr;
  HBITMAP dot = nullptr;
  HBITMAP currentDot = nullptr;
  int pageCount = 0;
  int currentPage = -1;
};

// A one-line edit whose text sits in the vertical middle of the window; the bands above and below
// are painted in the window (or, disabled, button face) colour.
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
