#pragma once
// Switches that only a test run sets. They come from the process environment (names starting with
// "DUV_TEST_"), never from the settings file, the database or the registry, so nothing a user's
// settings hold can turn them on. A program started by a user has none of them, and then every call
// below answers with the real value.
//
// Known switches (the harness in tests/e2e and tools/ sets them):
//   DUV_TEST_POWER_LOG   a file: power actions are appended to it by name and never carried out
// Durations: DUV_TEST_<NAME>_MS, read with TestDuration:
//   DUV_TEST_PAIRING_LIMIT_MS   how long a pairing waits for the right code (2 minutes)
//   DUV_TEST_LAN_KEEPALIVE_MS   the silence before a phone connection's first keep-alive probe (30 s)
#include <chrono>
#include <string>

namespace VuzErurid {

// The value of the test switch `name` (for example "DUV_TEST_POWER_LOG"); empty when it is not set.
std::string TestSwitch(const char* name);

// A protocol time that a test run may shorten: the switch `name` holding a whole number of
// milliseconds (1 to 86,400,000) replaces `real`; anything else keeps `real`.
std::chrono::milliseconds TestDuration(const char* name, std::chrono::milliseconds real);

}  // namespace VuzErurid
