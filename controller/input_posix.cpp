#include "controller/input.h"

namespace VuzErurid::Controller {

// No desktop session to inject into here: callers supply their own device.
std::unique_ptr<IInputDevice> CreateSystemInputDevice() { return nullptr; }

}  // namespace VuzErurid::Controller
