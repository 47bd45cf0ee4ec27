#pragma once
// Powering the PC off, restarting or suspending it on the phone's command: after a 30-second count-down
// that the user at the PC can cancel or confirm, or unattended after the phone's own number of seconds.
// The action is carried out once the phone's session has closed, so that the last message reaches it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace VuzErurid::Controller {

class RemotePacket;
class ISessionLink;

// Count-down actions (also what IPowerActions carries out).
constexpr int kPowerOff = 1;
constexpr int kPowerRestart = 2;
constexpr int kPowerSleep = 3;
// Unattended timer actions.
constexpr int kTimerNone = 0;
constexpr int kTimerPowerOff = 2;
constexpr int kTimerSleep = 3;
constexpr int kTimerRestart = 4;

constexpr int kCountdownSeconds = 30;

// Carries a power action out. On Windows: the shut-down privilege, ExitWindowsEx, SetSystemPowerState.
class IPowerActions {
 public:
  virtual ~IPowerActions() = default;
  virtual void Carry(int action) = 0;  // kPowerOff, kPowerRestart or kPowerSleep
};

// The system's own power functions; null where there are none.
std::unique_ptr<IPowerActions> CreateSystemPowerActions();
// Carries nothing out: appends each action's name ("poweroff", "reboot", "sleep") as a line to the file
// at that path (UTF-8), for test runs of the real program. A file that cannot be written records nothing.
std::unique_ptr<IPowerActions> CreateRecordingPowerActions(std::string logPath);

// The count-down as the user at the PC sees it. Only shows; the count itself is kept by PowerControl.
// Called with PowerControl's lock held: an implementation hands the change to its own thread (posts it)
// and never waits for a thread that may call PowerControl.
class IPowerOptionWindow {
 public:
  virtual void ShowCountdown(int action, int secondsLeft) = 0;  // shown, or its action changed
  virtual void UpdateCountdown(int secondsLeft) = 0;
  virtual void HideCountdown() = 0;

 protected:
  ~IPowerOptionWindow() = default;
};

// "poweroff", "reboot", "sleep" (empty for another action number).
const char* CountdownActionName(int action);
const char* TimerActionName(int action);  // "none", ... or "unknown"

class PowerControl {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since 1970
  static std::int64_t SystemSeconds();

  PowerControl(ISessionLink& link, IPowerActions* actions, IPowerOptionWindow* window, Clock clock = SystemSeconds);
  ~PowerControl();
  PowerControl(const PowerControl&) = delete;
  PowerControl& operator=(const PowerControl&) = delete;

  // The ticker thread: wakes once a second while a timer or the count-down runs, otherwise sleeps.
  void StartTicker();
  void StopTicker();

  // Phone commands: "poweroff", "reboot", "sleep" and "exetimer".
  void OnPowerCommand(const RemotePacket& packet);
  void OnExeTimer(const RemotePacket& packet);
  // The user at the PC: the count-down window's execute and cancel buttons.
  void ConfirmCountdown();
  void CancelCountdown();
  // One second has passed: the count-down and the timer advance. The ticker calls it; tests call it.
  void Tick();
  // The session closed: a pending action is carried out now.
  void OnSessionClosed();

  bool IsPowerWndVisible();
  int CountdownAction();
  int CountdownLeft();
  int TimerAction();
  std::int64_t TimerDeadline();
  int PendingAction();  // 0 when none

 private:
  struct Outcome {  // what is done after the lock is released
    bool disconnect = false;
    int carryNow = 0;
    bool tickerRestart = false;
  };
  void ShowCountdownLocked(int action);
  void SendCountdown(int action, const char* state, int count = -1);
  void SendTimerState();
  void SendTimer(int action, const char* state);
  void ExecuteLocked(int action, Outcome& outcome);
  void Finish(const Outcome& outcome);
  // The relay connection is closed first: the relay server learns at once that this PC is gone.
  void CarryOut(int action);
  void UpdateTicker(bool restart);  // after `lock` was released
  void TickerLoop();

  ISessionLink& link;
  IPowerActions* const actions;
  IPowerOptionWindow* const window;
  const Clock clock;

  std::mutex lock;  // every field below; phone commands, the user and the ticker take turns on it
  bool countdownVisible = false;
  int countdownAction = 0;
  int countdownLeft = 0;
  int exeTimerAction = kTimerNone;
  std::int64_t exeTimerSeconds = 0;
  std::int64_t exeTimerDeadline = 0;
  int pendingPowerAction = 0;

  std::atomic<bool> tickerNeeded{false};  // a timer or the count-down runs
  std::mutex tickerLock;
  std::condition_variable tickerWake;
  bool tickerStop = false;
  std::uint64_t tickerRestart = 0;  // changes when the count-down (re)starts: its first second begins then
  std::thread ticker;
};

}  // namespace VuzErurid::Controller
