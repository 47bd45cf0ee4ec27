#pragma once
// What the window test programs share: GDI+ (and the language libraries) for the whole program, the
// message pump, and reading windows back: their texts, visible children and painted pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VuzErurid::View {
class CLanguageManager;
class ILanguageLocalState;
}  // namespace VuzErurid::View

namespace VuzErurid::WinTest {

// GDI+ for the whole test program; with a language folder also the language libraries found there, with
// English selected. At the end the skin pictures and the interface fonts go before GDI+, as in the program.
class UiEnvironment : public ::testing::Environment {
 public:
  explicit UiEnvironment(const char* languageFolder = nullptr);
  ~UiEnvironment() override;
  void SetUp() override;
  void TearDown() override;
  View::CLanguageManager* Languages() const { return languages.get(); }
  // Selects a language by its code; true when that one is now selected.
  bool Select(const std::string& code);

 private:
  const char* languageFolder;
  ULONG_PTR token = 0;
  std::unique_ptr<View::ILanguageLocalState> localState;
  std::unique_ptr<View::CLanguageManager> languages;
};

// Registers the environment above with GoogleTest (once per test program) and returns it.
UiEnvironment& AddUiEnvironment(const char* languageFolder = nullptr);

// Runs the messages waiting for this thread; with `throughViews` the keyboard ones go through the views'
// keyboard interface first, as the program's message loop does.
void Pump(bool throughViews = false);

std::string TextOf(HWND window);

// The visible children directly under `parent`, left to right.
std::vector<HWND> VisibleChildren(HWND parent);

// The texts of the visible children of a row of tiles, left to right, each followed by "|".
std::string TileTexts(HWND row);

// A window's rectangle in the client coordinates of `parent`.
RECT RectIn(HWND window, HWND parent);

// The pixels a window paints for itself (WM_PRINTCLIENT into a memory bitmap).
class Printed {
 public:
  explicit Printed(HWND window);
  ~Printed();
  Printed(const Printed&) = delete;
  Printed& operator=(const Printed&) = delete;
  COLORREF At(int x, int y) const { return ::GetPixel(dc, x, y); }

 private:
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

// One pixel of what the window paints for itself.
COLORREF PrintedPixel(HWND window, int x, int y);

}  // namespace VuzErurid::WinTest
