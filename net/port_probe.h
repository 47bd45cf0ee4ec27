#pragma once
#include <cstdint>

namespace VuzErurid::Controller {

// True only when the port binds on 0.0.0.0 for both TCP and UDP (each probe socket exclusive).
bool IsPortFree(std::uint16_t port);

// The first port from `start` upward that IsPortFree accepts (0 when none up to 65535).
std::uint16_t FindFreePort(std::uint16_t start);

}  // namespace VuzErurid::Controller
