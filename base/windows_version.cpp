/*
 * Asks the Windows major version once, keeps it behind a mutex, and can forget it so the next call
 * asks again.
 */
#include "base/windows_version.h"

#include <mutex>
#include <optional>

#include "base/local_platform.h"

namespace VuzErurid {

namespace {

struct KeptVersion {
  std::mutex lock;
  std::optional<int> windowsMajor;
};

KeptVersion& Kept() {
  static KeptVersion state;
  return state;
}

}  // namespace

// The lock only guards the kept value; the system is asked without it.
int WindowsMajorVersion() {
  KeptVersion& state = Kept();
  {
    std::lock_guard guard(state.lock);
    if (state.windowsMajor) return *state.windowsMajor;
  }
  const int major = LocalPlatform::AskWindowsMajor();
  std::lock_guard guard(state.lock);
  // Two first callers may both ask; the first stored answer wins, so all callers get one value.
  if (!state.windowsMajor) state.windowsMajor = major;
  return *state.windowsMajor;
}

// RunsOnWindows is tested first, so elsewhere the version is never asked.
bool IsLegacyWindows() { return LocalPlatform::RunsOnWindows() && WindowsMajorVersion() < 6; }

void ForgetWindowsVersion() {
  KeptVersion& state = Kept();
  std::lock_guard guard(state.lock);
  state.windowsMajor.reset();
}

}  // namespace VuzErurid
