#pragma once
// Switches that only a test run sets. They come from the process environment (names starting with
// "DUV_TEST_"), never from the settings file, the database or the registry, so nothing a user's
// settings hold can turn them on. A program started by a user has none of them, and then every call
// below answers with the real value.
//
// Known switches (the harness in tests/e2e and tools/ sets them):
//   DUV_TEST_POWER_LOG   a file: power actions are appended to it by name and never carried out
// Durations: DUV_TEST_<NAME>_MS, read with TestDuration (tests/e2e/lab/protocol_times.py sets most of them):
//   DUV_TEST_FIRST_MESSAGE_MS  a new connection's first message (the login) must be in (real 30,000)
//   DUV_TEST_CODE_TICK_MS      one second of the pairing code's count-down; a code is renewed after 31 of
//                              them (real 1,000)
//   DUV_TEST_PAIRING_LIMIT_MS  how long a pairing waits for the right code (real 120,000)
//   DUV_TEST_LAN_KEEPALIVE_MS  the silence before a phone connection's first keep-alive probe (real 30,000)
//   DUV_TEST_PLAYLIST_KEEP_MS  how long a temporary playlist file stays after its player's launch (real 60,000)
//   DUV_TEST_NETWORK_GRACE_MS  the program's wait for a network connection at start (real 30,000)
#include <chrono>
#include <string>

namespace VuzErurid {

// The value of the test switch `name` (for example "DUV_TEST_POWER_LOG"); empty when it is not set.
std::string TestSwitch(const char* name);

// A protocol time that a test run may shorten: the switch `name` holding a whole number of
// milliseconds (1 to 86,400,000) replaces `real`; anything else keeps `real`.
std::chrono::milliseconds TestDuration(const char* name, std::chrono::milliseconds real);

}  // namespace VuzErurid
