/*
 * Reads test-only switches from the environment, falling back to real values.
 */
#include "base/test_switches.h"

#include <cstring>

#include "base/local_platform.h"
#include "base/numbers.h"

namespace VuzErurid {

std::string TestSwitch(const char* name) {
  // Any other name answers empty, so no other environment variable is read here.
  if (name == nullptr || std::strncmp(name, "DUV_TEST_", 9) != 0) return {};
  return LocalPlatform::ReadEnvironment(name);
}

std::chrono::milliseconds TestDuration(const char* name, std::chrono::milliseconds real) {
  const std::string text = TestSwitch(name);
  const auto value = ParseDigits(text, 8, 1, 86400000);
  return value ? std::chrono::milliseconds(*value) : real;
}

}  // namespace VuzErurid
