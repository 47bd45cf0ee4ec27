#include <windows.h>

#include "base/scoped_win.h"
#include "controller/power.h"

namespace VuzErurid::Controller {
namespace {

// Enables the shut-down privilege of this process; false when it could not be fully enabled.
bool EnableShutdownPrivilege() {
  ScopedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Receive())) return false;
  TOKEN_PRIVILEGES privileges{};
  bool ok = LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid) != 0;
  if (ok) {
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Also "not all assigned" leaves an error code: then nothing is done.
    ok = AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr) != 0 &&
         GetLastError() == ERROR_SUCCESS;
  }
  return ok;
}

// The program's real power functions. Only the tray program uses them; tests and the headless host never do.
class SystemPowerActions final : public IPowerActions {
 public:
  void Carry(int action) override {
    if (!EnableShutdownPrivilege()) return;
    switch (action) {
      case kPowerOff: ExitWindowsEx(EWX_POWEROFF, 0); break;
      case kPowerRestart: ExitWindowsEx(EWX_REBOOT, 0); break;
      case kPowerSleep:
        SetSystemPowerState(FALSE, TRUE);  // suspend, not hibernate; forced
        break;
      default: break;
    }
  }
};

}  // namespace

std::unique_ptr<IPowerActions> CreateSystemPowerActions() { return std::make_unique<SystemPowerActions>(); }

}  // namespace VuzErurid::Controller
