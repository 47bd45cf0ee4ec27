#pragma once
// What the about page, the help page, the tutorial and the promotion share: a line of text as a child
// window (its window text is what it shows, so screen readers and tests read it), the language
// library's pictures, opening the library's web addresses, and dragging a popup by its client area.
// User-interface thread only.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/paint_win.h"  // the text helpers on a device context
#include "ui/palette.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"
#include "ui/view_wnd_win.h"

namespace Gdiplus {
class Bitmap;
}

namespace VuzErurid::App {

struct TextRun {
  std::string text;
  View::ColorRef colour = 0;
};

// One line of text centred in its window on a plain background: one or more runs side by side, each
// `gap` pixels after the previous one. The window text is the runs joined with blanks.
class CTextLine final : public View::ICustomDrawWnd {
 public:
  ~CTextLine() override;
  bool Create(HWND parent, int id, int x, int y, int width, int height);
  void SetRuns(std::vector<TextRun> runs, View::UiFont font, int gap = 3);
  void SetText(const std::string& text, View::ColorRef colour, View::UiFont font);
  void SetBackground(View::ColorRef colour) { background = colour; }
  // The height of one line in the font (0 without a window).
  int LineHeight() const;
  bool DrawWnd(HDC back, const RECT& client) override;

 private:
  std::vector<TextRun> runs;
  View::UiFont font = nullptr;
  int gap = 3;
  View::ColorRef background = View::UiPalette::background;
};

// The picture with that id of the current language library for a window at that scale (LoadScaledPng);
// null when the library has none or it cannot be decoded.
std::unique_ptr<Gdiplus::Bitmap> LoadLanguagePicture(int id, const View::UiScale& scale);
// Draws a picture at natural size with its top-left corner at (x, y).
void DrawPicture(HDC dc, Gdiplus::Bitmap& picture, int x, int y);
// Draws a picture at natural size, centred in the client area (whose top-left corner is 0, 0).
void DrawPictureCentred(HDC dc, Gdiplus::Bitmap& picture, const RECT& client);
// Draws a skin picture (ui/skin_pictures.h) at natural size at that scale; its size, or an empty one when
// missing.
SIZE DrawSkinPicture(HDC dc, int id, int x, int y, const View::UiScale& scale);
SIZE SkinPictureSize(int id, const View::UiScale& scale);

// Opens the web address in language string `stringId` with the shell's "open"; nothing when the string
// is empty or no web address. True when the shell took it.
bool OpenLanguageAddress(int stringId);
// Whether language string `stringId` holds an address that OpenLanguageAddress would open: a button that
// leads there is shown only then.
bool HasLanguageAddress(int stringId);
// The two store buttons side by side, `gap` apart and centred in `width` at `top`. A button whose store
// address the language library lacks is hidden, and the other one takes the middle.
void PlaceStoreButtons(HWND googlePlay, HWND appStore, int width, int top, int gap);

// Starts moving the top window of `window` with the mouse, as its caption would.
void DragTopWindow(HWND window);

// A text button's three state pictures (normal, down, over) in the primary style: the text bold in
// `points`, at least minWidth x height and as wide as the text plus 2 x 5 pixels (lengths at 100 %, made
// pixels at that scale). The bitmaps are the caller's; size receives the button's size.
void MakePrimaryButtonFaces(const std::string& text, int points, int minWidth, int height, HBITMAP (&faces)[3],
                            SIZE& size, const View::UiScale& scale);

}  // namespace VuzErurid::App
