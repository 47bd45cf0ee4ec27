#pragma once
// The few facts about the machine the controller needs.
#include <cstdint>
#include <string>

namespace VuzErurid::Controller {

std::string ComputerName();   // UTF-8
std::uint32_t TickCountMs();  // milliseconds since an arbitrary start, wrapping at 32 bits

}  // namespace VuzErurid::Controller
