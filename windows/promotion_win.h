#pragma once
// CMobilePromotionWnd: the phone-app promotion, a topmost 600 x 565 popup that the program shows
// instead of its main window until the user has closed it once. The language library's picture on
// white ("Image Not Found!" without one), a close button at the top right and the two store buttons
// centred below the picture. Dragged by any free spot. Its class is "DuvOdedov2Promotion".
// User-interface thread only.
#include <windows.h>

#include <memory>

#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace Gdiplus {
class Bitmap;
}

namespace VuzErurid::App {

class CMobilePromotionWnd;

class IMobilePromotionWndHandler {
 public:
  virtual void OnPromotionClose(CMobilePromotionWnd* window) = 0;

 protected:
  ~IMobilePromotionWndHandler() = default;
};

class CMobilePromotionWnd final : public View::IVuzEruridWnd {
 public:
  static constexpr const wchar_t* kClass = L"DuvOdedov2Promotion";
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 565;
  static constexpr int kCloseId = 26230;
  static constexpr int kGooglePlayId = 26231;
  static constexpr int kAppStoreId = 26232;
  static constexpr int kStoreGap = 15;
  static constexpr int kPictureHeight = 440;  // what the store buttons sit below when there is no picture
  static constexpr View::ColorRef kBorderColour = View::MakeRgb(160, 145, 146);

  CMobilePromotionWnd();
  ~CMobilePromotionWnd() override;

  // The popup, hidden, centred on the work area; with a taskbar button (it stands in for the main window).
  bool Create();
  void SetHandler(IMobilePromotionWndHandler* h) { handler = h; }
  bool HasPicture() const { return picture != nullptr; }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override;
  void ReloadScale() override;
  bool DrawWnd(HDC back, const RECT& client) override;
  // Escape closes, as the close button does.
  bool OnEscape() override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void BuildButtons();
  void Layout();

  IMobilePromotionWndHandler* handler = nullptr;
  std::unique_ptr<Gdiplus::Bitmap> picture;
  View::CxSkinButton close;
  View::CxSkinButton googlePlay;
  View::CxSkinButton appStore;
};

}  // namespace VuzErurid::App
