#pragma once
// Digests as lower-case hex, and random numbers from a cryptographically strong generator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VuzErurid {

std::string Sha256Hex(std::string_view data);
std::string Md5Hex(std::string_view data);

// Fills `out` with strong random bytes; false when the generator failed.
bool StrongRandomBytes(void* out, std::size_t size);
// A uniformly drawn number in [0, bound); 0 when the generator failed.
std::uint32_t StrongRandomBelow(std::uint32_t bound);

}  // namespace VuzErurid
