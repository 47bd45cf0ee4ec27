/*
 * Host name and a millisecond tick counter on POSIX, the tick cut to 32 bits so it wraps like the
 * Windows one.
 */
#include <unistd.h>

#include <chrono>

#include "controller/system.h"

namespace VuzErurid::Controller {

std::string ComputerName() {
  char name[256] = {};
  // One byte short of the buffer, so the zeroed last byte still ends a truncated name.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::uint32_t TickCountMs() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

}  // namespace VuzErurid::Controller
