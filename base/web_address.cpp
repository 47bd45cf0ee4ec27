/*
 * Decides whether a service address may be used: any https address, or plain http only to a
 * literal loopback host.
 */
#include "base/web_address.h"

#include "base/numbers.h"
#include "base/text.h"

namespace VuzErurid {
namespace {

// 127.0.0.0/8 in dotted decimal: four numbers of 1 to 3 digits, each at most 255, the first 127.
bool IsLoopbackIpv4(std::string_view host) {
  int parts = 0;
  while (!host.empty()) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    const auto value = ParseDigits(part, 3, 0, 255);
    if (!value || (parts == 0 && *value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
    if (host.empty()) return false;  // a trailing dot
  }
  return parts == 4;
}

}  // namespace

bool IsTrustedServiceAddress(std::string_view url) {
  if (StartsWithNoCase(url, "https://")) return url.size() > 8;
  if (!StartsWithNoCase(url, "http://")) return false;
  std::string_view authority = url.substr(7);
  // The host and port end at the first /, ? or #.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  if (authority.substr(0, 5) == "[::1]") {
    const std::string_view rest = authority.substr(5);
    // Only "[::1]" alone or followed by a port passes.
    return rest.empty() || rest.front() == ':';
  }
  return IsLoopbackIpv4(authority.substr(0, authority.find(':')));
}

}  // namespace VuzErurid
