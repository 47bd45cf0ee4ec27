/*
 * Helpers shared by the info pages. CTextLine keeps a list of coloured runs and paints them
 * centred on one line, while its window text holds the same runs joined by blanks. The picture
 * helpers load language or skin pictures and draw them at natural size. The address helpers load a
 * language string and check it with IsWebAddress, then either open it through the shell or decide
 * whether a store button is shown and where. DragTopWindow and MakePrimaryButtonFaces serve the
 * popups' dragging and their primary buttons.
 */
#include "windows/info_windows_shared_win.h"

#include <shellapi.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <vector>

#include "windows/info_windows_rules.h"
#include "base/text.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/gdi_scoped_win.h"
#include "ui/paint_win.h"
#include "ui/skin_image.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {

using namespace View;

// ---- CTextLine ----

CTextLine::~CTextLine() { Destroy(); }

bool CTextLine::Create(HWND parent, int id, int x, int y, int width, int height) {
  if (!RegisterWindowClass(kViewWindowClass)) return false;
  // The id set afterwards lets the parent find the line with GetDlgItem.
  if (!CWindow::Create(kViewWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, x, y, width, height, parent)) return false;
  ::SetWindowLongPtrW(hwnd, GWLP_ID, static_cast<LONG_PTR>(id));
  return true;
}

void CTextLine::SetRuns(std::vector<TextRun> given, UiFont lineFont, int runGap) {
  runs = std::move(given);
  font = lineFont;
  gap = runGap;
  std::string joined;
  for (const auto& run : runs) {
    // Empty runs add neither text nor a blank, matching DrawWnd, which skips them too.
    if (run.text.empty()) continue;
    if (!joined.empty()) joined.push_back(' ');
    joined += run.text;
  }
  // Before Create the runs are only stored; the window text is set here only once a window exists.
  if (hwnd) {
    CWindow::SetText(joined);
    ::InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void CTextLine::SetText(const std::string& text, ColorRef colour, UiFont lineFont) {
  // Keeps the gap set by the last SetRuns (3 by default).
  SetRuns({TextRun{text, colour}}, lineFont, gap);
}

int CTextLine::LineHeight() const {
  if (!hwnd) return 0;
  // Measures "Ag" so the height covers both a tall letter and one that descends.
  return TextSize(ClientDc(hwnd), font, "Ag").cy;
}

bool CTextLine::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, background);
  int total = 0;
  std::vector<int> widths;
  for (const auto& run : runs) {
    // A width is pushed for every run, empty ones included, so widths stays indexed like runs in
    // the drawing loop below.
    widths.push_back(TextSize(back, font, run.text).cx);
    if (run.text.empty()) continue;
    total += (total > 0 ? gap : 0) + widths.back();
  }
  // Runs 40 and 60 wide with gap 3 in a 200-pixel client: total 103, start (200 - 103) / 2 = 48; a
  // line wider than the client starts at its left edge.
  int x = client.left + std::max<int>(0, ((client.right - client.left) - total) / 2);
  bool first = true;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].text.empty()) continue;
    if (!first) x += gap;
    first = false;
    // Each run gets the rest of the line as its rectangle; DT_LEFT keeps it at x.
    DrawTextIn(back, font, runs[i].colour, runs[i].text, RECT{x, client.top, client.right, client.bottom},
               DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    x += widths[i];
  }
  return true;
}

// ---- pictures ----

std::unique_ptr<Gdiplus::Bitmap> LoadLanguagePicture(int id, const UiScale& scale) {
  auto module = static_cast<HMODULE>(LanguageResourceModule());
  // Without a language library there is no picture and the caller gets null.
  if (!module) return nullptr;
  return std::unique_ptr<Gdiplus::Bitmap>(LoadScaledPng(module, id, scale));
}

void DrawPicture(HDC dc, Gdiplus::Bitmap& picture, int x, int y) {
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(&picture, x, y, static_cast<INT>(picture.GetWidth()), static_cast<INT>(picture.GetHeight()));
}

