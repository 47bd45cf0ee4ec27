#pragma once
// What the pairing page's state windows share: skin pictures and bitmaps placed and measured, a text button
// of a standard style, showing a child, and passing a button's command up to the page. For the pairing
// page's files only.
#include <windows.h>

#include <initializer_list>
#include <string>

#include "ui/palette.h"
#include "ui/skin_controls_win.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App::PairingParts {

// A skin picture at its size with its top left corner at (x, y); nothing when the picture is missing.
void DrawPicture(HDC dc, int id, int x, int y, const View::UiScale& scale);
// A skin picture's size; 400 x 140 (at 100 %) when it is missing.
SIZE PictureSize(int id, const View::UiScale& scale);
SIZE BitmapSize(HBITMAP bitmap);
// The bitmap at its size with its top left corner at `at`.
void Blit(HDC dc, HBITMAP bitmap, POINT at);
int ClientWidth(HWND window);
// A text button of a standard style: three state pictures of the label; with autoWidth as wide as the
// label needs (text width + 2 x margin) but at least the given width. size: in pixels of the button's
// scale (in and out).
void SkinTextButton(View::CxSkinButton& button, const View::ButtonStyle& style, View::UiFont font,
                    const std::string& label, View::PixelSize& size, bool autoWidth);
// Shown by its own style, whether or not its parents are.
bool IsShown(HWND window);
void ShowChild(HWND window, bool show);
// What a state window's button tells the page: its WM_COMMAND, passed up.
bool PassCommandUp(HWND window, WPARAM wParam, LPARAM lParam, std::initializer_list<int> ids);

}  // namespace VuzErurid::App::PairingParts
