/*
 * Wraps Winsock behind the portable sock interface. Each function converts the opaque SocketHandle
 * to a SOCKET, calls the Winsock routine, and reduces the result to a bool, a byte count or -1,
 * leaving the error code for LastError and Classify to read. Sockets are IPv4 only and are created
 * overlapped and non-inheritable, and accepted sockets have inheritance cleared as well. Startup
 * must succeed before any socket is made. Timed waits go through select, and Interrupt wakes a
 * thread blocked on a socket by shutting it down and cancelling its pending I/O.
 */
#include "net/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace VuzErurid::Controller::sock {
namespace {

// The single conversion from the portable handle back to the Winsock SOCKET, used by every call
// below.
SOCKET Sk(SocketHandle s) { return static_cast<SOCKET>(s); }

// Takes host-order values and puts them in network byte order with htonl and htons, so 0x7F000001
// and port 8080 become the loopback address and port 8080 on the wire.
sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
// Supplies the flag where the headers lack it; the runtime retry in Create handles systems that
// reject it.
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

// A program we start (a player, the launcher) must not inherit our sockets: it would keep the port open.
// Overlapped as socket() makes them, so that a blocked call can be cancelled from another thread.
SocketHandle Create(int type, int protocol) {
  // Both flags are set in the same call, so the handle is not inheritable at any moment after it
  // is created.
  SOCKET s = ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
    // Systems older than Windows 7 SP1 do not know the flag: clear the inheritance afterwards.
    s = ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s != INVALID_SOCKET) ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  }
  // Failure is reported as kInvalidSocket, and the Winsock error stays readable through LastError.
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

// Winsock lengths are int, so a size above INT_MAX is cut to INT_MAX; a caller may then see fewer
// bytes moved than it asked for and must loop.
int Clamp(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// Waits on one socket for reading or writing and also watches its exception set, where Winsock
// reports a failed non-blocking connect. Returns -1 if select fails, 0 on timeout, and 1 when the
// socket is ready or has an error. A negative timeout waits without limit; 2500 ms becomes 2 s
// plus 500000 µs.
int WaitFor(SocketHandle s, bool write, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(Sk(s), &set);
  fd_set errors;
  FD_ZERO(&errors);
  FD_SET(Sk(s), &errors);
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Winsock ignores the first argument of select; only the set pointers matter.
  const int r = ::select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, timeoutMs < 0 ? nullptr : &tv);
  return r == SOCKET_ERROR ? -1 : (r == 0 ? 0 : 1);
}

}  // namespace

// Initialises Winsock 2.2 once per process, even under concurrent first calls. Every later call
// returns the first result, so a failed start is never retried.
bool Startup() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    WSADATA data;
    ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return ok;
}

int LastError() { return ::WSAGetLastError(); }

// Maps the codes callers distinguish to SockError; any other code becomes Other.
SockError Classify(int code) {
  switch (code) {
    case 0: return SockError::None;
    case WSAEWOULDBLOCK: return SockError::WouldBlock;
    case WSAECONNABORTED: return SockError::ConnAborted;
    case WSAECONNRESET: return SockError::ConnReset;
    case WSAENOTSOCK: return SockError::NotSocket;
    default: return SockError::Other;
  }
}

std::string ErrorText(int code) { return "winsock error " + std::to_string(code); }

SocketHandle CreateTcp() { return Create(SOCK_STREAM, IPPROTO_TCP); }

SocketHandle CreateUdp() { return Create(SOCK_DGRAM, IPPROTO_UDP); }

void Close(SocketHandle s) {
  if (IsValidSocket(s)) ::closesocket(Sk(s));
}

void ShutdownBoth(SocketHandle s) { ::shutdown(Sk(s), SD_BOTH); }

void ShutdownSend(SocketHandle s) { ::shutdown(Sk(s), SD_SEND); }

