/*
 * Carries out the phone's power commands in two ways: a visible count-down and an unattended
 * timer. Both kinds of state are guarded by `lock`. Every entry point changes that state under the
 * lock and collects in an Outcome what must not run while it is held: waking the ticker, the
 * disconnect, and the power action itself. Finish then does that work after the lock is released.
 * While a session is open, the action is only recorded as pending, and OnSessionClosed carries it
 * out. The ticker thread calls Tick once a second, but only while tickerNeeded is set.
 */
#include "controller/power.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/file_io.h"
#include "controller/controller.h"
#include "controller/session_link.h"
#include "net/remote_packet.h"

namespace VuzErurid::Controller {
namespace {

// Gives 0 for any other command, and OnPowerCommand ignores such a packet.
int CountdownActionOf(const std::string& cmd) {
  if (cmd == "poweroff") return kPowerOff;
  if (cmd == "reboot") return kPowerRestart;
  if (cmd == "sleep") return kPowerSleep;
  return 0;
}

// Timer numbers differ from count-down numbers (a timed power-off is 2, a count-down power-off 1).
// CountdownActionOfTimer converts between them.
int TimerActionOf(const std::string& name) {
  if (name == "poweroff") return kTimerPowerOff;
  if (name == "sleep") return kTimerSleep;
  if (name == "reboot") return kTimerRestart;
  return kTimerNone;
}

// What the count-down window carries out for a timer action.
int CountdownActionOfTimer(int timerAction) {
  switch (timerAction) {
    case kTimerPowerOff: return kPowerOff;
    case kTimerSleep: return kPowerSleep;
    case kTimerRestart: return kPowerRestart;
    default: return 0;
  }
}

// The leading decimal integer of a text, read as 64 bits; false when there is none or it does not fit.
bool LeadingInt64(const std::string& text, std::int64_t& out) {
  // errno is cleared first, so ERANGE can only come from this strtoll call. "42abc" gives 42 and
  // "abc" gives false. Signs and leading white space pass, so the caller still checks the range.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE) return false;
  out = value;
  return true;
}

// Each action opens the file in append mode, writes one line and closes it again. An action number
// without a name is written as "unknown".
class RecordingPowerActions final : public IPowerActions {
 public:
  explicit RecordingPowerActions(std::string path) : path(std::move(path)) {}
  void Carry(int action) override {
    const char* name = CountdownActionName(action);
    std::FILE* file = OpenFile(path, "ab");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", *name != '\0' ? name : "unknown");
    std::fclose(file);
  }

