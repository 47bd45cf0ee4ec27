/*
 * Keeps the pairing key's on-screen state: SetKey starts a count-down, each Tick takes one second
 * off and rewrites the "mm:ss" text, and reaching zero calls Expire, which shows dashes on the
 * tiles and drops the key.
 */
#include "ui/pairing_key.h"

#include <cstdio>

namespace VuzErurid::View {

std::string FormatCountdown(int seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  // Minutes are not folded into hours: 125 gives "02:05" and 3600 gives "60:00".
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

void PairingKeyState::Reset() {
  tiles = kNoKeyTiles;
  countdown = FormatCountdown(0);
  key.clear();
  expired = false;
  initial = 0;
  remaining = 0;
}

bool PairingKeyState::SetKey(const std::string& text, int seconds) {
  tiles = text;
  key = text;
  expired = false;
  initial = seconds;
  remaining = seconds;
  if (seconds <= 0) {
    Expire();
    return false;
  }
  countdown = FormatCountdown(seconds);
  return true;
}

bool PairingKeyState::Tick() {
  if (!Counting()) return false;
  --remaining;
  if (remaining <= 0) {
    Expire();
    return true;
  }
  countdown = FormatCountdown(remaining);
  return false;
}

void PairingKeyState::Expire() {
  tiles = kExpiredTiles;
  countdown = FormatCountdown(0);
  key.clear();
  expired = true;
  remaining = 0;
}

}  // namespace VuzErurid::View
