// One GET with WinINet.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "store/http_transport.h"

namespace VuzErurid::Controller {
namespace {

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle(handle) {}
  ~InternetHandle() {
    if (handle != nullptr) ::InternetCloseHandle(handle);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle; }

 private:
  HINTERNET handle;
};

// A header of the reply as UTF-8; false when the reply has none.
bool QueryHeader(HINTERNET request, DWORD info, std::string& value) {
  DWORD bytes = 0;
  if (::HttpQueryInfoW(request, info, nullptr, &bytes, nullptr) ||
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0 || bytes > 64 * 1024) {
    return false;
  }
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!::HttpQueryInfoW(request, info, text.data(), &bytes, nullptr)) return false;
  text.resize(std::min<std::size_t>(bytes / sizeof(wchar_t), text.size()));
  value = ToUtf8(text);
  return true;
}

// Without a time-out of the caller's, a step may last until the deadline of the whole request (the system's
// own defaults may be unbounded: Wine waits for a reply for ever).
void SetTimeouts(HINTERNET handle, const HttpLimits& limits) {
  long long ms = limits.stepTimeoutMs;
  if (ms <= 0) {
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - std::chrono::steady_clock::now())
             .count();
    ms = std::max(ms, 1LL);
  }
  DWORD timeout = static_cast<DWORD>(std::min<long long>(ms, 0x7FFFFFFF));
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    ::InternetSetOptionW(handle, option, &timeout, sizeof timeout);
  }
}

bool PastDeadline(const HttpLimits& limits) { return std::chrono::steady_clock::now() >= limits.deadline; }

}  // namespace

HttpExchange HttpExchangeOnce(const std::string&, const HttpUrl& parts, const HttpLimits& limits) {
  HttpExchange reply;
  const InternetHandle session(::InternetOpenW(L"DuvOdedov2", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (session.get() == nullptr) return reply;
  SetTimeouts(session.get(), limits);
  std::string host = parts.host;
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  const InternetHandle connection(::InternetConnectW(session.get(), ToWide(host).c_str(), parts.port, nullptr,
                                                     nullptr, INTERNET_SERVICE_HTTP, 0, 1));
  if (connection.get() == nullptr) return reply;
  DWORD flags = INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_UI;
  if (parts.secure) flags |= INTERNET_FLAG_SECURE;
  const InternetHandle request(::HttpOpenRequestW(connection.get(), L"GET", ToWide(parts.target).c_str(), nullptr,
                                                  nullptr, nullptr, flags, 1));
  if (request.get() == nullptr) return reply;
  // Wine takes the send and receive time-outs only from the request handle; Windows from either.
  SetTimeouts(request.get(), limits);
  if (!::HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) return reply;

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
    return reply;
  }
  reply.status = static_cast<int>(status);
  reply.hasContentType = QueryHeader(request.get(), HTTP_QUERY_CONTENT_TYPE, reply.contentType);
  QueryHeader(request.get(), HTTP_QUERY_LOCATION, reply.location);
  const bool redirect = IsRedirectStatus(reply.status) && !reply.location.empty();
  if (redirect || !reply.hasContentType || !IsTextContentType(reply.contentType)) {
    reply.outcome = HttpExchange::Outcome::NotRead;
    return reply;
  }

  // Each read takes only what has arrived, so that the deadline is looked at between waits; a single wait
  // is bounded by the receive time-out.
  std::vector<char> buffer(16 * 1024);
  reply.outcome = HttpExchange::Outcome::Interrupted;
  for (;;) {
    if (PastDeadline(limits)) break;
    DWORD available = 0;
    if (!::InternetQueryDataAvailable(request.get(), &available, 0, 0)) break;
    if (PastDeadline(limits)) break;
    if (available == 0) {
      reply.outcome = HttpExchange::Outcome::Complete;
      break;
    }
    const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
    DWORD got = 0;
    if (!::InternetReadFile(request.get(), buffer.data(), wanted, &got)) break;
    if (got == 0) {
      reply.outcome = HttpExchange::Outcome::Complete;
      break;
    }
    if (reply.body.size() + got > limits.bodyLimit) {
      reply.outcome = HttpExchange::Outcome::TooLarge;
      break;
    }
    reply.body.append(buffer.data(), got);
  }
  if (reply.outcome != HttpExchange::Outcome::Complete) reply.body.clear();
  return reply;
}

}  // namespace VuzErurid::Controller
