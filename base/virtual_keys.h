#pragma once
// The system's virtual-key codes that the program presses or watches, for code that does not include
// the system's headers (the values are the system's own and never change).
#include <cstdint>

namespace VuzErurid {

inline constexpr std::uint16_t kKeyEnter = 0x0D;
inline constexpr std::uint16_t kKeyShift = 0x10;
inline constexpr std::uint16_t kKeyControl = 0x11;
inline constexpr std::uint16_t kKeyAlt = 0x12;
inline constexpr std::uint16_t kKeySpace = 0x20;
inline constexpr std::uint16_t kKeyPageUp = 0x21;
inline constexpr std::uint16_t kKeyPageDown = 0x22;
inline constexpr std::uint16_t kKeyLeft = 0x25;
inline constexpr std::uint16_t kKeyUp = 0x26;
inline constexpr std::uint16_t kKeyRight = 0x27;
inline constexpr std::uint16_t kKeyDown = 0x28;
inline constexpr std::uint16_t kKeyDelete = 0x2E;
inline constexpr std::uint16_t kKeyC = 0x43;
inline constexpr std::uint16_t kKeyV = 0x56;

}  // namespace VuzErurid
