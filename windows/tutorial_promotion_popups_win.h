#pragma once
// The tutorial and the phone-app promotion as the program owns them: made once when the controller
// starts (or earlier, when something needs them first), then only shown and hidden. Their buttons come
// back here; the main window's events hear of them afterwards. User-interface thread only.
#include <windows.h>

#include <optional>

#include "windows/promotion_win.h"
#include "windows/tutorial_win.h"

namespace VuzErurid::Controller {
class IZunRemoeCtrlerEvent;
}

namespace VuzErurid::App {

class CInfoPopups final : private ITutorialWndHandler, private IMobilePromotionWndHandler {
 public:
  explicit CInfoPopups(Controller::IZunRemoeCtrlerEvent& events);
  ~CInfoPopups();
  CInfoPopups(const CInfoPopups&) = delete;
  CInfoPopups& operator=(const CInfoPopups&) = delete;

  // Makes both popups, hidden, unless they exist; true when both exist.
  bool Create();
  // The tutorial from its first page, unless it is up already.
  void ShowTutorialWnd();
  // The promotion, in front.
  void ShowMobilePromotionWnd();
  // Both popups' top-left corner.
  void MoveTo(int x, int y);
  // The promotion's top-left corner while it exists.
  std::optional<POINT> PromotionCorner() const;
  // The language changed.
  void ReloadTexts();

  CTutorialWnd& Tutorial() { return tutorial; }
  CMobilePromotionWnd& Promotion() { return promotion; }

 private:
  void OnTutorialCloseClick(CTutorialWnd* window) override;
  void OnTutorialStartClick(CTutorialWnd* window) override;
  void OnPromotionClose(CMobilePromotionWnd* window) override;

  Controller::IZunRemoeCtrlerEvent& events;
  CTutorialWnd tutorial;
  CMobilePromotionWnd promotion;
};

}  // namespace VuzErurid::App
