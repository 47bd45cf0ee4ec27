#pragma once
// The interface fonts: the face named by the current language library, created in pixel heights
// (sizes in points go through PointToPixel first) and kept in a cache keyed "%d%c" until the language
// changes or the program ends. User-interface thread only.
#include <string>

struct HFONT__;  // HFONT

namespace VuzErurid::View {

using UiFont = HFONT__*;

// Whether the system has at least one font of that face (false for an empty name).
bool IsFontInstalled(const std::string& face);
// The interface face (see ChooseUiFontFace), asked once and kept; reset forgets the kept face first
// (on a language change).
std::string GetUiFontFace(bool reset = false);
// A new font of that face (empty: the interface face) and pixel height, in the language library's
// character set; null when it cannot be made. The caller deletes it.
UiFont CreateUiFont(const std::string& face, int pixelHeight, bool bold);
// The kept interface font of that height and weight, made on first use. With clear, every kept font
// is deleted and null returned (on a language change and at exit).
UiFont GetUiFont(int pixelHeight, bool bold, bool clear = false);

}  // namespace VuzErurid::View
