#pragma once
// CHelpWnd: the main window's help page: three large tiles, the usage guide on the web, the tutorial
// and the home page. Each tile is a skinned button with rounded corners whose pictures (icon, title,
// description, footer mark) are drawn here. User-interface thread only.
#include <windows.h>

#include <functional>

#include "windows/pages_win.h"
#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

class CHelpWnd final : public View::IVuzEruridWnd {
 public:
  static constexpr int kUsageId = 1537;
  static constexpr int kTutorialId = 1538;
  static constexpr int kHomePageId = 1539;
  static constexpr int kTileWidth = 180;
  static constexpr int kTileHeight = 375;
  static constexpr int kTileTop = 20;
  static constexpr int kTileLefts[3] = {20, 210, 400};  // all three shown on the 600-pixel page
  static constexpr int kTileGap = 10;
  static constexpr int kPageWidth = 600;
  static constexpr int kCornerRadius = 12;

  explicit CHelpWnd(const PageContext& context);
  ~CHelpWnd() override;

  bool Create(HWND host);

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void BuildTiles();

  std::function<void()> showTutorial;
  View::CxSkinButton tiles[3];
};

}  // namespace VuzErurid::App
