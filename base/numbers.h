#pragma once
// Decimal numbers read from text, in the two ways the program reads them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace VuzErurid {

// Strict: the whole text is 1 to maxDigits ASCII digits (no sign, no blanks, leading zeros allowed and
// counted); nullopt otherwise. maxDigits above 18 counts as 18, so the value always fits.
std::optional<std::int64_t> ParseDigits(std::string_view text, std::size_t maxDigits);
// The same, and the value lies within [low, high].
std::optional<std::int64_t> ParseDigits(std::string_view text, std::size_t maxDigits, std::int64_t low,
                                        std::int64_t high);

// Lenient, as the C library's atoi reads: leading white space (space, \t \n \v \f \r), an optional sign,
// then digits up to the first other character; no digits gives 0. Values beyond the range saturate
// instead of overflowing.
std::int64_t ToInt64(std::string_view text);
int ToInt(std::string_view text);

}  // namespace VuzErurid
