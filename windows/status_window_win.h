#pragma once
// CSWnd: the status (S) window, a diagnostics view of the connection opened by the main window's hidden
// key chord: this PC's identifier, the protocol versions, the relay server, the phone and the network
// delay, read afresh at every paint and by its Reload button. Its window text is what it shows (for
// screen readers and tests); its class is "DuvOdedov2Status". User-interface thread only.
#include <windows.h>

#include <string>
#include <vector>

#include "controller/controller.h"
#include "ui/caption_bar_win.h"
#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

class CSWnd;

class ISWndHandler {
 public:
  virtual void GetStatusInfo(Controller::StatusInfo& info, CSWnd* window) = 0;

 protected:
  ~ISWndHandler() = default;
};

// The text blocks the window shows for a state, top to bottom (the first is drawn in blue).
std::vector<std::string> StatusLines(const Controller::StatusInfo& info);

class CSWnd final : public View::IVuzEruridWnd {
 public:
  static constexpr const wchar_t* kClass = L"DuvOdedov2Status";
  static constexpr const char* kWindowName = "VuzErurid S Wnd";
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 300;
  static constexpr int kReloadId = 24838;

  explicit CSWnd(ISWndHandler* handler) : handler(handler) {}
  ~CSWnd() override;

  // A hidden popup owned by `owner` (may be null), centred on the work area.
  bool Create(HWND owner);
  // The state as last read.
  const Controller::StatusInfo& Info() const { return info; }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void ReloadText() override {}
  void ReloadScale() override;
  bool DrawWnd(HDC back, const RECT& client) override;
  // Enter is Reload, Escape closes as the close button does.
  int DefaultButtonId() const override { return kReloadId; }
  bool OnEscape() override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Refresh();
  void BuildReload();

  ISWndHandler* handler;
  Controller::StatusInfo info;
  View::CCaptionBarWnd caption{View::CCaptionBarWnd::kCloseButton};
  View::CxSkinButton reload;
};

}  // namespace VuzErurid::App
