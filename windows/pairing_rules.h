#pragma once
// The pairing page's notice about the guessing of pairing codes, apart from its window: whether pairing
// is paused (until when, and why) and how many pairings failed since the last success. Texts come from
// the language library with their fields ("{time}", "{count}") filled in.
#include <cstdint>
#include <functional>
#include <string>

namespace VuzErurid::App {

// A moment as the user's clock shows it.
struct CivilTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
};

// A Unix time on the user's clock (the system's time zone); all zero when it cannot be converted.
CivilTime LocalCivilTime(std::int64_t unixSeconds);

// "2026-12-14 05:30".
std::string FormatCivilTime(const CivilTime& t);
// When a pause ends: "05:30" on the same day as `now`, the full form on another day.
std::string FormatPauseEnd(const CivilTime& now, const CivilTime& until);

// `text` with every "{field}" replaced by `value`.
std::string FillIn(std::string text, const std::string& field, const std::string& value);

// What the guard reports, as far as the notice needs it.
struct GuardView {
  bool paused = false;
  bool wrongCodes = false;  // why the pause began: wrong codes (else pairings that failed)
  int failedPairings = 0;   // since the last successful pairing
};

struct PairingNotice {
  std::string paused;  // empty unless paused
  std::string failed;  // empty unless a pairing failed since the last success
  bool Shown() const { return !paused.empty() || !failed.empty(); }
};

// The notice's lines; `until` is the pause's end as FormatPauseEnd gives it, `text` a language string.
PairingNotice MakePairingNotice(const GuardView& guard, const std::string& until,
                                const std::function<std::string(int)>& text);

}  // namespace VuzErurid::App
