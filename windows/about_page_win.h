#pragma once
// CAboutWnd: the main window's about page. The program's version under the logo, the update state the
// maker's launcher reports (asked each time the page comes up), an update button while an update
// exists, and the two store buttons for the phone app. User-interface thread only.
#include <windows.h>

#include "windows/info_windows_shared_win.h"
#include "windows/pages_win.h"
#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

class CAboutWnd final : public View::IVuzEruridWnd {
 public:
  static constexpr int kUpdateId = 4097;
  static constexpr int kAppStoreId = 4098;
  static constexpr int kGooglePlayId = 4099;
  // The text lines (child windows whose text is what they show).
  static constexpr int kVersionLineId = 4100;
  static constexpr int kStateLineId = 4101;
  static constexpr int kFooterLineId = 4102;
  static constexpr int kLogoTop = 35;
  static constexpr int kStoreGap = 15;

  explicit CAboutWnd(const PageContext& context);
  ~CAboutWnd() override;

  // The page as a hidden child over the host's client area.
  bool Create(HWND host);
  int UpdateState() const { return state; }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void ReloadText() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::string LanguageCode() const;
  void Build();
  void ApplyState();
  void StartUpdate();

  View::CLanguageManager* languages = nullptr;
  UpdateLauncher launcher;
  std::string version;
  int state = 0;
  View::CxSkinButton update;
  View::CxSkinButton googlePlay;
  View::CxSkinButton appStore;
  CTextLine versionLine;
  CTextLine stateLine;
  CTextLine footerLine;
  POINT logoAt{};
  RECT stateRow{};
};

}  // namespace VuzErurid::App
