#include "controller/auth_code.h"

#include <algorithm>
#include <cstdio>

#include "base/digest.h"

namespace VuzErurid::Controller {

void AuthCodeState::Activate(bool fixedCodeMode) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    active_ = true;
    fixedMode_ = fixedCodeMode;
    code_.clear();
    remaining_ = 0;
  }
  if (!fixedCodeMode) NewCode();
}

void AuthCodeState::NewCode() {
  char text[8];
  std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(StrongRandomBelow(10000)));
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!active_ || fixedMode_) return;
  code_ = text;
  remaining_ = kValiditySeconds;
}

void AuthCodeState::Deactivate() {
  const std::lock_guard<std::mutex> lock(mutex_);
  active_ = false;
  code_.clear();
  remaining_ = 0;
}

bool AuthCodeState::Tick() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!active_ || fixedMode_) return false;
  --remaining_;
  return remaining_ < 0;
}

std::string AuthCodeState::Code() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return active_ && !fixedMode_ ? code_ : std::string();
}

std::string AuthCodeState::Tiles() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!active_) return {};
  return fixedMode_ ? std::string("****") : code_;
}

std::string AuthCodeState::CountdownText() const {
  const int left = std::max(Remaining(), 0);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", left / 60, left % 60);
  return text;
}

int AuthCodeState::Remaining() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return remaining_;
}

bool AuthCodeState::Counting() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return active_ && !fixedMode_;
}

}  // namespace VuzErurid::Controller
