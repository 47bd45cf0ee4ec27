/*
 * Owns the tutorial and promotion popups and acts as their button handler. Create makes each popup
 * once and sets itself as its handler, and the Show methods create the popups on demand, show them
 * and bring them topmost and to the foreground. Each button callback hides its popup before
 * passing the event on to the controller-event interface. The destructor unhooks the handlers
 * before destroying the popups.
 */
#include "windows/tutorial_promotion_popups_win.h"

#include "controller/interfaces.h"

namespace VuzErurid::App {

namespace {

void BringForward(HWND window) {
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(window);
}

}  // namespace

CInfoPopups::CInfoPopups(Controller::IZunRemoeCtrlerEvent& events) : events(events) {}

CInfoPopups::~CInfoPopups() {
  tutorial.SetHandler(nullptr);
  promotion.SetHandler(nullptr);
  tutorial.Destroy();
  promotion.Destroy();
}

bool CInfoPopups::Create() {
  // The handler is set only after a successful Create. An existing popup is left alone, so
  // repeated calls do nothing more.
  if (!tutorial.Exists() && tutorial.Create()) tutorial.SetHandler(this);
  if (!promotion.Exists() && promotion.Create()) promotion.SetHandler(this);
  return tutorial.Exists() && promotion.Exists();
}

void CInfoPopups::ShowTutorialWnd() {
  // Goes on when only the promotion failed, as long as the tutorial exists.
  if (!Create() && !tutorial.Exists()) return;
  if (!::IsWindowVisible(tutorial.Handle())) tutorial.Show();
  BringForward(tutorial.Handle());
}

void CInfoPopups::ShowMobilePromotionWnd() {
  if (!Create() && !promotion.Exists()) return;
  if (!::IsWindowVisible(promotion.Handle())) promotion.Show();
  BringForward(promotion.Handle());
}

void CInfoPopups::MoveTo(int x, int y) {
  for (HWND window : {tutorial.Handle(), promotion.Handle()}) {
    // A popup with no window is skipped.
    if (window) ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

std::optional<POINT> CInfoPopups::PromotionCorner() const {
  RECT r{};
  // nullopt when the promotion has no window or its rectangle cannot be read.
  if (!promotion.Exists() || !::GetWindowRect(promotion.Handle(), &r)) return std::nullopt;
  return POINT{r.left, r.top};
}

void CInfoPopups::ReloadTexts() {
  tutorial.ReloadText();
  promotion.ReloadText();
}

void CInfoPopups::OnTutorialCloseClick(CTutorialWnd* window) {
  // The popup is hidden before the event is raised.
  window->Hide();
  events.OnTutorialClose();
}

void CInfoPopups::OnTutorialStartClick(CTutorialWnd* window) {
  window->Hide();
  events.OnTutorialStart();
}

void CInfoPopups::OnPromotionClose(CMobilePromotionWnd* window) {
  window->Hide();
  events.OnPromotionClosed();
}

}  // namespace VuzErurid::App
