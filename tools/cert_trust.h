#pragma once
// Tests only: makes the system trust a test certificate authority for HTTPS, and forgets it again.
#include <string>

namespace VuzErurid::Controller {

enum class TrustResult { Done, Failed, Unsupported };

// pemPath: a PEM file with one certificate, added to (or removed from) the current user's root store.
TrustResult TrustTestAuthority(const std::string& pemPath);
TrustResult UntrustTestAuthority(const std::string& pemPath);

}  // namespace VuzErurid::Controller
