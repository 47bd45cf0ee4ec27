#include "controller/power.h"

namespace VuzErurid::Controller {

// Nothing here may switch the machine off: the caller supplies what it wants done instead.
std::unique_ptr<IPowerActions> CreateSystemPowerActions() { return nullptr; }

}  // namespace VuzErurid::Controller
