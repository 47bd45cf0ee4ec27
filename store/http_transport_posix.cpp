// One GET with libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/numbers.h"
#include "base/text.h"
#include "store/http_transport.h"

namespace VuzErurid::Controller {
namespace {

// State that the two libcurl callbacks share through their user pointer: the reply being built,
// whether the final headers have ended, whether the body is wanted, and whether the size limit was
// hit.
struct Transfer {
  HttpExchange reply;
  std::size_t bodyLimit = 0;
  bool headersDone = false;
  bool readBody = false;
  bool tooLarge = false;
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
  return text;
}

// The value of "Name: value" when the line's name is `name` (any letter case).
bool HeaderValue(std::string_view line, std::string_view name, std::string& value) {
  // The name must be followed directly by ':', so "Content-Types: x" or "Location : x" does not
  // match.
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  if (!EqualsNoCase(line.substr(0, name.size()), name)) return false;
  value = std::string(Trim(line.substr(name.size() + 1)));
  return true;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Trimming removes the CRLF, so the blank line ending a header block becomes empty.
  const std::string_view line = Trim(std::string_view(data, length));
  HttpExchange& reply = transfer->reply;
  if (line.substr(0, 5) == "HTTP/") {
    // A status line starts a new reply (an interim 1xx reply comes before the final one).
    reply = HttpExchange{};
    const std::size_t space = line.find(' ');
    // Three characters must follow the first space, e.g. "HTTP/1.1 200 OK" gives "200". An
    // unparseable code leaves status 0.
    if (space != std::string_view::npos && line.size() >= space + 4) {
      const std::string_view code = line.substr(space + 1, 3);
      if (const auto status = ParseDigits(code, 3)) reply.status = static_cast<int>(*status);
    }
    return length;
  }
  if (!line.empty()) {
    std::string value;
    if (HeaderValue(line, "Content-Type", value)) {
      reply.hasContentType = true;
      reply.contentType = value;
    } else if (HeaderValue(line, "Location", value)) {
      reply.location = value;
    }
    return length;
  }
  // The blank line closing a 1xx block is passed over, so headersDone is set only by the final
  // reply's blank line.
  if (reply.status >= 100 && reply.status < 200) return length;
  transfer->headersDone = true;
  const bool redirect = IsRedirectStatus(reply.status) && !reply.location.empty();
  // Returning less than length makes libcurl abort the transfer with an error. That is why the
  // outcome later rests on these flags rather than on the CURLcode.
  transfer->readBody = !redirect && reply.hasContentType && IsTextContentType(reply.contentType);
  // Ending here leaves a body that is not wanted unread.
  return transfer->readBody ? length : 0;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer->readBody) return 0;
  // The limit is checked before appending. For example, with 1 MiB and 1048000 bytes held, a
  // 1000-byte chunk sets tooLarge and nothing is appended.
  if (transfer->reply.body.size() + length > transfer->bodyLimit) {
    transfer->tooLarge = true;
    return 0;
  }
  transfer->reply.body.append(data, length);
  return length;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

HttpExchange HttpExchangeOnce(const std::string& url, const HttpUrl&, const HttpLimits& limits) {
  static std::once_flag initialised;
  // call_once runs the global init a single time even when several threads make their first
  // request together.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Transfer transfer;
  transfer.bodyLimit = limits.bodyLimit;
  const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return transfer.reply;
  CURL* handle = curl.get();

  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - std::chrono::steady_clock::now());
  // When the deadline has already passed, the default NoReply outcome is returned without any
  // request.
  if (left.count() <= 0) return transfer.reply;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "DuvOdedov2");
  // The whole transfer is bounded by the time left until the shared deadline, not by the step
  // time-out.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  if (limits.stepTimeoutMs > 0) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.stepTimeoutMs));
    // No byte for this long ends the transfer (libcurl counts in whole seconds).
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounds up, e.g. 1500 ms becomes 2 s at under 1 byte per second.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>((limits.stepTimeoutMs + 999) / 1000));
  }
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  const CURLcode result = curl_easy_perform(handle);
  HttpExchange& reply = transfer.reply;
  // The order matters: a redirect or non-text reply aborted in OnHeader ends with an error code,
  // yet is classed NotRead here, and a body over the limit is TooLarge.
  if (!transfer.headersDone) {
    reply.outcome = HttpExchange::Outcome::NoReply;
  } else if (!transfer.readBody) {
    reply.outcome = HttpExchange::Outcome::NotRead;
  } else if (transfer.tooLarge) {
    reply.outcome = HttpExchange::Outcome::TooLarge;
  } else if (result == CURLE_OK) {
    reply.outcome = HttpExchange::Outcome::Complete;
  } else {
    reply.outcome = HttpExchange::Outcome::Interrupted;
  }
  // Only a Complete reply keeps its body, so a partly read one never reaches HttpGet.
  if (reply.outcome != HttpExchange::Outcome::Complete) reply.body.clear();
  return std::move(reply);
}

}  // namespace VuzErurid::Controller
