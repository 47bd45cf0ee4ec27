#pragma once
// CPairingWnd: the pairing page, the main window's first tab. It shows one of four states over its whole
// client area: the intro (how to connect, with a button that asks the pairing service for a key), the
// pairing key with its count-down, the connected phone with a disconnect button, or the note that the
// pairing service is not reachable yet. It follows the controller's session notifications and its relay
// client's registration. User-interface thread only, except where a member says otherwise.
//
// What a test reads: each state is a child named as below, visible while it shows; the key's digits are
// the window texts of its tiles (CKeyWnd), the count-down, the phone's name and the computer's name are
// the window texts of labels with the ids below.
//
// Over the top of the page, a notice (kPairingNoticeName) tells when pairing is paused (until when, and
// why) with a button that resumes it, and how many pairings failed since the last success; its lines are
// the texts of two labels (kPausedLabelId, kFailedLabelId). It shows whenever there is something to tell,
// except while a pairing key is shown.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "windows/pages_win.h"
#include "windows/promotion_bar_win.h"
#include "controller/interfaces.h"
#include "ui/key_wnd_win.h"
#include "ui/pairing_key.h"
#include "ui/palette.h"
#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

inline constexpr const char* kPairingIntroName = "VuzEruridPairingIntroWnd";
inline constexpr const char* kPairingKeyName = "VuzEruridPairingKeyWnd";
inline constexpr const char* kPairingConnectedName = "VuzEruridPairingConnectedWnd";
inline constexpr const char* kPairingRelayPendingName = "VuzEruridPairingRelayPendingWnd";
inline constexpr const char* kPairingNoticeName = "VuzEruridPairingNoticeWnd";

// The relay client registered (wParam 1) or lost its registration (0): what the page posts itself when the
// controller tells it.
inline constexpr UINT UM_PAIRING_RELAY = WM_APP + 0x31;
// The pairing key asked for off the user-interface thread has come (or not).
inline constexpr UINT UM_PAIRING_KEY = WM_APP + 0x32;
// The pairing guard's status changed: what the page posts itself when the controller tells it.
inline constexpr UINT UM_PAIRING_GUARD = WM_APP + 0x33;

inline constexpr int kRequestKeyId = 1025;
inline constexpr int kRetryId = 4101;
inline constexpr int kCancelKeyId = 4102;
inline constexpr int kResumePairingId = 4103;
inline constexpr int kDisconnectId = 39219;
// The labels.
inline constexpr int kCountdownLabelId = 4110;
inline constexpr int kPhoneNameLabelId = 4111;
inline constexpr int kComputerNameLabelId = 4112;
inline constexpr int kPausedLabelId = 4113;
inline constexpr int kFailedLabelId = 4114;

// The notice over the top of the page: pairing paused (until when, why) with the resume button, and the
// pairings that failed since the last success.
class CPairingNoticeWnd final : public View::IVuzEruridWnd {
 public:
  static constexpr int kMinHeight = 56;
  static constexpr int kMaxHeight = 66;  // it never reaches the computer's name below it

  ~CPairingNoticeWnd() override;
  bool Create(HWND parent);
  // The lines to show (either may be empty); the resume button shows with the paused line.
  void SetLines(const std::string& paused, const std::string& failed);

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();

  std::string paused;
  std::string failed;
  View::CTextLabel pausedLabel;
  View::CTextLabel failedLabel;
  View::CxSkinButton resume;
};

// The intro, connected and relay-pending states: the computer's name over a state picture, a text below.
class CPairingPictureWnd : public View::IVuzEruridWnd {
 public:
  static constexpr int kPictureTop = 95;

  explicit CPairingPictureWnd(int pictureId) : pictureId(pictureId) {}
  bool Create(HWND parent, const char* name);
  void SetComputerName(const std::string& name);
  const std::string& ComputerName() const { return computerName; }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Builds the state's own contents below the picture (from `top` to `bottom`), `left` and `width`
  // being the picture's.
  virtual void MakeContents(int left, int width, int top, int bottom) = 0;
  virtual void FreeContents() = 0;
  virtual void DrawContents(HDC back) = 0;
  // A primary text button of at least minWidth (text width + 2 x 5), 40 high, centred on `centre`.
  static void MakePrimaryButton(View::CxSkinButton& button, HWND parent, int id, const std::string& windowText,
                                const std::string& label, int minWidth, int centre, int top);

  const int pictureId;
  std::string computerName;
  View::CTextLabel nameLabel;
};

class CPairingIntroWnd final : public CPairingPictureWnd {
 public:
  CPairingIntroWnd() : CPairingPictureWnd(206) {}
  ~CPairingIntroWnd() override;
  void ReloadText() override;
  void ReloadScale() override;

 protected:
  void MakeContents(int left, int width, int top, int bottom) override;
  void FreeContents() override;
  void DrawContents(HDC back) override;

 private:
  std::string body;
  RECT bodyRect{};
  View::CxSkinButton request;
  CMobilePromotionBarWnd promotion;
};

