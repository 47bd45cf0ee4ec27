#pragma once
// Tests that change addresses or listen on every interface run only where loopback is the sole interface:
// in a network namespace of their own.
#ifndef _WIN32
#include <net/if.h>

#include <cstring>

namespace VuzErurid::Controller::Testing {

inline bool OnlyLoopback() {
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  bool only = true;
  for (const struct if_nameindex* n = names; n->if_index != 0; ++n) only = only && std::strcmp(n->if_name, "lo") == 0;
  if_freenameindex(names);
  return only;
}

}  // namespace VuzErurid::Controller::Testing
#endif
