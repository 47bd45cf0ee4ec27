#include "controller/pairing_guard.h"

namespace VuzErurid::Controller {

void PairingGuard::Forget(Clock::time_point now) {
  while (!wrong_.empty() && now - wrong_.front() >= kWindow) wrong_.pop_front();
}

bool PairingGuard::MayPair(Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Forget(now);
  return wrong_.size() < kWrongPerWindow;
}

void PairingGuard::RecordWrong(Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Forget(now);
  wrong_.push_back(now);
}

}  // namespace VuzErurid::Controller
