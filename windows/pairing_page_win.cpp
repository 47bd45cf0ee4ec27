// The pairing page: which state shows, the key asked for and given back, the notice kept up to date.
#include "windows/pairing_page_win.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <thread>

#include "windows/pairing_parts_win.h"
#include "windows/pairing_rules.h"
#include "controller/controller.h"
#include "ui/language_manager.h"
#include "ui/paint_win.h"

namespace VuzErurid::App {
namespace {

using namespace View;
using PairingParts::IsShown;

// Shown as the phone's name when the session reports an empty one.
constexpr const char* kUnknownNameDevice = "Unknown Name Device";
// Message shown when a key could not be requested or the request failed.
constexpr const wchar_t* kKeyFailed = L"\uD0A4 \uBC1C\uAE09 \uC2E4\uD328";  // "키 발급 실패"

}  // namespace

// ---- the page ----

CPairingWnd::~CPairingWnd() {
  // Unregistering first means the controller stops notifying before the window goes.
  Unregister();
  Destroy();
}

bool CPairingWnd::Create(HWND host) { return CreateChild(host, kPairingPageName, false); }

// `target` is cleared first, so a notification arriving after this posts nothing. The notification
// methods only read `target` and post to it.
void CPairingWnd::Unregister() {
  target = nullptr;
  if (registered && controller) controller->UnregisterNotifyWindow(this);
  registered = false;
}

// Does nothing once `target` is cleared.
void CPairingWnd::Post(unsigned message) {
  if (HWND window = target.load()) ::PostMessageW(window, message, 0, 0);
}

// Notifications are turned into posted messages, which OnMessage handles on the window's thread.
void CPairingWnd::OnRelayStateChanged(bool online) {
  if (HWND window = target.load()) ::PostMessageW(window, UM_PAIRING_RELAY, online ? 1 : 0, 0);
}

void CPairingWnd::OnPairingGuardChanged() {
  if (HWND window = target.load()) ::PostMessageW(window, UM_PAIRING_GUARD, 0, 0);
}

// Reads the guard status, writes the pause end in local time, builds the notice lines in the
// current language, shows or hides the notice and re-arms the timer while pairing is paused.
void CPairingWnd::RefreshNotice() {
  using Controller::PairingGuard;
  StopTimer(kNoticeTimer);
  if (!controller || !hwnd) return;
  const PairingGuard::Status status = controller->GetPairingGuardStatus();
  // Whole seconds since the guard clock's epoch, as LocalCivilTime takes them.
  const auto seconds = [](PairingGuard::Clock::time_point t) {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
  };
  const PairingGuard::Clock::time_point now = PairingGuard::Clock::now();
  const std::string until =
      status.paused ? FormatPauseEnd(LocalCivilTime(seconds(now)), LocalCivilTime(seconds(status.pausedUntil))) : "";
  const GuardView view{status.paused, status.reason == PairingGuard::Reason::WrongCodes, status.failedPairings};
  const PairingNotice notice = MakePairingNotice(view, until, [](int id) { return LoadLangString(id); });
  noticeWanted = notice.Shown();
  noticeWnd.SetLines(notice.paused, notice.failed);
  // The notice is never shown over the key state.
  const bool show = noticeWanted && current != State::Key;
  if (show && !IsShown(noticeWnd.Handle())) {
    ::SetWindowPos(noticeWnd.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    noticeWnd.Show();
  } else if (!show && IsShown(noticeWnd.Handle())) {
    noticeWnd.Hide();
  }
  ::InvalidateRect(noticeWnd.Handle(), nullptr, FALSE);
  if (status.paused) {
    // Looked at again when the pause ends (and at least every minute, should the clock be changed).
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(status.pausedUntil - now).count();
    // Example: a pause ending in 3 s gives 3500 ms, one ending in 10 minutes gives 60000, and one
    // already past gives 500.
    StartTimer(kNoticeTimer, static_cast<UINT>(std::clamp<long long>(left + 500, 500, 60000)));
  }
}

void CPairingWnd::OnCreateContents() {
  // The four state windows and the notice are all children of the page; ShowState picks which one
  // shows.
  introWnd.Create(hwnd, kPairingIntroName);
  keyWnd.Create(hwnd);
  connectedWnd.Create(hwnd, kPairingConnectedName);
  pendingWnd.Create(hwnd, kPairingRelayPendingName);
  noticeWnd.Create(hwnd);
  if (controller) {
    RefreshComputerName();
    // Listen first, then look: a change in between arrives as a notification.
    target = hwnd;
    controller->RegisterNotifyWindow(this);
    registered = true;
    // Any nonzero relay state counts as online.
    relayOnline = controller->RelayState() != 0;
    // A session that is already open shows the connected state right away.
    if (controller->IsSessionOpen()) {
      OnConnected();
      RefreshNotice();
      return;
    }
  }
  ShowIdle();
  RefreshNotice();
}

// Polls every 500 ms while the controller has no PC name yet. The state windows are told only when
// the name changes.
void CPairingWnd::RefreshComputerName() {
  if (!controller || !hwnd) return;
  const std::string name = controller->PcName();
  if (!name.empty() && name != computerName) SetComputerName(name);
  if (name.empty()) {
    StartTimer(kNameTimer, 500);
  } else {
    StopTimer(kNameTimer);
  }
}

void CPairingWnd::OnDestroyContents() {
  // Timers and registration end before the children are destroyed.
  StopTimer(kNameTimer);
  StopTimer(kNoticeTimer);
  Unregister();
  noticeWnd.Destroy();
  introWnd.Destroy();
  keyWnd.Destroy();
  connectedWnd.Destroy();
  pendingWnd.Destroy();
}

void CPairingWnd::ReloadText() {
  introWnd.ReloadText();
  keyWnd.ReloadText();
  connectedWnd.ReloadText();
  pendingWnd.ReloadText();
  noticeWnd.ReloadText();
  // Rebuilds the notice lines in the new language.
  RefreshNotice();
}

// Each state window is resized to cover the page before it rescales.
void CPairingWnd::ReloadScale() {
  for (IVuzEruridWnd* state : std::initializer_list<IVuzEruridWnd*>{&introWnd, &keyWnd, &connectedWnd, &pendingWnd}) {
    if (HWND window = state->Handle()) {
      // each state covers the page
      RECT area{};
      ::GetClientRect(hwnd, &area);
      ::SetWindowPos(window, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    state->ReloadScale();
  }
  noticeWnd.ReloadScale();  // its width follows the page, its height the texts
}

bool CPairingWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  return true;
}

void CPairingWnd::SetComputerName(const std::string& name) {
  computerName = name;
  introWnd.SetComputerName(name);
  connectedWnd.SetComputerName(name);
  pendingWnd.SetComputerName(name);
}

// An offline relay shows the pending state instead of the intro.
void CPairingWnd::ShowIdle() { ShowState(relayOnline ? State::Intro : State::RelayPending); }

// Hides the other states first, then shows the chosen one if it exists and is hidden.
void CPairingWnd::ShowState(State state) {
  current = state;
  struct Entry {
    State state;
    IVuzEruridWnd* window;
  };
  const Entry entries[] = {{State::Intro, &introWnd},
                           {State::Key, &keyWnd},
                           {State::Connected, &connectedWnd},
                           {State::RelayPending, &pendingWnd}};
  for (const Entry& entry : entries) {
    if (entry.state != state && IsShown(entry.window->Handle())) {
      entry.window->Hide();
    }
  }
  for (const Entry& entry : entries) {
    if (entry.state == state && entry.window->Handle() && !IsShown(entry.window->Handle())) {
      entry.window->Show();
    }
  }
  // The notice stays over every state but the key's.
  const bool notice = noticeWanted && state != State::Key;
  if (notice && !IsShown(noticeWnd.Handle())) {
    ::SetWindowPos(noticeWnd.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    noticeWnd.Show();
  } else if (!notice && IsShown(noticeWnd.Handle())) {
    noticeWnd.Hide();
  }
}

// Setting `connected` makes a key answer that arrives later be given back instead of shown.
void CPairingWnd::OnConnected() {
  const std::string name = controller ? controller->SessionPhoneName() : std::string();
  phoneName = name.empty() ? std::string(kUnknownNameDevice) : name;
  connected = true;
  connectedWnd.SetPhoneName(phoneName);
  ShowState(State::Connected);
}

namespace {

// Runs `work` on a thread of its own; false when no thread could be started.
bool RunDetached(std::function<void()> work) {
  try {
    std::thread([work = std::move(work)] {
      try {
        work();
      } catch (...) {}
    }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void CPairingWnd::RequestKey() {
  // While a request is pending, further clicks are ignored.
  if (keyRequest) return;  // one request at a time
  const Controller::CVuzEruridController::PincodeCalls calls =
      controller ? controller->GetPincodeCalls() : Controller::CVuzEruridController::PincodeCalls{};
  // The answer is shared between the page and the thread, so whichever ends last frees it.
  auto answer = std::make_shared<KeyAnswer>();
  HWND window = hwnd;
  // The thread holds nothing of this page or the controller: either may be gone when it ends.
  const bool started = calls.get && RunDetached([answer, get = calls.get, window] {
                         std::string pincode;
                         int life = 0;
                         const bool ok = get(pincode, life);
                         {
                           const std::lock_guard<std::mutex> guard(answer->lock);
                           answer->done = true;
                           answer->ok = ok;
                           answer->pincode = pincode;
                           answer->lifeSeconds = life;
                         }
                         ::PostMessageW(window, UM_PAIRING_KEY, 0, 0);
                       });
  if (!started) {
    ::MessageBoxW(hwnd, kKeyFailed, L"", MB_OK);
    return;
  }
  keyRequest = std::move(answer);
}

// Ignores a message when no request is pending or the answer is not yet done.
void CPairingWnd::OnKeyAnswer() {
  if (!keyRequest) return;
  bool ok = false;
  std::string pincode;
  int life = 0;
  {
    const std::lock_guard<std::mutex> guard(keyRequest->lock);
    if (!keyRequest->done) return;
    ok = keyRequest->ok;
    pincode = keyRequest->pincode;
    life = keyRequest->lifeSeconds;
  }
  // Cleared here, so a new request is allowed again even after a failure.
  keyRequest.reset();
  if (!ok) {
    ::MessageBoxW(hwnd, kKeyFailed, L"", MB_OK);
    return;
  }
  if (connected) {
    // A phone came meanwhile: the key is not shown, and given back.
    if (controller) {
      // The key is given back on its own thread, so the UI does not wait.
      if (auto remove = controller->GetPincodeCalls().remove) RunDetached([remove, pincode] { remove(pincode); });
    }
    return;
  }
  ShowState(State::Key);
  keyWnd.SetKey(pincode, life);
}

void CPairingWnd::CancelKey() {
  // Gives back the shown key, if there is one, then resets the key state and returns to the idle
  // state.
  const std::string key = keyWnd.State().Key();
  if (!key.empty() && controller) {
    if (auto remove = controller->GetPincodeCalls().remove) RunDetached([remove, key] { remove(key); });
  }
  keyWnd.Reset();
  ShowIdle();
}

LRESULT CPairingWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Both return the page to idle and forget the phone.
    case Controller::UM_REMOTE_LOGIN_BEGIN:
    case Controller::UM_REMOTE_DISCONNECTED:
      connected = false;
      phoneName.clear();
      ShowIdle();
      return 0;
    case Controller::UM_REMOTE_CONNECTED:
      // A session that ended before this came is followed by its disconnection.
      OnConnected();
      return 0;
    case WM_TIMER:
      if (wParam == kNameTimer) {
        RefreshComputerName();
        return 0;
      }
      if (wParam == kNoticeTimer) {
        RefreshNotice();
        return 0;
      }
      break;
    case UM_PAIRING_GUARD: RefreshNotice(); return 0;
    case UM_PAIRING_KEY: OnKeyAnswer(); return 0;
    case UM_PAIRING_RELAY:
      RefreshComputerName();
      relayOnline = wParam != 0;
      // When not connected, only a change between offline and online switches between the pending
      // and intro states.
      if (connected) return 0;  // a phone on the local network keeps its state
      if (!relayOnline) {
        if (current != State::RelayPending) ShowState(State::RelayPending);
      } else if (current == State::RelayPending) {
        ShowState(State::Intro);
      }
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
          case kRequestKeyId:
          // Request and Retry both ask for a new key.
          case kRetryId: RequestKey(); return 0;
          case kCancelKeyId: CancelKey(); return 0;
          case kDisconnectId:
            if (controller) controller->SendDisconnect();
            return 0;
          case kResumePairingId:
            if (controller) controller->ResumePairing();  // the notice follows by UM_PAIRING_GUARD
            return 0;
          default: break;
        }
      }
      break;
    default: break;
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

// Returns null when the page window could not be created.
std::unique_ptr<View::IVuzEruridWnd> CreatePairingPage(HWND host, const PageContext& context) {
  auto page = std::make_unique<CPairingWnd>(context.controller);
  if (!page->Create(host)) return nullptr;
  return page;
}

}  // namespace VuzErurid::App
