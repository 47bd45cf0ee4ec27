#pragma once
// The relay's web API: where the relay server is, and the pincode with which a phone finds this PC
// through it. Replies are small XML documents under a "root" element, checked before use.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/http_client.h"

namespace VuzErurid::Controller {

// Where the web service lives. The built-in addresses come from the build (DUV_WEB_API_URL and
// DUV_USAGE_LOG_URL) and are empty unless a build sets them; an empty address switches its requests off,
// so that nothing is sent anywhere.
struct WebServiceAddresses {
  std::string webApi;    // scheme and server, such as "https://api.example.org"; requests add "/remote/..."
  std::string usageLog;  // an address ending in "/remote"; the usage record adds "/playing?..."
};
WebServiceAddresses BuiltInWebServiceAddresses();

// The setting names under which a user keeps their own addresses.
inline constexpr const char* kWebApiUrlSetting = "WebApiUrl";
inline constexpr const char* kUsageLogUrlSetting = "UsageLogUrl";
// The built-in addresses, each replaced by its setting when `lookup` has one (an empty setting keeps the
// built-in address).
WebServiceAddresses ResolveWebServiceAddresses(
    const std::function<std::optional<std::string>(const std::string& name)>& lookup);
// The addresses in use: the built-in ones, replaced by the settings of the program's settings file.
WebServiceAddresses ConfiguredWebServiceAddresses();

struct RelayAddress {
  std::string address;  // dotted IPv4 address
  std::uint16_t port = 0;
};

struct PincodeGrant {
  std::string pincode;  // four digits
  int lifeSeconds = 0;
};

// The reply checks, on the body of a 200 reply.
// findRelay: "root" with "ip" (a dotted IPv4 unicast address) and "port" (1 to 65535).
std::optional<RelayAddress> ParseFindRelayReply(const std::string& body);
// getPincode: "root" with "pincode" (1 to 4 digits, zero-padded to 4) and "alivetime" (digits).
std::optional<PincodeGrant> ParseGetPincodeReply(const std::string& body);
// delPincode: "root" with "retVal" exactly "0".
bool ParseDeletePincodeReply(const std::string& body);

// A dotted IPv4 address of four decimal numbers (no leading zeros) that one host may have: not 0.x.x.x,
// not multicast, not the reserved or broadcast range 240.0.0.0 and above.
bool IsUnicastIpv4(std::string_view text);
// The number a pincode text stands for; nullopt unless it is 1 to 4 digits.
std::optional<int> PincodeNumber(std::string_view text);

// The three calls, each one GET with a 1000 ms time-out. Every failure (no address, no reply, a status
// other than 200, a reply that fails its check) returns false; with an empty address, or a plain http one
// that is not a loopback address (IsTrustedServiceAddress), nothing is sent.
class RelayWebApi {
 public:
  static constexpr int kTimeoutMs = 1000;

  explicit RelayWebApi(std::string baseUrl, HttpFetch fetch = HttpGet);

  bool FindRelay(std::string& address, std::uint16_t& port) const;
  bool GetPincode(const std::string& pcIdentifier, std::string& pincode, int& lifeSeconds) const;
  // The pincode is sent as its number ("0042" as 42).
  bool DeletePincode(const std::string& pcIdentifier, const std::string& pincode) const;

 private:
  std::optional<std::string> Fetch(const std::string& pathAndQuery) const;

  std::string baseUrl;
  HttpFetch fetch;
};

}  // namespace VuzErurid::Controller
