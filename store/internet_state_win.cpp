/*
 * Reports a connection only when InternetGetConnectedState succeeds and sets at least one of the
 * modem, LAN, proxy or configured flags.
 */
#include "store/internet_state.h"

#include <windows.h>
#include <wininet.h>

namespace VuzErurid::Controller {

bool HasInternetConnection() {
  DWORD flags = 0;
  if (!::InternetGetConnectedState(&flags, 0)) return false;
  return (flags & (INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY |
                   INTERNET_CONNECTION_CONFIGURED)) != 0;
}

}  // namespace VuzErurid::Controller
