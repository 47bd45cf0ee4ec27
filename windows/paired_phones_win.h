#pragma once
// CPairedPhonesWnd: the settings page's list of the phones that paired with this PC and log in without a
// code. It covers the page while it shows: a heading, a note, the list (the phone's name, whether it paired
// on the local network or through the relay, and when) and two buttons: Remove, which asks first and then
// takes the chosen phone off the list (the controller disconnects it when it holds the session), and Back.
// User-interface thread only.
//
// What a test reads: the window's name is kPairedPhonesName; the list is a list-view control (id kListId)
// with one row per phone and three columns; the note shown for an empty list and the buttons are windows
// whose texts are what they show.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

inline constexpr const char* kPairedPhonesName = "VuzEruridPairedPhonesWnd";

class CPairedPhonesWnd final : public View::IVuzEruridWnd {
 public:
  static constexpr int kListId = 1321;
  static constexpr int kRemoveId = 1322;
  static constexpr int kBackId = 1323;
  static constexpr int kEmptyId = 1324;

  // `onBack`: the Back button (the page hides the list again).
  CPairedPhonesWnd(Controller::CVuzEruridController* controller, std::function<void()> onBack);
  ~CPairedPhonesWnd() override;
  // A hidden child over the whole page.
  bool Create(HWND page);
  // Reads the list from the controller again, keeping the chosen phone chosen when it is still there.
  void Refresh();

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override { Refresh(); }
  void OnDeactivate() override {}
  void ReloadText() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  void MakeColumns();
  int Selected() const;
  void UpdateButtons();
  void RemoveSelected();

  Controller::CVuzEruridController* controller;
  std::function<void()> onBack;
  std::vector<Controller::PairedPhone> phones;
  HWND heading = nullptr;
  View::CTextLabel note;
  View::CTextLabel empty;
  HWND list = nullptr;
  View::CxSkinButton remove;
  View::CxSkinButton backButton;
  RECT listFrame{};
};

}  // namespace VuzErurid::App