class CPairingRelayConnectPendingWnd final : public CPairingPictureWnd {
 public:
  CPairingRelayConnectPendingWnd() : CPairingPictureWnd(206) {}
  ~CPairingRelayConnectPendingWnd() override;

 protected:
  void MakeContents(int left, int width, int top, int bottom) override;
  void FreeContents() override {}
  void DrawContents(HDC back) override;

 private:
  std::string body;
  RECT bodyRect{};
};

class CPairingConnectedWnd final : public CPairingPictureWnd {
 public:
  CPairingConnectedWnd() : CPairingPictureWnd(207) {}
  ~CPairingConnectedWnd() override;
  // The phone's name, "[Unknown Device]" when empty.
  void SetPhoneName(const std::string& name);
  const std::string& PhoneName() const { return phoneName; }

 protected:
  void MakeContents(int left, int width, int top, int bottom) override;
  void FreeContents() override;
  void DrawContents(HDC back) override;

 private:
  std::string phoneName;
  std::string body;
  RECT bodyRect{};
  View::CTextLabel phoneLabel;
  View::CxSkinButton disconnect;
};

class CPairingKeyWnd final : public View::IVuzEruridWnd {
 public:
  static constexpr UINT_PTR kTickTimer = 5;

  ~CPairingKeyWnd() override;
  bool Create(HWND parent);

  // "****", Retry hidden, Cancel shown, "00:00", not expired, no ticks.
  void Reset();
  // Shows the key and counts its seconds down; a key of no time is expired at once.
  void SetKey(const std::string& text, int seconds);
  // "----", Retry shown, Cancel hidden, "00:00", expired, no ticks.
  void Expire();
  const View::PairingKeyState& State() const { return state; }
  // Milliseconds between ticks; 0: no timer (a test sends the WM_TIMER messages itself).
  void SetTickPeriod(UINT milliseconds) { tickPeriod = milliseconds; }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override;
  void ReloadText() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Apply();
  void FreeBitmaps();
  void Tick();

  View::PairingKeyState state;
  UINT tickPeriod = 1000;
  View::CKeyWnd keys;
  View::CxSkinButton retry;
  View::CxSkinButton cancel;
  View::CTextLabel countdown;
  View::ScopedBitmap title;
  View::ScopedBitmap hint;
  View::ScopedBitmap expiredNotice;
  POINT titleAt{};
  POINT hintAt{};
  POINT expiredAt{};
  RECT clockRect{};
};

class CPairingWnd final : public View::IVuzEruridWnd, private Controller::INotifyWindow {
 public:
  enum class State { Intro, Key, Connected, RelayPending };

  explicit CPairingWnd(Controller::CVuzEruridController* controller) : controller(controller) {}
  ~CPairingWnd() override;
  bool Create(HWND host);

  // The computer's name on the intro, connected and relay-pending states.
  void SetComputerName(const std::string& name);
  State Current() const { return current; }
  CPairingKeyWnd& KeyWnd() { return keyWnd; }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override { RefreshComputerName(); }
  void OnDeactivate() override {}
  void ReloadText() override;
  void ReloadScale() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  static constexpr UINT_PTR kNameTimer = 7;
  static constexpr UINT_PTR kNoticeTimer = 8;

  // INotifyWindow (any thread)
  void Post(unsigned message) override;
  void OnRelayStateChanged(bool online) override;
  void OnPairingGuardChanged() override;

  void Unregister();
  // Takes the computer's name from the controller when it changed; until the controller has one (it
  // learns it when it starts), a timer asks again.
  void RefreshComputerName();
  void ShowState(State state);
  // The intro while the relay client is registered, else the relay-pending note.
  void ShowIdle();
  void OnConnected();
  // Asks the pincode service for a key on a thread of its own (the web service may take seconds); the
  // answer shows the key in place of whichever state asked, or says that none came.
  void RequestKey();
  void OnKeyAnswer();
  // Gives the key back (off this thread) and shows the idle state.
  void CancelKey();
  // Reads the pairing guard and shows (or hides) the notice; a timer looks again when a pause ends.
  void RefreshNotice();

  struct KeyAnswer {
    std::mutex lock;
    bool done = false;
    bool ok = false;
    std::string pincode;
    int lifeSeconds = 0;
  };
  std::shared_ptr<KeyAnswer> keyRequest;  // the request under way; null when none

  Controller::CVuzEruridController* controller;
  std::atomic<HWND> target{nullptr};  // where the controller's threads post; null once going away
  bool registered = false;
  bool connected = false;
  bool relayOnline = false;
  std::string phoneName;
  std::string computerName;
  State current = State::RelayPending;
  CPairingIntroWnd introWnd;
  CPairingKeyWnd keyWnd;
  CPairingConnectedWnd connectedWnd;
  CPairingRelayConnectPendingWnd pendingWnd;
  CPairingNoticeWnd noticeWnd;
  bool noticeWanted = false;  // there is something to tell
};

}  // namespace VuzErurid::App
