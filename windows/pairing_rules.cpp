/*
 * Turns the pairing guard's state into the notice's text lines. It converts Unix seconds to local
 * civil time and formats a pause's end as only the time on the same day, or a full date otherwise.
 * It fills {field} markers in language strings and builds the paused and failed lines, either of
 * which may stay empty.
 */
#include "windows/pairing_rules.h"

#include <cstdio>
#include <ctime>

#include "ui/language_ids.h"

namespace VuzErurid::App {

CivilTime LocalCivilTime(std::int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
#ifdef _WIN32
  // When the conversion fails, the result is a value-initialised CivilTime.
  if (localtime_s(&tm, &t) != 0) return {};
#else
  if (localtime_r(&t, &tm) == nullptr) return {};
#endif
  // struct tm counts years from 1900 and months from 0; both are shifted to calendar numbers here.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

std::string FormatCivilTime(const CivilTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

std::string FormatPauseEnd(const CivilTime& now, const CivilTime& until) {
  // On the same calendar day only the clock is shown, e.g. "18:05"; on another day it is the full
  // "YYYY-MM-DD 18:05".
  if (now.year == until.year && now.month == until.month && now.day == until.day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", until.hour, until.minute);
    return text;
  }
  return FormatCivilTime(until);
}

std::string FillIn(std::string text, const std::string& field, const std::string& value) {
  const std::string marker = "{" + field + "}";
  // Every occurrence is replaced. The search resumes after the inserted value, so a value that
  // contains the marker is not replaced again. For example, "{count} failed" with "3" gives "3
  // failed".
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
  return text;
}

PairingNotice MakePairingNotice(const GuardView& guard, const std::string& until,
                                const std::function<std::string(int)>& text) {
  PairingNotice notice;
  if (guard.paused) {
    // wrongCodes picks which pause text is used; both get the end time in {time}.
    notice.paused =
        FillIn(text(guard.wrongCodes ? IDS_PAIRING_PAUSED_CODES : IDS_PAIRING_PAUSED_PAIRINGS), "time", until);
  }
  // The failed line appears only for a positive count.
  if (guard.failedPairings > 0) {
    notice.failed = FillIn(text(IDS_PAIRING_FAILED_COUNT), "count", std::to_string(guard.failedPairings));
  }
  return notice;
}

}  // namespace VuzErurid::App
