/*
 * Keeps the pairing budget's state behind one mutex: each public call locks it, then uses the
 * private helpers, which expect the lock to be held. Recording a wrong code or a failed pairing
 * drops entries older than the window (Forget), appends the new time and, when a count reaches its
 * budget, starts a pause whose length doubles with each pause since the last success
 * (SpendIfExhausted). MayPair and GetStatus read the pause only after ClampPause, and Save and
 * Load carry the whole state as one pipe-separated line.
 */
#include "controller/pairing_guard.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <tuple>
#include <vector>

#include "base/numbers.h"

namespace VuzErurid::Controller {
namespace {

using Seconds = std::chrono::seconds;

// Whole seconds since the clock's epoch; duration_cast drops any fraction of a second.
std::int64_t ToUnix(PairingGuard::Clock::time_point t) {
  return std::chrono::duration_cast<Seconds>(t.time_since_epoch()).count();
}

PairingGuard::Clock::time_point FromUnix(std::int64_t s) { return PairingGuard::Clock::time_point(Seconds(s)); }

// Whole decimal numbers separated by `separator`; false when anything else is there.
bool ParseNumbers(const std::string& text, char separator, std::vector<std::int64_t>& out) {
  // An empty text gives an empty list, not one empty field; otherwise each field between
  // separators must pass ParseDigits, including an empty one after a trailing separator. For
  // example, "5 7" gives {5, 7}.
  out.clear();
  if (text.empty()) return true;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    const std::string field = text.substr(start, end - start);
    const std::optional<std::int64_t> value = ParseDigits(field, 18);
    if (!value) return false;
    out.push_back(*value);
    start = end + 1;
  }
  return true;
}

std::string JoinTimes(const std::deque<PairingGuard::Clock::time_point>& times) {
  std::string text;
  for (const auto& t : times) {
    if (!text.empty()) text += ' ';
    // Times before the epoch are written as 0, so every field stays a plain run of digits.
    text += std::to_string(std::max<std::int64_t>(ToUnix(t), 0));
  }
  return text;
}

}  // namespace

// Doubles from ten minutes once per earlier pause and stops growing at eight hours. For example, 0
// gives 10, 3 gives 80 and 5 gives 320; 6 would give 640, so it and every higher count give 480.
// The loop also stops doubling once the longest length is reached, however large the count.
std::chrono::minutes PairingGuard::PauseLength(int earlier) {
  std::chrono::minutes length = kFirstPause;
  for (int i = 0; i < earlier && length < kLongestPause; ++i) length *= 2;
  return std::min<std::chrono::minutes>(length, kLongestPause);
}

void PairingGuard::Forget(Clock::time_point now) {
  for (std::deque<Clock::time_point>* times : {&wrong, &failed}) {
    while (!times->empty() && now - times->front() >= kBudgetWindow) times->pop_front();
  }
}

void PairingGuard::ClampPause(Clock::time_point now) {
  // A clock set back must not make a pause last longer than the longest one.
  if (pausedUntil > now + kLongestPause) pausedUntil = now + kLongestPause;
}

bool PairingGuard::SpendIfExhausted(Clock::time_point now) {
  // Both budgets are checked; when both are spent at once, the reason recorded is WrongCodes.
  const bool wrongSpent = wrong.size() >= kWrongPerBudget;
  const bool failedSpent = failed.size() >= kFailedPairingsPerBudget;
  if (!wrongSpent && !failedSpent) return false;
  reason = wrongSpent ? Reason::WrongCodes : Reason::FailedPairings;
  // The length uses the count before this pause, so the first pause is PauseLength(0), ten
  // minutes. Clearing both lists afterwards makes the budget start afresh after every pause.
  pausedUntil = now + PauseLength(pauses);
  ++pauses;
  wrong.clear();
  failed.clear();
  return true;
}

bool PairingGuard::MayPair(Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex);
  // Clamping first means a pause stored while the clock read later ends no further than eight
  // hours from now.
  ClampPause(now);
  return now >= pausedUntil;
}

bool PairingGuard::RecordWrong(Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex);
  Forget(now);
  wrong.push_back(now);
  return SpendIfExhausted(now);
}

