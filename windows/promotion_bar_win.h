#pragma once
// CMobilePromotionBarWnd: the strip across the top of the pairing intro, 55 pixels high, that points the
// user at the phone app: an icon and a line of text at the left, the Google Play (1536) and App Store
// (1537) buttons at the right. A button opens the store address of the language library (strings 200
// and 201) and does nothing while that address is empty. User-interface thread only.
#include <windows.h>

#include <string>

#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

class CMobilePromotionBarWnd final : public View::IVuzEruridWnd {
 public:
  static constexpr const char* kName = "VuzEruridMobilePromotionBar";
  static constexpr int kHeight = 55;
  static constexpr int kGooglePlayId = 1536;
  static constexpr int kAppStoreId = 1537;

  ~CMobilePromotionBarWnd() override;
  // A visible child strip across the top of `parent`.
  bool Create(HWND parent);
  // Sizes itself to the parent's width and places its contents.
  void Layout();

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override;
  void ReloadScale() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::string text;
  RECT iconRect{};
  RECT textRect{};
  View::CxSkinButton googlePlay;
  View::CxSkinButton appStore;
};

// Opens a web address with the shell ("open"); nothing for an empty one. True when something was opened.
bool OpenWebAddress(const std::string& address);

}  // namespace VuzErurid::App
