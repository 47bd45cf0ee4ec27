#pragma once
// Bounds the guessing of pairing codes, over minutes and over days.
//
// A pairing ends at its fifth wrong code. Besides, pairing has a budget: ten wrong codes, or five pairings
// that failed (ended without the right code: abandoned, timed out, cancelled, pushed aside), counted
// since the last pause and over the last day at most. When the budget is spent, pairing pauses: ten
// minutes the first time, twice as long each further time, up to eight hours. A successful pairing ends
// the doubling and clears the counts. The user at the PC may lift a pause at once; the doubling stays
// (whoever guessed may still be there).
//
// The numbers this gives a patient guesser who tries again as soon as pairing is allowed: at most 80
// wrong codes in the first day, at most 30 in every later one (three 8-hour pauses a day, ten codes
// between them).
//
// Times are wall-clock times, so that the state can be kept over a restart of the program (Save, Load):
// otherwise every restart of an unattended PC would hand a guesser a fresh budget and undo the doubling.
// A pause never reaches further than its longest length into the future, whatever the clock did.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>

namespace VuzErurid::Controller {

class PairingGuard {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr int kWrongPerPairing = 5;
  static constexpr std::size_t kWrongPerBudget = 10;
  static constexpr std::size_t kFailedPairingsPerBudget = 5;
  // Codes and failures older than this no longer count against the budget.
  static constexpr std::chrono::hours kBudgetWindow{24};
  static constexpr std::chrono::minutes kFirstPause{10};
  static constexpr std::chrono::hours kLongestPause{8};

  enum class Reason { None = 0, WrongCodes = 1, FailedPairings = 2 };

  struct Status {
    bool paused = false;
    Clock::time_point pausedUntil{};  // meaningful while paused
    Reason reason = Reason::None;     // why the current (or last) pause began
    int failedPairings = 0;           // pairings that failed since the last successful one
    int pauses = 0;                   // pauses since the last successful pairing
  };

  // True when a new pairing may start now.
  bool MayPair(Clock::time_point now);
  // Counts one wrong code; true when it spent the budget (pairing is paused from now on).
  bool RecordWrong(Clock::time_point now);
  // Counts a pairing that ended without the right code; true when it spent the budget.
  bool RecordFailedPairing(Clock::time_point now);
  // A phone paired: no pause, no doubling, nothing counted.
  void RecordSuccess();
  // The user lifts the pause: pairing is allowed now, with a fresh budget.
  void Resume(Clock::time_point now);
  Status GetStatus(Clock::time_point now);

  // The state as one line of text, and back. Load never throws; a text it cannot read leaves a fresh guard.
  std::string Save();
  void Load(const std::string& text, Clock::time_point now);

  // The length of the pause that follows `earlier` pauses since the last success (0 for the first).
  static std::chrono::minutes PauseLength(int earlier);

 private:
  void Forget(Clock::time_point now);
  void ClampPause(Clock::time_point now);
  bool SpendIfExhausted(Clock::time_point now);

  std::mutex mutex;
  std::deque<Clock::time_point> wrong;   // wrong codes since the last pause, within the budget window
  std::deque<Clock::time_point> failed;  // failed pairings likewise
  int pauses = 0;
  Clock::time_point pausedUntil{};
  Reason reason = Reason::None;
  int failedSinceSuccess = 0;
};

}  // namespace VuzErurid::Controller
