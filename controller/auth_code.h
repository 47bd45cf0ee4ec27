#pragma once
// The pairing code and its count-down, shared by the popup window and the headless host.
// A code is shown for 31 ticks of one second: 00:30 down to 00:00, then it expires.
#include <mutex>
#include <string>

namespace VuzErurid::Controller {

class AuthCodeState {
 public:
  static constexpr int kValiditySeconds = 30;

  // Fixed-code mode shows "****" and never counts down; otherwise a new code starts its count-down.
  void Activate(bool fixedCodeMode);
  // A new random code "%04d" of a number 0..9999 from the strong generator; the count-down restarts.
  void NewCode();
  void Deactivate();
  // One second passed. True when the code has just expired (the owner then asks for a new one).
  bool Tick();

  std::string Code() const;           // "" when no code is shown (inactive or fixed mode)
  std::string Tiles() const;          // what the four tiles show: the code, "****" in fixed mode, "" inactive
  std::string CountdownText() const;  // "%02d:%02d" of the remaining seconds (never below zero)
  int Remaining() const;
  bool Counting() const;

 private:
  mutable std::mutex mutex;
  bool active = false;
  bool fixedMode = false;
  std::string code;
  int remaining = 0;
};

}  // namespace VuzErurid::Controller
