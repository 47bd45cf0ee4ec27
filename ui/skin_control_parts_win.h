#pragma once
// What the skinned controls share: their window classes, bitmap sizes and blits, text
// measuring, the default GUI font, notifying the parent, and making a control of the controls' own
// class. For the controls' files only.
#include <windows.h>

#include <string>

#include "ui/window_win.h"

namespace VuzErurid::View::SkinControlParts {

inline constexpr const wchar_t* kButtonClass = L"VuzEruridSkinButton";
inline constexpr const wchar_t* kControlClass = L"VuzEruridSkinControl";

// How DrawBitmap puts a bitmap into its rectangle: at its natural size (cut to the rectangle) or stretched.
enum class BitmapFit { Natural, Stretch };

SIZE BitmapSize(HBITMAP bitmap);
void DrawBitmap(HDC dc, HBITMAP bitmap, const RECT& rect, BitmapFit fit);
// The size DrawTextW gives the text in that font (null: the DC's own) with that format.
SIZE MeasureText(HFONT font, const std::wstring& text, UINT format);
HFONT DefaultFont();
// Whether a WM_GETDLGCODE asks about an Enter key press (which the control then wants for itself).
bool AsksForEnter(LPARAM lParam);
// WM_COMMAND with that notification code to the control's parent.
void Notify(HWND control, WORD code);
// A visible child of the controls' class (registered here), with that id.
bool CreateOwnControl(CWindow& window, const wchar_t* className, const std::string& text, DWORD style, int x, int y,
                      int width, int height, HWND parent, int id);

}  // namespace VuzErurid::View::SkinControlParts