// Meant to be called from a thread other than the one blocked on s. The socket stays open
// afterwards and still has to be closed.
void Interrupt(SocketHandle s) {
  if (!IsValidSocket(s)) return;
  ::shutdown(Sk(s), SD_BOTH);
  // A blocking accept or recv is an I/O request on the socket handle: cancel it for every thread.
  ::CancelIoEx(reinterpret_cast<HANDLE>(Sk(s)), nullptr);
}

bool SetNonBlocking(SocketHandle s, bool on) {
  u_long value = on ? 1 : 0;
  return ::ioctlsocket(Sk(s), FIONBIO, &value) == 0;
}

// Linger on with a zero timeout makes closesocket reset the connection instead of closing it
// gracefully, and unsent data is discarded.
bool SetLingerZero(SocketHandle s) {
  linger l{1, 0};
  return ::setsockopt(Sk(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l) == 0;
}

bool SetNoDelay(SocketHandle s) {
  BOOL one = TRUE;
  return ::setsockopt(Sk(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one) == 0;
}

// Keeps any other socket from binding the same address and port while this one holds them.
bool SetExclusiveAddrUse(SocketHandle s) {
  BOOL one = TRUE;
  return ::setsockopt(Sk(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one) == 0;
}

bool SetReuseAddr(SocketHandle s) {
  BOOL one = TRUE;
  return ::setsockopt(Sk(s), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one) == 0;
}

bool SetBroadcast(SocketHandle s) {
  BOOL one = TRUE;
  return ::setsockopt(Sk(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof one) == 0;
}

// Applies only to this socket. Seconds are widened to ULONG before being turned into milliseconds,
// so 7200 idle seconds becomes 7200000.
bool SetKeepAlive(SocketHandle s, int idleSeconds, int intervalSeconds) {
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = static_cast<ULONG>(idleSeconds) * 1000;
  values.keepaliveinterval = static_cast<ULONG>(intervalSeconds) * 1000;
  DWORD returned = 0;
  return ::WSAIoctl(Sk(s), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr) == 0;
}

bool Bind(SocketHandle s, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  return ::bind(Sk(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool Listen(SocketHandle s, int backlog) { return ::listen(Sk(s), backlog) == 0; }

SocketHandle Accept(SocketHandle s) {
  const SOCKET c = ::accept(Sk(s), nullptr, nullptr);
  if (c == INVALID_SOCKET) return kInvalidSocket;
  // An accepted socket takes the listener's attributes; make sure it is not inheritable either.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
  return static_cast<SocketHandle>(c);
}

bool Connect(SocketHandle s, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  return ::connect(Sk(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

// Connects with a time limit: switch to non-blocking, start the connect, wait until the socket is
// writable, then read SO_ERROR for the outcome. After the first step the socket is put back to
// blocking on every path, and the result is false if that restore fails, even when the connect
// worked.
bool ConnectWithin(SocketHandle s, std::uint32_t address, std::uint16_t port, int timeoutMs) {
  if (!SetNonBlocking(s, true)) return false;
  const sockaddr_in sa = MakeAddress(address, port);
  bool ok = ::connect(Sk(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  // WSAEWOULDBLOCK means the connect is still in progress. A timeout or a select error leaves ok
  // false.
  if (!ok && ::WSAGetLastError() == WSAEWOULDBLOCK && WaitFor(s, true, timeoutMs) == 1) {
    int error = 0;
    int len = sizeof error;
    // Readiness signalled through the exception set also arrives here; SO_ERROR is then non-zero,
    // so ok stays false.
    ok = ::getsockopt(Sk(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) == 0 && error == 0;
  }
  return SetNonBlocking(s, false) && ok;
}

// Returns 0 on failure. After Bind with port 0, this reads the port the system chose.
std::uint16_t LocalPort(SocketHandle s) {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (::getsockname(Sk(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

// Returns the byte count, 0 when the peer has closed its side, or -1 with the error left for
// LastError.
long Recv(SocketHandle s, void* buffer, std::size_t length) {
  const int n = ::recv(Sk(s), static_cast<char*>(buffer), Clamp(length), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

// Same as Recv, but the data stays queued for the next read.
long Peek(SocketHandle s, void* buffer, std::size_t length) {
  const int n = ::recv(Sk(s), static_cast<char*>(buffer), Clamp(length), MSG_PEEK);
  return n == SOCKET_ERROR ? -1 : n;
}

long Send(SocketHandle s, const void* data, std::size_t length) {
  const int n = ::send(Sk(s), static_cast<const char*>(data), Clamp(length), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

// Sends up to kMaxGatherBuffers buffers in one call and returns the total sent across all of them.
// A count outside 1..kMaxGatherBuffers fails with WSAEINVAL set, so LastError reports it like any
// Winsock failure.
long SendGather(SocketHandle s, const ConstBuffer* buffers, int count) {
  if (count < 1 || count > kMaxGatherBuffers) {
    ::WSASetLastError(WSAEINVAL);
    return -1;
  }
  // The array is a fixed size on the stack, which is why the count has an upper bound.
  WSABUF bufs[kMaxGatherBuffers];
  for (int i = 0; i < count; ++i) {
    bufs[i].buf = const_cast<char*>(static_cast<const char*>(buffers[i].data));
    bufs[i].len = static_cast<ULONG>(std::min<std::size_t>(buffers[i].size, INT_MAX));
  }
  DWORD sent = 0;
  if (::WSASend(Sk(s), bufs, static_cast<DWORD>(count), &sent, 0, nullptr, nullptr) != 0) return -1;
  return static_cast<long>(sent);
}

long SendTo(SocketHandle s, const void* data, std::size_t length, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  const int n = ::sendto(Sk(s), static_cast<const char*>(data), Clamp(length), 0,
                         reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return n == SOCKET_ERROR ? -1 : n;
}

// The sender's address and port are converted to host order. sa starts zeroed, so both read 0 when
// recvfrom leaves it untouched.
long RecvFrom(SocketHandle s, void* buffer, std::size_t length, std::uint32_t& address, std::uint16_t& port) {
  sockaddr_in sa{};
  int len = sizeof sa;
  const int n = ::recvfrom(Sk(s), static_cast<char*>(buffer), Clamp(length), 0, reinterpret_cast<sockaddr*>(&sa), &len);
  address = ntohl(sa.sin_addr.s_addr);
  port = ntohs(sa.sin_port);
  return n == SOCKET_ERROR ? -1 : n;
}

int WaitReadable(SocketHandle s, int timeoutMs) { return WaitFor(s, false, timeoutMs); }

// Waits until s, or the optional wake socket, is readable; an invalid wake is simply not watched.
// Returns -1 on error, 0 on timeout, otherwise a bit mask: 1 for s, 2 for wake, 3 for both.
int WaitEitherReadable(SocketHandle s, SocketHandle wake, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(Sk(s), &set);
  if (IsValidSocket(wake)) FD_SET(Sk(wake), &set);
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  const int r = ::select(0, &set, nullptr, nullptr, timeoutMs < 0 ? nullptr : &tv);
  if (r == SOCKET_ERROR) return -1;
  if (r == 0) return 0;
  return (FD_ISSET(Sk(s), &set) ? 1 : 0) | (IsValidSocket(wake) && FD_ISSET(Sk(wake), &set) ? 2 : 0);
}

// Returns true for codes that mean a wait on the listener ended because the socket was closed or
// invalid, or its call was interrupted or aborted, as the CancelIoEx in Interrupt produces.
bool IsListenerGone(int code) {
  return code == WSAENOTSOCK || code == WSAEINVAL || code == WSAEOPNOTSUPP || code == WSAEINTR ||
         code == WSA_OPERATION_ABORTED;
}
int WaitWritable(SocketHandle s, int timeoutMs) { return WaitFor(s, true, timeoutMs); }

}  // namespace VuzErurid::Controller::sock