bool PairingGuard::RecordFailedPairing(Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex);
  Forget(now);
  // The count reported by GetStatus rises for every failed pairing, including those during a
  // pause; only the budget list skips them.
  ++failedSinceSuccess;
  // A pairing that ends because the budget was just spent does not count towards the next one.
  if (now < pausedUntil) return false;
  failed.push_back(now);
  return SpendIfExhausted(now);
}

void PairingGuard::RecordSuccess() {
  const std::lock_guard<std::mutex> lock(mutex);
  wrong.clear();
  failed.clear();
  pauses = 0;
  // A default time point is the clock's epoch, so any current time is past it and pairing is
  // allowed.
  pausedUntil = {};
  reason = Reason::None;
  failedSinceSuccess = 0;
}

void PairingGuard::Resume(Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex);
  // Only shortens a pause. Pauses, reason and failedSinceSuccess stay as they are, so the next
  // pause still doubles.
  if (pausedUntil > now) pausedUntil = now;
  wrong.clear();
  failed.clear();
}

PairingGuard::Status PairingGuard::GetStatus(Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex);
  ClampPause(now);
  Status status;
  status.paused = now < pausedUntil;
  status.pausedUntil = pausedUntil;
  status.reason = reason;
  status.failedPairings = failedSinceSuccess;
  status.pauses = pauses;
  return status;
}

// "1|pauses|paused-until|reason|failed-since-success|wrong times|failed times", times in Unix seconds
// separated by blanks.
std::string PairingGuard::Save() {
  const std::lock_guard<std::mutex> lock(mutex);
  std::ostringstream out;
  out << "1|" << pauses << '|' << std::max<std::int64_t>(ToUnix(pausedUntil), 0) << '|' << static_cast<int>(reason)
      << '|' << failedSinceSuccess << '|' << JoinTimes(wrong) << '|' << JoinTimes(failed);
  return out.str();
}

void PairingGuard::Load(const std::string& text, Clock::time_point now) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Splitting stops at eight fields, so a text with extra fields fails the size check below. For
  // example, "1|0|0|0|0||" gives seven fields, the last two empty time lists.
  while (start <= text.size() && fields.size() < 8) {
    const std::size_t end = std::min(text.find('|', start), text.size());
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::int64_t> head;
  std::vector<std::int64_t> wrongTimes;
  std::vector<std::int64_t> failedTimes;
  // Everything is parsed and checked before the lock is taken, so a rejected text returns with the
  // state unchanged.
  if (fields.size() != 7 || fields[0] != "1") return;
  for (int i = 1; i <= 4; ++i) {
    std::vector<std::int64_t> one;
    // Fields 1 to 4 must each hold exactly one number; an empty field parses to no numbers and is
    // rejected.
    if (!ParseNumbers(fields[static_cast<std::size_t>(i)], ' ', one) || one.size() != 1) return;
    head.push_back(one[0]);
  }
  if (!ParseNumbers(fields[5], ' ', wrongTimes) || !ParseNumbers(fields[6], ' ', failedTimes)) return;
  if (head[2] > static_cast<int>(Reason::FailedPairings)) return;

  const std::lock_guard<std::mutex> lock(mutex);
  // Caps keep loaded values in range: the pause count at 64 (PauseLength already peaks from 6),
  // the pause end at eight hours from now, and the failure count at one billion.
  pauses = static_cast<int>(std::min<std::int64_t>(head[0], 64));
  pausedUntil = FromUnix(std::min<std::int64_t>(head[1], ToUnix(now + kLongestPause)));
  reason = static_cast<Reason>(head[2]);
  failedSinceSuccess = static_cast<int>(std::min<std::int64_t>(head[3], 1000000000));
  wrong.clear();
  failed.clear();
  // At most a budget's worth of each, oldest first, none from the future.
  for (auto [source, target, limit] : {std::tuple{&wrongTimes, &wrong, kWrongPerBudget},
                                       std::tuple{&failedTimes, &failed, kFailedPairingsPerBudget}}) {
    // Sorted so the oldest come first and Forget can drop from the front. For example, with 12
    // stored wrong times the 2 oldest are skipped and 10 are kept.
    std::sort(source->begin(), source->end());
    const std::size_t skip = source->size() > limit ? source->size() - limit : 0;
    // A stored time later than now is kept as now.
    for (std::size_t i = skip; i < source->size(); ++i) target->push_back(std::min(FromUnix((*source)[i]), now));
  }
  ClampPause(now);
  Forget(now);
}

}  // namespace VuzErurid::Controller
