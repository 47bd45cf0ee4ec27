#pragma once
// Bounds the guessing of pairing codes: a pairing ends at its fifth wrong answer, and once ten wrong
// answers were given within ten minutes no new pairing starts until the oldest of them is ten minutes old.
#include <chrono>
#include <deque>
#include <mutex>

namespace VuzErurid::Controller {

class PairingGuard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kWrongPerPairing = 5;
  static constexpr std::size_t kWrongPerWindow = 10;
  static constexpr std::chrono::minutes kWindow{10};

  // True when a new pairing may start now.
  bool MayPair(Clock::time_point now);
  // Counts one wrong answer.
  void RecordWrong(Clock::time_point now);

 private:
  void Forget(Clock::time_point now);
  std::mutex mutex_;
  std::deque<Clock::time_point> wrong_;
};

}  // namespace VuzErurid::Controller
