#pragma once
// CStatusBarWnd: the strip at the bottom of the main window that tells whether a phone is connected
// and which: the state icon, "Phone :" and the phone's name (or the not-connected text). It follows the
// session through what its source tells it (IStatusStrip) and keeps what it shows as its window text.
// User-interface thread only, except IStatusStrip::OnPhoneConnected, which may come from any thread.
#include <windows.h>

#include <atomic>
#include <string>

#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

// The strip as its source sees it: a phone logged in (true) or left (false). Called from any thread;
// the strip posts the change to its own window (UM_STRIP_PHONE_CONNECTED or UM_STRIP_PHONE_DISCONNECTED,
// both parameters 0), and nothing reaches it once its window is gone.
class IStatusStrip {
 public:
  virtual void OnPhoneConnected(bool connected) = 0;

 protected:
  ~IStatusStrip() = default;
};

// The strip's own messages for those changes (the values of the session notifications they come from).
inline constexpr unsigned UM_STRIP_PHONE_CONNECTED = WM_USER + 153;
inline constexpr unsigned UM_STRIP_PHONE_DISCONNECTED = WM_USER + 160;

// What the strip asks of the session. Implemented over the controller by the main window.
class IStatusSource {
 public:
  virtual void RegisterStrip(IStatusStrip* strip) = 0;
  virtual void UnregisterStrip(IStatusStrip* strip) = 0;
  // Whether a phone is logged in, and the name it gave (empty when it gave none).
  virtual bool PhoneConnected() = 0;
  virtual std::string PhoneName() = 0;

 protected:
  ~IStatusSource() = default;
};

class CStatusBarWnd final : public IVuzEruridWnd, private IStatusStrip {
 public:
  static constexpr int kHeight = 40;
  static constexpr const char* kUnknownName = "Unknown Name Device";

  explicit CStatusBarWnd(IStatusSource* source) : source(source) {}
  ~CStatusBarWnd() override;
  // A visible child strip across the bottom of `parent`; registers for the session's notifications.
  bool Create(HWND parent);
  // Takes (0, parent client height - 40, parent client width, 40), 40 at 100 %.
  void Layout();
  bool Connected() const { return connected; }
  const std::string& PhoneName() const { return name; }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override;
  void ReloadScale() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnPhoneConnected(bool connected) override;
  void SetConnected(bool on);
  // "Phone : name" or "Phone : Not connected": what the strip shows, as its window text.
  void UpdateText();

  IStatusSource* source;
  std::atomic<HWND> target{nullptr};
  bool registered = false;
  bool connected = false;
  std::string name;
  std::string label;
  std::string notConnected;
};

}  // namespace VuzErurid::View