void DrawPictureCentred(HDC dc, Gdiplus::Bitmap& picture, const RECT& client) {
  // Only right and bottom are used as the size, so the client's top-left must be 0, 0.
  const int x = (client.right - static_cast<int>(picture.GetWidth())) / 2;
  const int y = (client.bottom - static_cast<int>(picture.GetHeight())) / 2;
  DrawPicture(dc, picture, x, y);
}

SIZE SkinPictureSize(int id, const UiScale& scale) {
  Gdiplus::Bitmap* picture = LoadSkinImage(id, scale);
  // A missing skin picture reports 0 x 0.
  if (!picture) return SIZE{0, 0};
  return SIZE{static_cast<LONG>(picture->GetWidth()), static_cast<LONG>(picture->GetHeight())};
}

SIZE DrawSkinPicture(HDC dc, int id, int x, int y, const UiScale& scale) {
  Gdiplus::Bitmap* picture = LoadSkinImage(id, scale);
  if (!picture) return SIZE{0, 0};
  DrawPicture(dc, *picture, x, y);
  return SIZE{static_cast<LONG>(picture->GetWidth()), static_cast<LONG>(picture->GetHeight())};
}

// ---- addresses, dragging ----

bool HasLanguageAddress(int stringId) { return IsWebAddress(LoadLangString(stringId)); }

void PlaceStoreButtons(HWND googlePlay, HWND appStore, int width, int top, int gap) {
  const HWND buttons[2] = {googlePlay, appStore};
  // A button is shown only when its language string passes IsWebAddress, the same test
  // OpenLanguageAddress applies before opening.
  const bool shown[2] = {HasLanguageAddress(IDS_URL_ANDROID_STORE), HasLanguageAddress(IDS_URL_IOS_STORE)};
  std::vector<int> widths;
  // A hidden button enters with width 0, so CentredRowLefts gives it -1 and centres the other one
  // alone.
  for (int i = 0; i < 2; ++i) widths.push_back(shown[i] ? static_cast<int>(WindowSize(buttons[i]).cx) : 0);
  const std::vector<int> lefts = CentredRowLefts(width, widths, gap);
  for (int i = 0; i < 2; ++i) {
    if (shown[i]) {
      ::SetWindowPos(buttons[i], nullptr, lefts[i], top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    } else {
      ::ShowWindow(buttons[i], SW_HIDE);
    }
  }
}

bool OpenLanguageAddress(int stringId) {
  const std::string address = LoadLangString(stringId);
  if (address.empty() || !IsWebAddress(address)) return false;
  const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", ToWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success with a value above 32; 32 and below are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

void DragTopWindow(HWND window) {
  HWND top = window ? ::GetAncestor(window, GA_ROOT) : nullptr;
  // With no root window nothing happens; otherwise capture is released and a caption press is sent
  // to it, so the system moves it as if its title bar were dragged.
  if (!top) return;
  ::ReleaseCapture();
  ::SendMessageW(top, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

// ---- text ----

void MakePrimaryButtonFaces(const std::string& text, int points, int minWidth, int height, HBITMAP (&faces)[3],
                            SIZE& size, const UiScale& scale) {
  const UiFont font = PointFont(points, true, scale);
  // minWidth, height and the margin of 5 are lengths at 100 %, made pixels here.
  PixelSize wanted = scale.Px(PixelSize{minWidth, height});
  const int margin = scale.Px(5);
  // Only the first face is made with true; size is read back from wanted after all three, so
  // wanted carries the button's final size for the other two faces.
  faces[0] = MakeButtonBitmap(kPrimaryButton.normal, kPrimaryButton.text, font, text, wanted, true, margin);
  // every face as wide as the first
  faces[1] = MakeButtonBitmap(kPrimaryButton.pressed, kPrimaryButton.text, font, text, wanted, false, margin);
  faces[2] = MakeButtonBitmap(kPrimaryButton.hover, kPrimaryButton.text, font, text, wanted, false, margin);
  size = SIZE{wanted.width, wanted.height};
}

}  // namespace VuzErurid::App
