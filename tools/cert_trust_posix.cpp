// Natively the HTTP library trusts what the system's CA bundle holds; tests do not change it.
#include "tools/cert_trust.h"

namespace VuzErurid::Controller {

TrustResult TrustTestAuthority(const std::string&) { return TrustResult::Unsupported; }
TrustResult UntrustTestAuthority(const std::string&) { return TrustResult::Unsupported; }

}  // namespace VuzErurid::Controller