 private:
  const std::string path;
};

}  // namespace

std::unique_ptr<IPowerActions> CreateRecordingPowerActions(std::string logPath) {
  return std::make_unique<RecordingPowerActions>(std::move(logPath));
}

const char* CountdownActionName(int action) {
  switch (action) {
    case kPowerOff: return "poweroff";
    case kPowerRestart: return "reboot";
    case kPowerSleep: return "sleep";
    default: return "";
  }
}

const char* TimerActionName(int action) {
  switch (action) {
    case kTimerNone: return "none";
    case kTimerPowerOff: return "poweroff";
    case kTimerSleep: return "sleep";
    case kTimerRestart: return "reboot";
    default: return "unknown";
  }
}

std::int64_t PowerControl::SystemSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

PowerControl::PowerControl(ISessionLink& sessionLink, IPowerActions* powerActions, IPowerOptionWindow* optionWindow,
                           Clock now)
    : link(sessionLink), actions(powerActions), window(optionWindow), clock(std::move(now)) {}

PowerControl::~PowerControl() { StopTicker(); }

// Does nothing while the thread is joinable. Resetting tickerStop lets a stopped ticker be started
// again.
void PowerControl::StartTicker() {
  const std::lock_guard<std::mutex> guard(tickerLock);
  if (ticker.joinable()) return;
  tickerStop = false;
  ticker = std::thread([this] { TickerLoop(); });
}

void PowerControl::StopTicker() {
  // The thread is taken out under tickerLock but joined outside it, because the loop needs
  // tickerLock to see the stop. A second call finds no thread and only sets the flag.
  std::thread old;
  {
    const std::lock_guard<std::mutex> guard(tickerLock);
    tickerStop = true;
    old.swap(ticker);
  }
  tickerWake.notify_all();
  if (old.joinable()) old.join();
}

// A restart bumps the counter, so the loop begins a fresh one-second period. Either way, the
// wake-up makes the loop check tickerNeeded again.
void PowerControl::UpdateTicker(bool restart) {
  {
    const std::lock_guard<std::mutex> guard(tickerLock);
    if (restart) ++tickerRestart;
  }
  tickerWake.notify_all();
}

// tickerLock is dropped around Tick because Tick's Finish calls UpdateTicker, which takes
// tickerLock again.
void PowerControl::TickerLoop() {
  using std::chrono::steady_clock;
  std::unique_lock<std::mutex> guard(tickerLock);
  std::uint64_t seen = tickerRestart;
  steady_clock::time_point next = steady_clock::now() + std::chrono::seconds(1);
  while (!tickerStop) {
    if (!tickerNeeded.load()) {
      // Nothing to count: sleep until a timer or the count-down starts.
      tickerWake.wait(guard, [&] { return tickerStop || tickerNeeded.load(); });
      seen = tickerRestart;
      next = steady_clock::now() + std::chrono::seconds(1);
      continue;
    }
    // A true result means stop, a restart, or nothing left to count. In that case the loop checks
    // its state again without ticking. False means the second has passed.
    if (tickerWake.wait_until(guard, next,
                              [&] { return tickerStop || tickerRestart != seen || !tickerNeeded.load(); })) {
      // Example: with the next tick due at T+1, a restart at T+0.7 moves it to T+1.7, so the
      // count-down's first second is a full second.
      if (tickerRestart != seen) {
        seen = tickerRestart;
        next = steady_clock::now() + std::chrono::seconds(1);
      }
      continue;
    }
    guard.unlock();
    try {
      Tick();
    } catch (...) {
      // a failed round does not end the ticker
    }
    guard.lock();
    // Adding one second keeps a steady pace. If Tick overran and `next` is already past, counting
    // restarts from now instead of firing ticks back to back.
    next += std::chrono::seconds(1);
    const auto now = steady_clock::now();
    if (next <= now) next = now + std::chrono::seconds(1);
  }
}

// A negative count, which is the default, leaves out "count".
void PowerControl::SendCountdown(int action, const char* state, int count) {
  RemotePacket message;
  message.SetCmd(CountdownActionName(action));
  message.SetValue("targetapp", kTargetPc);
  message.SetParam("state", state);
  if (count >= 0) message.SetParam("count", std::to_string(count));
  link.SendJson(message);
}

void PowerControl::SendTimer(int action, const char* state) {
  RemotePacket message;
  message.SetCmd("exetimer");
  message.SetValue("targetapp", kTargetPc);
  message.SetParam("action", TimerActionName(action));
  message.SetParam("state", state);
  link.SendJson(message);
}

// With no timer running, only the action ("none") is sent. Example: deadline 1000 and clock 990
// give count 10. A deadline already past gives 0.
void PowerControl::SendTimerState() {
  RemotePacket message;
  message.SetCmd("exetimer");
  message.SetValue("targetapp", kTargetPc);
  message.SetParam("action", TimerActionName(exeTimerAction));
  if (exeTimerDeadline != 0) {
    const std::int64_t left = exeTimerDeadline - clock();
    message.SetParam("state", "run");
    message.SetParam("count", std::to_string(left > 0 ? left : 0));
    message.SetParam("seconds", std::to_string(exeTimerSeconds));
  }
  link.SendJson(message);
}

// Showing the same action again keeps its remaining seconds. A different action starts over at
// kCountdownSeconds.
void PowerControl::ShowCountdownLocked(int action) {
  if (countdownVisible && countdownAction == action) return;
  countdownVisible = true;
  countdownAction = action;
  countdownLeft = kCountdownSeconds;
  if (window != nullptr) window->ShowCountdown(action, countdownLeft);
}

// Only records what to do. Nothing is carried out under the lock.
void PowerControl::ExecuteLocked(int action, Outcome& outcome) {
  // With a session the action waits for its end; without one nothing would ever end it, so it happens now.
  if (link.IsSessionOpen()) {
    pendingPowerAction = action;
    outcome.disconnect = true;
  } else {
    outcome.carryNow = action;
  }
}

// Order: wake the ticker, then send the disconnect, then carry the action out at once when no
// session was open.
void PowerControl::Finish(const Outcome& outcome) {
  UpdateTicker(outcome.tickerRestart);
  if (outcome.disconnect) link.SendDisconnect();
  if (outcome.carryNow != 0) CarryOut(outcome.carryNow);
}

// Without power actions nothing happens, and the relay connection stays open too.
void PowerControl::CarryOut(int action) {
  if (actions == nullptr) return;
  link.CloseRelayConnection();
  actions->Carry(action);
}

// An empty "action" shows the count-down. "execute" and "cancel" apply only to a visible
// count-down of this same action. Anything else is ignored with no reply.
void PowerControl::OnPowerCommand(const RemotePacket& packet) {
  const int action = CountdownActionOf(packet.cmd);
  if (action == 0) return;
  const std::string what = packet.GetParam("action");
  Outcome outcome;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (what.empty()) {
      // Repeating the same command neither resets the count nor restarts the ticker's second.
      const bool restarts = !countdownVisible || countdownAction != action;
      ShowCountdownLocked(action);
      outcome.tickerRestart = restarts;
    } else if (what == "execute" || what == "cancel") {
      if (!countdownVisible || countdownAction != action) return;
      SendCountdown(action, what == "execute" ? "execute" : "cancel");
      countdownVisible = false;
      if (window != nullptr) window->HideCountdown();
      if (what == "execute") ExecuteLocked(action, outcome);
    } else {
      return;
    }
    // Recomputed on every path that changed state, so the ticker sleeps once nothing is left to
    // count.
    tickerNeeded = countdownVisible || exeTimerAction != kTimerNone;
  }
  Finish(outcome);
}

