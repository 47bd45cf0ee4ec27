/*
 * Parses and checks http(s) URLs and drives HttpGet. Each round parses the current URL and runs
 * one exchange through HttpExchangeOnce, then either follows a redirect through RedirectTarget or
 * returns the body. One deadline, fixed before the first round, covers every round, so redirects
 * share a single time budget. Helpers decide which content types are read and percent-encode text.
 */
#include "store/http_client.h"

#include <algorithm>
#include <cctype>

#include "base/numbers.h"
#include "base/text.h"
#include "store/http_transport.h"

namespace VuzErurid::Controller {
namespace {

bool IsHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_'; }

bool ParsePort(std::string_view text, std::uint16_t& port) {
  const auto value = ParseDigits(text, 5, 1, 65535);
  if (!value) return false;
  port = static_cast<std::uint16_t>(*value);
  return true;
}

}  // namespace

bool ParseHttpUrl(std::string_view url, HttpUrl& out) {
  for (char c : url) {
    if (c < 0x21 || c > 0x7E) return false;  // spaces, controls and non-ASCII bytes
  }
  HttpUrl parts;
  std::string_view rest;
  if (StartsWithNoCase(url, "https://")) {
    parts.secure = true;
    parts.port = 443;
    rest = url.substr(8);
  } else if (StartsWithNoCase(url, "http://")) {
    parts.port = 80;
    rest = url.substr(7);
  } else {
    return false;
  }
  // The authority ends at the first '/', '?' or '#'. When there is none, find_first_of gives npos,
  // which min clamps to the size. For example, "h:8080?q" splits into authority "h:8080" and
  // target "?q".
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view target = rest.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) return false;

  std::string_view host;
  std::string_view portText;
  bool hasPort = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    // close < 3 requires at least two characters between the brackets, so "[]" and "[a]" fail.
    if (close == std::string_view::npos || close < 3) return false;
    host = authority.substr(0, close + 1);
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (!std::all_of(inside.begin(), inside.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
        })) {
      return false;
    }
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      portText = after.substr(1);
      hasPort = true;
    }
  } else {
    // The first colon splits host from port. A colon followed by nothing still counts as a given
    // port, and that empty text then goes to ParsePort.
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      hasPort = true;
    }
    if (!std::all_of(host.begin(), host.end(), IsHostChar)) return false;
  }
  if (host.empty()) return false;
  if (hasPort && !ParsePort(portText, parts.port)) return false;

  // The fragment is dropped. A target left starting with '?' or empty gets a leading '/', e.g.
  // "?q" becomes "/?q".
  target = target.substr(0, std::min(target.find('#'), target.size()));
  parts.host = std::string(host);
  parts.target = (target.empty() || target.front() != '/') ? "/" + std::string(target) : std::string(target);
  out = std::move(parts);
  return true;
}

bool IsTextContentType(std::string_view contentType) {
  return StartsWithNoCase(contentType, "text/") || StartsWithNoCase(contentType, "application/json");
}

std::string RedirectTarget(const HttpUrl& from, std::string_view location) {
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) location.remove_prefix(1);
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) location.remove_suffix(1);
  HttpUrl parts;
  if (StartsWithNoCase(location, "https://")) {
    return ParseHttpUrl(location, parts) ? std::string(location) : std::string();
  }
  // A path on the same server keeps the scheme, so only an https origin may use one.
  if (!from.secure || location.empty() || location.front() != '/' || location.substr(0, 2) == "//") return {};
  std::string url = "https://" + from.host;
  if (from.port != 443) url += ":" + std::to_string(from.port);
  url += location;
  return ParseHttpUrl(url, parts) ? url : std::string();
}

std::string PercentEncode(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      // The high nibble comes first, then the low one, e.g. a space (0x20) becomes "%20".
      out.push_back(digits[byte >> 4]);
      out.push_back(digits[byte & 0x0F]);
    }
  }
  return out;
}

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string HttpGet(const std::string& url, int& status, int timeoutMs) {
  try {
    status = 0;
    HttpLimits limits;
    limits.stepTimeoutMs = std::max(timeoutMs, 0);
    // timeoutMs 1000 gives each step 1000 ms and the whole request 3000 ms. Zero or a negative
    // value gives steps 0 (system default) and the 60 s kHttpDefaultDeadline.
    limits.deadline = std::chrono::steady_clock::now() +
                      (timeoutMs > 0 ? std::chrono::milliseconds(3LL * timeoutMs) : kHttpDefaultDeadline);
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
      HttpUrl parts;
      if (!ParseHttpUrl(current, parts)) return {};
      if (std::chrono::steady_clock::now() >= limits.deadline) return {};
      HttpExchange reply = HttpExchangeOnce(current, parts, limits);
      if (reply.outcome == HttpExchange::Outcome::NoReply) return {};
      // status is set before the redirect and completeness checks, so a failed call still reports
      // the last reply's code.
      status = reply.status;
      if (IsRedirectStatus(reply.status) && !reply.location.empty()) {
        // Redirects 0 to 4 are followed, so with a limit of 5 the sixth redirect reply fails.
        if (redirects >= kHttpRedirectLimit) return {};
        current = RedirectTarget(parts, reply.location);
        if (current.empty()) return {};
        continue;
      }
      // Any non-redirect reply that is not Complete (NotRead, TooLarge, Interrupted) yields an
      // empty body.
      if (reply.outcome != HttpExchange::Outcome::Complete) return {};
      if (!reply.hasContentType || !IsTextContentType(reply.contentType)) return {};
      std::string body = std::move(reply.body);
      const std::size_t nul = body.find('\0');
      if (nul != std::string::npos) body.resize(nul);
      return body;
    }
  } catch (...) {
    return {};
  }
}

}  // namespace VuzErurid::Controller
