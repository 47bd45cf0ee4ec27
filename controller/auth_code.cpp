/*
 * Keeps the pairing code, its mode and its count-down under one mutex; Tick counts seconds down
 * and reports expiry, and NewCode restarts the count with a fresh code.
 */
#include "controller/auth_code.h"

#include <algorithm>
#include <cstdio>

#include "base/digest.h"

namespace VuzErurid::Controller {

void AuthCodeState::Activate(bool fixedCodeMode) {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    active = true;
    fixedMode = fixedCodeMode;
    code.clear();
    remaining = 0;
  }
  // Called after the lock is released, since NewCode takes the same mutex.
  if (!fixedCodeMode) NewCode();
}

void AuthCodeState::NewCode() {
  char text[8];
  // Drawn before locking, padded to four digits (7 gives "0007"); kept only if still active and
  // not fixed.
  std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(StrongRandomBelow(10000)));
  const std::lock_guard<std::mutex> lock(mutex);
  if (!active || fixedMode) return;
  code = text;
  remaining = kValiditySeconds;
}

void AuthCodeState::Deactivate() {
  const std::lock_guard<std::mutex> lock(mutex);
  active = false;
  code.clear();
  remaining = 0;
}

bool AuthCodeState::Tick() {
  const std::lock_guard<std::mutex> lock(mutex);
  if (!active || fixedMode) return false;
  --remaining;
  // From 30, the 31st tick takes remaining to -1 and reports expiry.
  return remaining < 0;
}

std::string AuthCodeState::Code() const {
  const std::lock_guard<std::mutex> lock(mutex);
  return active && !fixedMode ? code : std::string();
}

std::string AuthCodeState::Tiles() const {
  const std::lock_guard<std::mutex> lock(mutex);
  if (!active) return {};
  return fixedMode ? std::string("****") : code;
}

std::string AuthCodeState::CountdownText() const {
  // Expiry leaves -1, shown as "00:00"; 75 would show "01:15".
  const int left = std::max(Remaining(), 0);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", left / 60, left % 60);
  return text;
}

int AuthCodeState::Remaining() const {
  const std::lock_guard<std::mutex> lock(mutex);
  return remaining;
}

bool AuthCodeState::Counting() const {
  const std::lock_guard<std::mutex> lock(mutex);
  return active && !fixedMode;
}

}  // namespace VuzErurid::Controller
