#pragma once
// Which web addresses the program may take answers from when the answers steer it: the web API (the relay
// look-up, the pincode, the update check) and the download sites handed to the maker's launcher.
#include <string_view>

namespace VuzErurid {

// True for an https address, and for a plain http address whose host is a loopback address written as
// such (127.x.x.x or [::1]); the tests' stand-in services live there. Anything else, a plain http address
// on the network above all, is refused: anyone on the path could write its answers.
bool IsTrustedServiceAddress(std::string_view url);

}  // namespace VuzErurid
