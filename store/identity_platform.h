#pragma once
// What the identity needs from the system (identity_win.cpp, identity_posix.cpp).
#include <string>

namespace VuzErurid::IdentityPlatform {

std::string DescribeOs();
std::string GetOwnVersion();

}  // namespace VuzErurid::IdentityPlatform
