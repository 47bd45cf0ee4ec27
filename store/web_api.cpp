/*
 * Validates the relay web API's XML replies and sends its three GET requests. Each RelayWebApi
 * call builds a path and query and goes through Fetch, which refuses an empty or untrusted address
 * and any status other than 200. The body then goes to a Parse…Reply function, which reads it with
 * RootTexts and checks each text with IsUnicastIpv4, PincodeNumber or ParseDigits. Service
 * addresses start from the build macros, and each can be replaced by its own setting.
 */
#include "store/web_api.h"

#include "store/local_settings.h"
#include "base/numbers.h"
#include "base/web_address.h"

#include "base/xml_document.h"

#include <algorithm>
#include <array>
#include <cstdio>

#ifndef DUV_WEB_API_URL
// With this empty default, the web API stays switched off unless the build defines the macro.
#define DUV_WEB_API_URL ""
#endif
#ifndef DUV_USAGE_LOG_URL
#define DUV_USAGE_LOG_URL ""
#endif

namespace VuzErurid::Controller {
namespace {

// The texts of the named elements under the document's "root" element; nullopt when the body is not XML,
// has no "root", or one of the elements is missing, has no text as its first child, or empty text.
template <std::size_t N>
std::optional<std::array<std::string, N>> RootTexts(const std::string& body, const char* const (&names)[N]) {
  XmlDocument document;
  if (!document.Load(body)) return std::nullopt;
  const tinyxml2::XMLElement* root = document.FirstChildElement("root");
  if (root == nullptr) return std::nullopt;
  std::array<std::string, N> texts;
  for (std::size_t i = 0; i < N; ++i) {
    const tinyxml2::XMLElement* element = root->FirstChildElement(names[i]);
    if (element == nullptr) return std::nullopt;
    const tinyxml2::XMLNode* first = element->FirstChild();
    const tinyxml2::XMLText* text = first != nullptr ? first->ToText() : nullptr;
    if (text == nullptr || text->Value() == nullptr || *text->Value() == '\0') return std::nullopt;
    texts[i] = text->Value();
  }
  return texts;
}

std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

WebServiceAddresses BuiltInWebServiceAddresses() { return {DUV_WEB_API_URL, DUV_USAGE_LOG_URL}; }

WebServiceAddresses ResolveWebServiceAddresses(
    const std::function<std::optional<std::string>(const std::string& name)>& lookup) {
  WebServiceAddresses addresses = BuiltInWebServiceAddresses();
  // An empty lookup means there are no settings, so the built-in pair is returned unchanged.
  if (!lookup) return addresses;
  if (const auto webApi = lookup(kWebApiUrlSetting); webApi && !webApi->empty()) addresses.webApi = *webApi;
  if (const auto usageLog = lookup(kUsageLogUrlSetting); usageLog && !usageLog->empty()) {
    addresses.usageLog = *usageLog;
  }
  return addresses;
}

WebServiceAddresses ConfiguredWebServiceAddresses() {
  return ResolveWebServiceAddresses(
      [](const std::string& name) -> std::optional<std::string> { return ReadLocalSetting(name); });
}

bool IsUnicastIpv4(std::string_view text) {
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const std::size_t dot = text.find('.');
    // Each of the first three parts ends at a dot; the fourth part takes the rest of the text,
    // dots included, and ParseDigits decides whether it is valid.
    const std::string_view part = i < 3 ? text.substr(0, dot) : text;
    if (i < 3 && dot == std::string_view::npos) return false;
    // A lone "0" is allowed, but "010" is refused.
    if (part.size() > 1 && part.front() == '0') return false;
    const auto value = ParseDigits(part, 3);
    if (!value || *value > 255) return false;
    values[i] = static_cast<int>(*value);
    if (i < 3) text.remove_prefix(dot + 1);
  }
  return values[0] != 0 && values[0] < 224;
}

std::optional<int> PincodeNumber(std::string_view text) {
  const auto value = ParseDigits(text, 4);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<RelayAddress> ParseFindRelayReply(const std::string& body) {
  static const char* const names[] = {"ip", "port"};
  const auto texts = RootTexts(body, names);
  if (!texts || !IsUnicastIpv4((*texts)[0])) return std::nullopt;
  const auto port = ParseDigits((*texts)[1], 5);
  // Zero and anything above 65535 are refused before the cast, so the uint16_t never wraps.
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  return RelayAddress{(*texts)[0], static_cast<std::uint16_t>(*port)};
}

std::optional<PincodeGrant> ParseGetPincodeReply(const std::string& body) {
  static const char* const names[] = {"pincode", "alivetime"};
  const auto texts = RootTexts(body, names);
  if (!texts) return std::nullopt;
  const auto number = PincodeNumber((*texts)[0]);
  // At most nine digits means the value is at most 999,999,999, which fits in an int.
  const auto life = ParseDigits((*texts)[1], 9);
  if (!number || !life) return std::nullopt;
  char pincode[8];
  // A pincode of 42 at most 9999 becomes "0042"; four digits plus the terminator fit in the 8-byte
  // buffer.
  std::snprintf(pincode, sizeof pincode, "%04d", *number);
  return PincodeGrant{pincode, static_cast<int>(*life)};
}

bool ParseDeletePincodeReply(const std::string& body) {
  static const char* const names[] = {"retVal"};
  const auto texts = RootTexts(body, names);
  // Only the exact text "0" counts as success; "00" fails.
  return texts && (*texts)[0] == "0";
}

RelayWebApi::RelayWebApi(std::string baseUrl, HttpFetch fetch)
    : baseUrl(WithoutTrailingSlash(std::move(baseUrl))), fetch(std::move(fetch)) {}

std::optional<std::string> RelayWebApi::Fetch(const std::string& pathAndQuery) const {
  // A plain http address on the network is never asked: its answers name the relay the phones' sessions
  // go through.
  if (baseUrl.empty() || !fetch || !IsTrustedServiceAddress(baseUrl)) return std::nullopt;
  try {
    // Status starts at 0, so a fetch that never sets it counts as a failure.
    int status = 0;
    std::string body = fetch(baseUrl + pathAndQuery, status, kTimeoutMs);
    if (status != 200) return std::nullopt;
    return body;
  } catch (...) {
    return std::nullopt;
  }
}

bool RelayWebApi::FindRelay(std::string& address, std::uint16_t& port) const {
  const auto body = Fetch("/remote/findRelay.php");
  if (!body) return false;
  const auto relay = ParseFindRelayReply(*body);
  if (!relay) return false;
  // The outputs are written only after the reply passes its check; on false the caller's values
  // stay as they were.
  address = relay->address;
  port = relay->port;
  return true;
}

bool RelayWebApi::GetPincode(const std::string& pcIdentifier, std::string& pincode, int& lifeSeconds) const {
  // Percent-encoding the identifier stops characters such as '&' from adding query parameters.
  const auto body = Fetch("/remote/getPincode.php?udid=" + PercentEncode(pcIdentifier));
  if (!body) return false;
  const auto grant = ParseGetPincodeReply(*body);
  if (!grant) return false;
  pincode = grant->pincode;
  lifeSeconds = grant->lifeSeconds;
  return true;
}

bool RelayWebApi::DeletePincode(const std::string& pcIdentifier, const std::string& pincode) const {
  const auto number = PincodeNumber(pincode);
  // A pincode that is not 1 to 4 digits is refused locally, and no request is sent.
  if (!number) return false;
  const auto body =
      Fetch("/remote/delPincode.php?udid=" + PercentEncode(pcIdentifier) + "&pincode=" + std::to_string(*number));
  // True requires both a 200 reply and a retVal of "0".
  return body && ParseDeletePincodeReply(*body);
}

}  // namespace VuzErurid::Controller
