// Natively there is no Windows to describe and no version resource: the description is empty and the
// version is the one the build gives the program (the same number the Windows resource carries).
#include "store/identity_platform.h"

namespace VuzErurid::IdentityPlatform {

std::string DescribeOs() { return {}; }
std::string GetOwnVersion() { return DUV_VERSION; }

}  // namespace VuzErurid::IdentityPlatform
