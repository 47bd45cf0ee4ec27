#pragma once
// Blocking HTTP(S) GET for the web service: the relay's web API, the version check and the usage record.
// One call, one request: nothing is shared between calls, so several threads may call at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace VuzErurid::Controller {

// The largest body HttpGet returns; a longer one counts as a failure.
inline constexpr std::size_t kHttpBodyLimit = 1024 * 1024;
// The whole request, redirects included, ends within this time when the caller gives no time-out.
inline constexpr std::chrono::milliseconds kHttpDefaultDeadline{60000};
// Redirects followed before the request fails.
inline constexpr int kHttpRedirectLimit = 5;

// GET `url` (UTF-8, "http://" or "https://"). `status` receives the HTTP status code of the last reply,
// and stays 0 when no reply was obtained. `timeoutMs` > 0 bounds connecting, sending and each wait for
// reply bytes, and the whole request to three times that; 0 bounds the whole request (and so each step)
// by kHttpDefaultDeadline. The call returns by that deadline whatever the server does (a handshake or
// headers trickled byte by byte included): with WinINet a request past it is cut off from outside.
// The body is returned only when the reply is complete and typed as text ("text/..." or
// "application/json", in any letter case); it ends at its first NUL byte. Every failure (bad URL, another
// scheme, network error, certificate not trusted, time-out, another content type, body over
// kHttpBodyLimit, a redirect to anything but https) returns an empty body. Redirects are followed only
// to https addresses. Never throws.
std::string HttpGet(const std::string& url, int& status, int timeoutMs);

// The signature of HttpGet, so that the web API calls can be run against a stand-in.
using HttpFetch = std::function<std::string(const std::string& url, int& status, int timeoutMs)>;

// The parts of an http(s) URL. Only absolute http and https URLs with a host and printable ASCII
// characters are accepted; user information ("user@host") is not.
struct HttpUrl {
  bool secure = false;  // https
  std::string host;     // as written; an IPv6 address keeps its brackets
  std::uint16_t port = 0;
  std::string target;  // path and query, at least "/"
};
bool ParseHttpUrl(std::string_view url, HttpUrl& out);

// True when a reply of this Content-Type is read: "text/..." or "application/json" (with or without
// parameters), compared without regard to letter case. A missing or empty type is not text.
bool IsTextContentType(std::string_view contentType);

// Where a redirect from `from` to `location` leads: an absolute https URL, or a path ("/...") on the same
// https server. Empty when the redirect must not be followed.
std::string RedirectTarget(const HttpUrl& from, std::string_view location);

// Percent-encodes everything but the unreserved characters (letters, digits, "-", ".", "_", "~").
std::string PercentEncode(std::string_view text);

}  // namespace VuzErurid::Controller
