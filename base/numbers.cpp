/*
 * Parses decimal text in two ways. ParseDigits accepts only a bounded run of digits and reports
 * failure with nullopt. ToInt64 and ToInt read like atoi and clamp out-of-range values to the
 * type's limits. ToInt is built on ToInt64, and the ranged ParseDigits is built on the plain one.
 */
#include "base/numbers.h"

#include <algorithm>
#include <limits>

namespace VuzErurid {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<std::int64_t> ParseDigits(std::string_view text, std::size_t maxDigits) {
  // Eighteen nines, 999999999999999999, lie below the int64 maximum of about 9.22e18, so the loop
  // below cannot overflow.
  if (text.empty() || text.size() > std::min<std::size_t>(maxDigits, 18)) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::int64_t> ParseDigits(std::string_view text, std::size_t maxDigits, std::int64_t low,
                                        std::int64_t high) {
  const auto value = ParseDigits(text, maxDigits);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

std::int64_t ToInt64(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Too many digits saturate instead of overflowing.
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    // The check comes before the multiplication so magnitude never wraps. After the first
    // overflow, later digits are still consumed but ignored.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  constexpr auto highest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // For -9223372036854775808 the magnitude exceeds the int64 maximum by one, so returning the
    // minimum still gives the exact value.
    if (overflow || magnitude > highest) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
  }
  return overflow || magnitude > highest ? std::numeric_limits<std::int64_t>::max()
                                         : static_cast<std::int64_t>(magnitude);
}

int ToInt(std::string_view text) {
  const std::int64_t v = ToInt64(text);
  // For example, "3000000000" clamps to 2147483647.
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace VuzErurid
