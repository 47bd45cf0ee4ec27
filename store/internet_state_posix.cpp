#include "store/internet_state.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace VuzErurid::Controller {

// As the system's own answer elsewhere: some interface other than loopback is up and running.
bool HasInternetConnection() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
    const unsigned flags = a->ifa_flags;
    found = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace VuzErurid::Controller
