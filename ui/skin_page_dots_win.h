#pragma once
// A page control: a row of dots, one per page, the current one darker. A click on a dot (or Left/Right)
// asks the handler and moves to that page. Each dot is kDotSize wide at 100 %, made at the control's
// scale (BuildDots again after a change of scale). It takes the keyboard focus with Tab. User-interface
// thread only.
#include <windows.h>

#include "ui/gdi_scoped_win.h"
#include "ui/palette.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

class CPageControl;

class IPageControlEvent {
 public:
  virtual bool OnPageChanging(CPageControl* control, int index) = 0;
  virtual void OnPageChanged(CPageControl* control, int index) = 0;

 protected:
  ~IPageControlEvent() = default;
};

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
  ScopedBitmap dot;
  ScopedBitmap currentDot;
  int pageCount = 0;
  int currentPage = -1;
};

}  // namespace VuzErurid::View