// The PC's execute button: it carries out whichever action is showing, like a phone "execute".
void PowerControl::ConfirmCountdown() {
  Outcome outcome;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (!countdownVisible) return;
    const int action = countdownAction;
    SendCountdown(action, "execute");
    countdownVisible = false;
    if (window != nullptr) window->HideCountdown();
    ExecuteLocked(action, outcome);
    tickerNeeded = exeTimerAction != kTimerNone;
  }
  Finish(outcome);
}

void PowerControl::CancelCountdown() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (!countdownVisible) return;
    SendCountdown(countdownAction, "cancel");
    countdownVisible = false;
    if (window != nullptr) window->HideCountdown();
    tickerNeeded = exeTimerAction != kTimerNone;
  }
  // Nothing is carried out. The ticker is only woken so it can go back to sleep if no timer runs.
  UpdateTicker(false);
}

void PowerControl::OnExeTimer(const RemotePacket& packet) {
  const std::string what = packet.GetParam("action");
  {
    const std::lock_guard<std::mutex> guard(lock);
    const int timerAction = TimerActionOf(what);
    if (timerAction != kTimerNone) {
      std::int64_t seconds = 0;
      // Read as 64 bits and kept within 32: a huge value never wraps round into "now".
      if (!LeadingInt64(packet.GetParam("seconds"), seconds) || seconds < 1 || seconds > INT32_MAX) return;
      // All three fields change together under the lock: a tick never sees a new action with an old deadline.
      exeTimerAction = timerAction;
      exeTimerSeconds = seconds;
      exeTimerDeadline = clock() + seconds;
      SendTimerState();
    } else if (what == "cancel") {
      // Only a running timer is reported as cancelled, but the fields are cleared in every case.
      if (exeTimerAction != kTimerNone) SendTimer(exeTimerAction, "cancel");
      exeTimerAction = kTimerNone;
      exeTimerSeconds = 0;
      exeTimerDeadline = 0;
    } else if (what == "state") {
      SendTimerState();
    } else {
      return;
    }
    tickerNeeded = countdownVisible || exeTimerAction != kTimerNone;
  }
  UpdateTicker(false);
}

// The count starts at 30 and drops by one each tick. Ticks 1 to 29 send "run" with 29 down to 1,
// and tick 30 executes. The timer fires on the first tick at or after its deadline. If both fire
// in one tick, the timer's action is recorded second and is the one kept.
void PowerControl::Tick() {
  Outcome outcome;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (countdownVisible) {
      --countdownLeft;
      if (countdownLeft > 0) {
        SendCountdown(countdownAction, "run", countdownLeft);
        if (window != nullptr) window->UpdateCountdown(countdownLeft);
      } else {
        const int action = countdownAction;
        SendCountdown(action, "execute");
        countdownVisible = false;
        if (window != nullptr) window->HideCountdown();
        ExecuteLocked(action, outcome);
      }
    }
    if (exeTimerAction != kTimerNone && exeTimerDeadline - clock() < 1) {
      const int action = CountdownActionOfTimer(exeTimerAction);
      if (action != 0) {
        SendTimer(exeTimerAction, "execute");
        ExecuteLocked(action, outcome);
      }
      exeTimerAction = kTimerNone;
      exeTimerSeconds = 0;
      exeTimerDeadline = 0;
    }
    tickerNeeded = countdownVisible || exeTimerAction != kTimerNone;
  }
  Finish(outcome);
}

// The pending action is taken and cleared under the lock, so it is carried out once, outside the
// lock.
void PowerControl::OnSessionClosed() {
  int action = 0;
  {
    const std::lock_guard<std::mutex> guard(lock);
    action = pendingPowerAction;
    pendingPowerAction = 0;
  }
  if (action != 0) CarryOut(action);
}

// This accessor and the ones after it each take the lock for a consistent read.
bool PowerControl::IsPowerWndVisible() {
  const std::lock_guard<std::mutex> guard(lock);
  return countdownVisible;
}

int PowerControl::CountdownAction() {
  const std::lock_guard<std::mutex> guard(lock);
  return countdownAction;
}

int PowerControl::CountdownLeft() {
  const std::lock_guard<std::mutex> guard(lock);
  return countdownLeft;
}

int PowerControl::TimerAction() {
  const std::lock_guard<std::mutex> guard(lock);
  return exeTimerAction;
}

std::int64_t PowerControl::TimerDeadline() {
  const std::lock_guard<std::mutex> guard(lock);
  return exeTimerDeadline;
}

int PowerControl::PendingAction() {
  const std::lock_guard<std::mutex> guard(lock);
  return pendingPowerAction;
}

}  // namespace VuzErurid::Controller
