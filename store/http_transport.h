#pragma once
// One HTTP GET without redirects, done by the platform's HTTP library (WinINet on Windows, libcurl
// elsewhere). Used by HttpGet, which adds the rules that are the same everywhere.
#include <chrono>
#include <cstddef>
#include <string>

#include "store/http_client.h"

namespace VuzErurid::Controller {

struct HttpExchange {
  enum class Outcome {
    Complete,     // the reply and its whole body (if it was read) arrived
    NoReply,      // no reply: refused, unreachable, certificate not trusted, timed out before the reply
    NotRead,      // a reply, whose body was not read (redirect, or a content type that is not text)
    TooLarge,     // the body grew beyond the limit
    Interrupted,  // the body stopped early: time-out, deadline or connection lost
  };
  Outcome outcome = Outcome::NoReply;
  int status = 0;
  bool hasContentType = false;
  std::string contentType;
  std::string location;  // the Location header of a redirect
  std::string body;      // raw bytes
};

struct HttpLimits {
  int stepTimeoutMs = 0;                           // connect, send, each receive wait; 0: system default
  std::chrono::steady_clock::time_point deadline;  // the whole exchange ends by then
  std::size_t bodyLimit = kHttpBodyLimit;
};

// True for a status whose Location is to be considered (301, 302, 303, 307, 308).
bool IsRedirectStatus(int status);

// Sends the request for `url` (already checked by ParseHttpUrl) and reads the reply. The body is read only
// when the status is not a redirect and the content type is text (IsTextContentType).
HttpExchange HttpExchangeOnce(const std::string& url, const HttpUrl& parts, const HttpLimits& limits);

}  // namespace VuzErurid::Controller
