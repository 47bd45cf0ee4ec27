#pragma once
// CTutorialWnd: the eight-page tutorial, a topmost 600 x 565 popup opened from the help page. Each page
// is a picture of the language library (249 to 256; the page number where the library has none); Prev
// and Next arrows at the sides, a row of page dots, and a Start button on the last page. The popup is
// dragged by any free spot; only its own buttons close it. Its window text is the page shown ("1/8" ..
// "8/8"); its class is "DuvOdedov2Tutorial". User-interface thread only.
#include <windows.h>

#include <memory>

#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace Gdiplus {
class Bitmap;
}

namespace VuzErurid::App {

class CTutorialWnd;

// What the tutorial's owner does with its buttons.
class ITutorialWndHandler {
 public:
  virtual void OnTutorialCloseClick(CTutorialWnd* window) = 0;
  virtual void OnTutorialStartClick(CTutorialWnd* window) = 0;

 protected:
  ~ITutorialWndHandler() = default;
};

class CTutorialWnd final : public View::IVuzEruridWnd, private View::IPageControlEvent {
 public:
  static constexpr const wchar_t* kClass = L"DuvOdedov2Tutorial";
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 565;
  static constexpr int kCloseId = 26214;
  static constexpr int kPrevId = 26215;
  static constexpr int kNextId = 26216;
  static constexpr int kStartId = 26217;
  static constexpr int kDotsId = 26218;
  static constexpr int kDotsTop = 165;
  static constexpr int kStartTop = 195;  // plus the dots' height
  static constexpr int kStartMinWidth = 170;
  static constexpr int kStartHeight = 46;
  static constexpr int kStartPoints = 18;
  static constexpr View::ColorRef kBorderColour = View::MakeRgb(160, 145, 146);

  CTutorialWnd();
  ~CTutorialWnd() override;

  // The popup, hidden, centred on the work area.
  bool Create();
  void SetHandler(ITutorialWndHandler* h) { handler = h; }
  int CurrentPage() const { return page; }
  // Shows that page (kept within the eight) with its buttons.
  void SetPage(int index);
  // Whether the page shown has its picture (otherwise its number is drawn).
  bool HasPicture() const { return picture != nullptr; }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void ReloadText() override;
  void ReloadScale() override;
  bool DrawWnd(HDC back, const RECT& client) override;
  // Enter goes to the next page, and on the last one starts; Escape closes.
  int DefaultButtonId() const override;
  bool OnEscape() override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool OnPageChanging(View::CPageControl* control, int index) override;
  void OnPageChanged(View::CPageControl* control, int index) override;
  void Layout();
  void BuildStart();
  void LoadPicture();
  void UpdateButtons();

  ITutorialWndHandler* handler = nullptr;
  int page = 0;
  std::unique_ptr<Gdiplus::Bitmap> picture;
  View::CxSkinButton close;
  View::CxSkinButton prev;
  View::CxSkinButton next;
  View::CxSkinButton start;
  View::CPageControl dots;
};

}  // namespace VuzErurid::App
