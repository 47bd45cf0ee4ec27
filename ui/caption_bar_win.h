#pragma once
// CCaptionBarWnd: the skinned caption strip at the top of the program's own windows, 30 pixels high (at
// 100 %) in the caption colour with the logo at its left; optionally a close button (id 1280, window text
// "X") and a minimise button (id 1281, "_") at its right. Dragging the strip moves the top window; the close
// button posts WM_CLOSE to the parent, the minimise button minimises it. User-interface thread only.
#include <windows.h>

#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

class CCaptionBarWnd final : public IVuzEruridWnd {
 public:
  static constexpr int kHeight = 30;
  static constexpr unsigned kCloseButton = 1;
  static constexpr unsigned kMinimiseButton = 2;
  static constexpr int kCloseId = 1280;
  static constexpr int kMinimiseId = 1281;

  explicit CCaptionBarWnd(unsigned buttons = 0) : flags(buttons) {}
  ~CCaptionBarWnd() override;
  // A visible child strip across the top of `parent`.
  bool Create(HWND parent);
  // Sizes itself to the parent's client width and places its buttons.
  void Layout();
  // Its height at its scale.
  int Height() const { return Scale().Px(kHeight); }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override {}
  void ReloadScale() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void BuildButtons();

  unsigned flags;
  CxSkinButton close;
  CxSkinButton minimise;
};

}  // namespace VuzErurid::View
