#include "base/test_switches.h"

#include <cstring>

#include "base/local_platform.h"

namespace VuzErurid {

std::string TestSwitch(const char* name) {
  if (name == nullptr || std::strncmp(name, "DUV_TEST_", 9) != 0) return {};
  return LocalPlatform::ReadEnvironment(name);
}

std::chrono::milliseconds TestDuration(const char* name, std::chrono::milliseconds real) {
  const std::string text = TestSwitch(name);
  if (text.empty() || text.size() > 8) return real;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return real;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 86400000) return real;
  return std::chrono::milliseconds(value);
}

}  // namespace VuzErurid
