#pragma once
// The pairing key as the pairing page shows it: the key's tiles, its count-down in whole seconds and the
// moment it expires. Apart from any window, so that the arithmetic is the same wherever it is shown.
#include <string>

namespace VuzErurid::View {

// "%02d:%02d" of whole minutes and seconds; "00:00" for no time or less.
std::string FormatCountdown(int seconds);

class PairingKeyState {
 public:
  static constexpr const char* kNoKeyTiles = "****";
  static constexpr const char* kExpiredTiles = "----";

  // No key: "****", "00:00", not expired, not counting.
  void Reset();
  // A key valid for `seconds`: its text on the tiles and the count-down from there. A key of no time
  // expires at once. True when it counts down (a tick is due every second).
  bool SetKey(const std::string& text, int seconds);
  // One second passed; true when the key expired with it.
  bool Tick();
  // "----" on the tiles, "00:00", expired.
  void Expire();

  const std::string& Tiles() const { return tiles; }
  const std::string& Countdown() const { return countdown; }
  // The key given last while it is still valid; empty without one (before a key, after it expired).
  const std::string& Key() const { return key; }
  bool Expired() const { return expired; }
  bool Counting() const { return !expired && remaining > 0; }
  int Remaining() const { return remaining; }
  int Initial() const { return initial; }

 private:
  std::string tiles = kNoKeyTiles;
  std::string countdown = "00:00";
  std::string key;
  bool expired = false;
  int initial = 0;
  int remaining = 0;
};

}  // namespace VuzErurid::View
