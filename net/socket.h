#pragma once
// Thin socket layer: the only place where Winsock and BSD sockets differ. Everything above it (framing,
// hosts, discovery) is written once against these functions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace VuzErurid::Controller {

// A socket handle; Winsock's SOCKET fits in it. 0 and -1 are never valid.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kInvalidSocket = -1;
inline bool IsValidSocket(SocketHandle s) { return s != 0 && s != kInvalidSocket; }

// What a failed call means to the callers; the raw code is kept alongside for reporting.
enum class SockError { None, WouldBlock, ConnAborted, ConnReset, NotSocket, Other };

struct ConstBuffer {
  const void* data;
  std::size_t size;
};
// The most buffers one gather write takes (a chunk announcement needs three).
constexpr int kMaxGatherBuffers = 4;

namespace sock {

// Initialises the sockets library once per process (WSAStartup); natively ignores SIGPIPE.
bool Startup();

int LastError();                  // WSAGetLastError() / errno of the calling thread
SockError Classify(int code);     // maps a raw code
std::string ErrorText(int code);  // short text for tools and tests

SocketHandle CreateTcp();
SocketHandle CreateUdp();
void Close(SocketHandle s);
void ShutdownBoth(SocketHandle s);
void ShutdownSend(SocketHandle s);  // an orderly end of our sending; reading goes on
// Wakes every thread blocked in accept/recv on `s` (their call fails) without closing the handle, so that
// the owning thread can still close it once and no handle number is reused under a blocked call.
void Interrupt(SocketHandle s);
bool SetNonBlocking(SocketHandle s, bool on);
bool SetLingerZero(SocketHandle s);
bool SetNoDelay(SocketHandle s);
bool SetExclusiveAddrUse(SocketHandle s);  // SO_EXCLUSIVEADDRUSE on Windows; natively nothing to do
bool SetReuseAddr(SocketHandle s);
bool SetBroadcast(SocketHandle s);
// TCP keep-alive probes after `idleSeconds` of silence, then every `intervalSeconds`: a dead peer is
// noticed even when we have nothing to write, after ten unanswered probes (idle + 10 x interval).
bool SetKeepAlive(SocketHandle s, int idleSeconds, int intervalSeconds);

// IPv4 addresses and ports are in host byte order here.
bool Bind(SocketHandle s, std::uint32_t address, std::uint16_t port);
bool Listen(SocketHandle s, int backlog);
SocketHandle Accept(SocketHandle s);
bool Connect(SocketHandle s, std::uint32_t address, std::uint16_t port);
// Connects a blocking socket within `timeoutMs`; the socket is blocking again afterwards.
bool ConnectWithin(SocketHandle s, std::uint32_t address, std::uint16_t port, int timeoutMs);
std::uint16_t LocalPort(SocketHandle s);
constexpr std::uint32_t kLoopback = 0x7F000001u;
constexpr std::uint32_t kAnyAddress = 0;

// Byte counts: > 0 transferred, 0 peer closed (Recv only), -1 error (see LastError()).
long Recv(SocketHandle s, void* buffer, std::size_t length);
// As Recv, but the bytes stay in the socket for the next read.
long Peek(SocketHandle s, void* buffer, std::size_t length);
long Send(SocketHandle s, const void* data, std::size_t length);
long SendGather(SocketHandle s, const ConstBuffer* buffers, int count);
long SendTo(SocketHandle s, const void* data, std::size_t length, std::uint32_t address, std::uint16_t port);
long RecvFrom(SocketHandle s, void* buffer, std::size_t length, std::uint32_t& address, std::uint16_t& port);

// Waits until the socket is readable (or writable). 1 ready, 0 timed out, -1 error. timeoutMs < 0 waits forever.
int WaitReadable(SocketHandle s, int timeoutMs);
int WaitWritable(SocketHandle s, int timeoutMs);
// Waits until `s` or `wake` is readable: bit 1 for `s`, bit 2 for `wake`; 0 timed out, -1 error.
int WaitEitherReadable(SocketHandle s, SocketHandle wake, int timeoutMs);

// True when a failed accept means the listener itself is gone (closed, shut down, not a socket); other
// failures (out of handles or buffers, a connection reset while queued) pass and the next accept may work.
bool IsListenerGone(int code);

}  // namespace sock

// Owns one socket handle and closes it when it goes out of scope. Move-only; Release() hands the handle
// on without closing it (to an owner that closes it later, or another thread that closes it on purpose).
class ScopedSocket {
 public:
  ScopedSocket() = default;
  explicit ScopedSocket(SocketHandle handle) : s(handle) {}
  ~ScopedSocket() { sock::Close(s); }
  ScopedSocket(ScopedSocket&& other) noexcept : s(other.Release()) {}
  ScopedSocket& operator=(ScopedSocket&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ScopedSocket(const ScopedSocket&) = delete;
  ScopedSocket& operator=(const ScopedSocket&) = delete;

  SocketHandle Get() const { return s; }
  bool IsValid() const { return IsValidSocket(s); }
  SocketHandle Release() { return std::exchange(s, kInvalidSocket); }
  // Closes the handle held (if any) and takes `handle` in its place.
  void Reset(SocketHandle handle = kInvalidSocket) { sock::Close(std::exchange(s, handle)); }

 private:
  SocketHandle s = kInvalidSocket;
};

}  // namespace VuzErurid::Controller
