#pragma once
// CKeyWnd: a row of up to four digit tiles, 390 x 110 pixels (at 100 %), showing a pairing key or an
// authorisation code. Each tile is a child window of 90 x 110 at x = 100 x i whose window text is its
// character; the row's own window text is the whole key text. Sizes follow the row's scale (Move places
// the row and its tiles again). User-interface thread only.
#include <windows.h>

#include <array>
#include <string>

#include "ui/control_layout.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

// The skin picture of a key tile: "0".."9" are 213..222, "*" is 223, any other character 224.
int KeyTileImageId(char c);

class CKeyTileWnd final : public ICustomDrawWnd {
 public:
  ~CKeyTileWnd() override;
  bool Create(HWND parent, int index);
  // Takes its place in the row at the row's scale.
  void Place();
  // The character shown (and the window text); hidden while empty.
  void SetCharacter(const std::string& text);
  bool DrawWnd(HDC back, const RECT& client) override;

 private:
  char shown = 0;
  int index = 0;
};

class CKeyWnd final : public IVuzEruridWnd {
 public:
  static constexpr int kWidth = 390;
  static constexpr int kHeight = 110;
  static constexpr int kTiles = 4;

  ~CKeyWnd() override;
  // A child of `parent` at (x, y), showing "****".
  bool Create(HWND parent, int x, int y);
  // Places the row at (x, y) with its size at its scale.
  void Move(int x, int y);
  // kWidth x kHeight at the row's scale.
  PixelSize Size() const;
  // The tiles show the first four characters (fewer when the text is shorter).
  void SetKey(const std::string& text);
  const std::string& Key() const { return key; }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override {}
  bool DrawWnd(HDC back, const RECT& client) override;

 private:
  std::string key = "****";
  std::array<CKeyTileWnd, kTiles> tiles;
};

}  // namespace VuzErurid::View
