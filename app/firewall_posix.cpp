// There is no Windows firewall here: both operations report failure and change nothing.
#include "app/firewall.h"

namespace VuzErurid::App {

bool RegisterInFirewall(int) { return false; }
bool UnregisterFromFirewall() { return false; }

}  // namespace VuzErurid::App
