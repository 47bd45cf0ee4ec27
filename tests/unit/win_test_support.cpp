/*
 * Implements the shared helpers of the window tests. A GoogleTest environment starts GDI+ before
 * any test and, given a language folder, scans it and selects English; at the end it releases the
 * skin pictures and interface fonts, then the language libraries, then GDI+. Pump drains this
 * thread's queue. TextOf, VisibleChildren, TileTexts and RectIn read windows back. Printed has a
 * window paint its client area into a memory bitmap through WM_PRINTCLIENT, so single pixels can
 * be sampled.
 */
#include "win_test_support.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "ui/language_manager.h"
#include "ui/skin_image.h"
#include "ui/ui_font.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::WinTest {
namespace {

// The language registry's local memory: writes go nowhere, the system is a current one.
class LocalState final : public View::ILanguageLocalState {
 public:
  // Accepts every write without storing it, so choosing a language never fails on saving the
  // choice.
  bool WriteLocalSetting(const std::string&, const std::string&) override { return true; }
  bool IsLegacyWindows() override { return false; }
};

}  // namespace

UiEnvironment::UiEnvironment(const char* languageFolder) : languageFolder(languageFolder) {}

UiEnvironment::~UiEnvironment() = default;

void UiEnvironment::SetUp() {
  Gdiplus::GdiplusStartupInput input;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  // Without a folder only GDI+ runs: Languages() is then null and Select always answers false.
  if (!languageFolder) return;
  localState = std::make_unique<LocalState>();
  languages = std::make_unique<View::CLanguageManager>(View::SystemLanguageModules(), *localState);
  ASSERT_GE(languages->ScanFolder(languageFolder), 1);
  ASSERT_TRUE(Select("en"));
}

void UiEnvironment::TearDown() {
  // Both are released while GDI+ is still up, because GDI+ objects must be freed before
  // GdiplusShutdown.
  View::LoadSkinImage(0, true);
  View::GetUiFont(0, false, true);
  if (languages) languages->ReleaseAll();
  languages.reset();
  Gdiplus::GdiplusShutdown(token);
}

bool UiEnvironment::Select(const std::string& code) {
  // Only a result equal to the requested code counts; an empty or different answer is false.
  return languages && languages->SelectByCode(code) == std::optional<std::string>(code);
}

UiEnvironment& AddUiEnvironment(const char* languageFolder) {
  // GoogleTest owns the environment and returns the same pointer it was given.
  return *static_cast<UiEnvironment*>(::testing::AddGlobalTestEnvironment(new UiEnvironment(languageFolder)));
}

void Pump(bool throughViews) {
  MSG msg;
  // Each round drains the queue until it is empty, and the outer loop repeats that drain four
  // times.
  for (int round = 0; round < 4; ++round) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A message the views consume is neither translated nor dispatched.
      if (throughViews && View::TranslateViewMessage(msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

std::string TextOf(HWND window) {
  // Adds one slot for the terminator; max(0, …) keeps the size from going negative. The resize
  // keeps only the characters actually copied.
  std::wstring text(static_cast<std::size_t>(std::max(0, ::GetWindowTextLengthW(window))) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return ToUtf8(text);
}

std::vector<HWND> VisibleChildren(HWND parent) {
  std::vector<HWND> found;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::IsWindowVisible(child)) found.push_back(child);
  }
  // Sorts by the left edge on screen; std::sort is not stable, so tiles with equal left edges have
  // no fixed order.
  std::sort(found.begin(), found.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    ::GetWindowRect(a, &ra);
    ::GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  return found;
}

std::string TileTexts(HWND row) {
  std::string texts;
  for (HWND tile : VisibleChildren(row)) texts += TextOf(tile) + "|";
  return texts;
}

RECT RectIn(HWND window, HWND parent) {
  RECT r{};
  ::GetWindowRect(window, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

Printed::Printed(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  HDC screen = ::GetDC(nullptr);
  dc = ::CreateCompatibleDC(screen);
  // At least 1 x 1, so a window with an empty client area still gets a valid bitmap.
  bitmap = ::CreateCompatibleBitmap(screen, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
  ::ReleaseDC(nullptr, screen);
  // The bitmap previously selected into the DC is kept so the destructor can select it back before
  // deleting ours.
  old = ::SelectObject(dc, bitmap);
  ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
}

Printed::~Printed() {
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
}

// Each call makes a fresh Printed, so the window is painted again for every pixel read.
COLORREF PrintedPixel(HWND window, int x, int y) { return Printed(window).At(x, y); }

}  // namespace VuzErurid::WinTest
