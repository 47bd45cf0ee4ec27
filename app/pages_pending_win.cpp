// TEMPORARY: empty pages until each page's own file lands; each page's engineer removes its factory from
// here. This file goes away once it is empty.
#include "app/pages_win.h"

namespace VuzErurid::App {
namespace {

class PendingPage final : public View::IVuzEruridWnd {
 public:
  ~PendingPage() override { Destroy(); }
  void OnCreateContents() override {}
  void OnDestroyContents() override {}
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override {}
};

std::unique_ptr<View::IVuzEruridWnd> MakePending(HWND host, const char* name) {
  auto page = std::make_unique<PendingPage>();
  if (!page->CreateChild(host, name, false)) return nullptr;
  return page;
}

}  // namespace

std::unique_ptr<View::IVuzEruridWnd> CreatePairingPage(HWND host, const PageContext&) {
  return MakePending(host, kPairingPageName);
}
std::unique_ptr<View::IVuzEruridWnd> CreateHelpPage(HWND host, const PageContext&) {
  return MakePending(host, kHelpPageName);
}
std::unique_ptr<View::IVuzEruridWnd> CreateAboutPage(HWND host, const PageContext&) {
  return MakePending(host, kAboutPageName);
}
void ShowStatusWindow(HWND, Controller::CVuzEruridController&) {}

}  // namespace VuzErurid::App
