#pragma once
// The one record that travels through the single-instance pipe: 136 bytes, a little-endian 32-bit type
// in bytes 0 to 3, zeros after it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace VuzErurid::App {

inline constexpr std::size_t kPipeRecordSize = 136;
inline constexpr std::uint32_t PIPE_CMD_QUIT = 1;
inline constexpr std::uint32_t PIPE_CMD_ACTIVATE = 2;

using PipeRecordBytes = std::array<unsigned char, kPipeRecordSize>;

PipeRecordBytes MakePipeRecord(std::uint32_t type);
// The type of a record; nullopt unless exactly one whole record was read.
std::optional<std::uint32_t> PipeRecordType(const unsigned char* data, std::size_t size);

enum class PipeAction { Ignore, Activate, Leave };
// What the listener does with what it read: activation for type 2, leaving for type 1 only while the
// owner's own stop is under way (anyone else's "quit" is ignored), nothing for the rest.
PipeAction ActionForRecord(std::optional<std::uint32_t> type, bool stopping);

}  // namespace VuzErurid::App
