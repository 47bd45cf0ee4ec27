// One GET with WinINet.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/text.h"
#include "store/http_transport.h"

namespace VuzErurid::Controller {
namespace {

constexpr int kMaxExchangeThreads = 16;

// The handles of one exchange. The exchange runs on a thread of its own; when the deadline passes first,
// the caller cuts it off: the handles are closed from outside, which makes a call blocked on them return
// (on Windows; elsewhere the thread ends by its own time-outs), and the caller returns at once.
class Exchange {
 public:
  // Takes a new handle; false (and the handle closed) when the exchange was cut off meanwhile.
  bool Adopt(HINTERNET& slot, HINTERNET handle) {
    const std::lock_guard<std::mutex> guard(lock);
    if (handle == nullptr) return false;
    if (cutOff) {
      ::InternetCloseHandle(handle);
      return false;
    }
    slot = handle;
    return true;
  }
  // A handle to call with; null once the exchange was cut off.
  HINTERNET Use(HINTERNET Exchange::*slot) {
    const std::lock_guard<std::mutex> guard(lock);
    return cutOff ? nullptr : this->*slot;
  }
  void CloseAll() {
    const std::lock_guard<std::mutex> guard(lock);
    CloseLocked();
  }
  // The result, or the exchange cut off when the deadline passes first.
  HttpExchange Await(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> guard(lock);
    if (!finished.wait_until(guard, deadline, [&] { return done; })) {
      cutOff = true;
      CloseLocked();
      return {};
    }
    return std::move(result);
  }
  void Finish(HttpExchange reply) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      result = std::move(reply);
      done = true;
    }
    finished.notify_all();
  }

  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;

 private:
  void CloseLocked() {
    // Children first; each handle is closed once, by whoever comes first.
    for (HINTERNET* h : {&request, &connection, &session}) {
      if (*h != nullptr) ::InternetCloseHandle(*h);
      *h = nullptr;
    }
  }

  std::mutex lock;
  std::condition_variable finished;
  bool cutOff = false;
  bool done = false;
  HttpExchange result;
};

// A header of the reply as UTF-8; false when the reply has none.
bool QueryHeader(HINTERNET request, DWORD info, std::string& value) {
  DWORD bytes = 0;
  if (::HttpQueryInfoW(request, info, nullptr, &bytes, nullptr) || ::GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      bytes == 0 || bytes > 64 * 1024) {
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
  for (DWORD option :
       {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    ::InternetSetOptionW(handle, option, &timeout, sizeof timeout);
  }
}

bool PastDeadline(const HttpLimits& limits) { return std::chrono::steady_clock::now() >= limits.deadline; }

HttpExchange Run(Exchange& x, const HttpUrl& parts, const HttpLimits& limits) {
  HttpExchange reply;
  if (!x.Adopt(x.session, ::InternetOpenW(L"DuvOdedov2", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0))) {
    return reply;
  }
  SetTimeouts(x.session, limits);
  std::string host = parts.host;
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  const HINTERNET session = x.Use(&Exchange::session);
  if (session == nullptr || !x.Adopt(x.connection, ::InternetConnectW(session, ToWide(host).c_str(), parts.port,
                                                                      nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1))) {
    return reply;
  }
  DWORD flags = INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_UI;
  if (parts.secure) flags |= INTERNET_FLAG_SECURE;
  const HINTERNET connection = x.Use(&Exchange::connection);
  if (connection == nullptr || !x.Adopt(x.request, ::HttpOpenRequestW(connection, L"GET", ToWide(parts.target).c_str(),
                                                                      nullptr, nullptr, nullptr, flags, 1))) {
    return reply;
  }
  HINTERNET request = x.Use(&Exchange::request);
  if (request == nullptr) return reply;
  // Wine takes the send and receive time-outs only from the request handle; Windows from either.
  SetTimeouts(request, limits);
  if (!::HttpSendRequestW(request, nullptr, 0, nullptr, 0)) return reply;

  DWORD status = 0;
  DWORD size = sizeof status;
  if ((request = x.Use(&Exchange::request)) == nullptr ||
      !::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
    return reply;
  }
  reply.status = static_cast<int>(status);
  reply.hasContentType = QueryHeader(request, HTTP_QUERY_CONTENT_TYPE, reply.contentType);
  QueryHeader(request, HTTP_QUERY_LOCATION, reply.location);
  const bool redirect = IsRedirectStatus(reply.status) && !reply.location.empty();
  if (redirect || !reply.hasContentType || !IsTextContentType(reply.contentType)) {
    reply.outcome = HttpExchange::Outcome::NotRead;
    return reply;
  }

  // Each read takes only what has arrived, so that the deadline is looked at between waits; a single wait
  // is bounded by the receive time-out, and the whole exchange by the caller's cut-off.
  std::vector<char> buffer(16 * 1024);
  reply.outcome = HttpExchange::Outcome::Interrupted;
  for (;;) {
    if (PastDeadline(limits) || (request = x.Use(&Exchange::request)) == nullptr) break;
    DWORD available = 0;
    if (!::InternetQueryDataAvailable(request, &available, 0, 0)) break;
    if (PastDeadline(limits) || (request = x.Use(&Exchange::request)) == nullptr) break;
    if (available == 0) {
      reply.outcome = HttpExchange::Outcome::Complete;
      break;
    }
    const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
    DWORD got = 0;
    if (!::InternetReadFile(request, buffer.data(), wanted, &got)) break;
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

}  // namespace

HttpExchange HttpExchangeOnce(const std::string&, const HttpUrl& parts, const HttpLimits& limits) {
  // WinINet bounds each wait, not the whole request: a server that trickles its handshake or headers
  // would keep a call alive for as long as it likes. The exchange runs on its own thread, and the
  // caller gives it until the deadline.
  // Where closing the handles does not end a blocked call (Wine), a cut-off exchange lives on until its
  // server lets go; past a few of them no new exchange starts, so that a server cannot pile threads up.
  static std::atomic<int> running{0};
  if (running.fetch_add(1) >= kMaxExchangeThreads) {
    --running;
    return {};
  }
  auto exchange = std::make_shared<Exchange>();
  try {
    std::thread([exchange, parts, limits] {
      struct Leave {
        ~Leave() { --running; }
      } leave;
      HttpExchange reply;
      try {
        reply = Run(*exchange, parts, limits);
      } catch (...) {
        reply = {};
      }
      exchange->CloseAll();
      exchange->Finish(std::move(reply));
    }).detach();
  } catch (...) {
    --running;
    return {};
  }
  return exchange->Await(limits.deadline);
}

}  // namespace VuzErurid::Controller
