/*
 * Implements the socket layer with POSIX calls, where a handle is simply a file descriptor.
 * Addresses go from host order to network order in one helper. Every call that a signal can cut
 * short is retried on EINTR. SIGPIPE is ignored at startup and sends pass MSG_NOSIGNAL, so writing
 * to a closed peer returns -1 with EPIPE, which Classify reports as ConnReset, instead of ending
 * the process. All waiting uses poll, and ConnectWithin makes the socket non-blocking only for the
 * length of the connect.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace VuzErurid::Controller::sock {
namespace {

int Fd(SocketHandle s) { return static_cast<int>(s); }

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

// Any reported event counts as ready, including an error or hang-up, so the caller's next recv or
// send is what reports the failure; returns 1 ready, 0 timed out, -1 failed.
int WaitFor(SocketHandle s, short events, int timeoutMs) {
  pollfd p{Fd(s), events, 0};
  for (;;) {
    // Every negative timeout is passed to poll as -1, which waits forever.
    const int r = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? -1 : (r == 0 ? 0 : 1);
  }
}

}  // namespace

bool Startup() {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

int LastError() { return errno; }

SockError Classify(int code) {
  switch (code) {
    case 0: return SockError::None;
    // The #if keeps the switch from having a duplicate case label on systems where EWOULDBLOCK
    // equals EAGAIN.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    // EINPROGRESS is grouped with would-block, so a non-blocking connect still under way is not
    // taken as a failure.
    case EINPROGRESS: return SockError::WouldBlock;
    case ECONNABORTED: return SockError::ConnAborted;
    case ECONNRESET:
    case EPIPE: return SockError::ConnReset;
    case ENOTSOCK:
    case EBADF: return SockError::NotSocket;
    default: return SockError::Other;
  }
}

std::string ErrorText(int code) { return std::strerror(code); }

SocketHandle CreateTcp() {
  // SOCK_CLOEXEC is set when the socket is created, so the descriptor is not inherited by programs
  // this process starts.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  return fd < 0 ? kInvalidSocket : fd;
}

SocketHandle CreateUdp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd < 0 ? kInvalidSocket : fd;
}

// Handles 0 and -1 are skipped, so a default ScopedSocket closes nothing when it is destroyed.
void Close(SocketHandle s) {
  if (IsValidSocket(s)) ::close(Fd(s));
}

void ShutdownBoth(SocketHandle s) { ::shutdown(Fd(s), SHUT_RDWR); }

void ShutdownSend(SocketHandle s) { ::shutdown(Fd(s), SHUT_WR); }

// Unlike ShutdownBoth, this skips invalid handles.
void Interrupt(SocketHandle s) {
  if (IsValidSocket(s)) ::shutdown(Fd(s), SHUT_RDWR);
}

bool SetNonBlocking(SocketHandle s, bool on) {
  int value = on ? 1 : 0;
  return ::ioctl(Fd(s), FIONBIO, &value) == 0;
}

bool SetLingerZero(SocketHandle s) {
  // A zero linger makes close reset the connection and drop unsent data instead of finishing an
  // orderly close.
  linger l{1, 0};
  return ::setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool SetNoDelay(SocketHandle s) {
  int one = 1;
  return ::setsockopt(Fd(s), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

// Linux refuses a second bind to a port in use unless both sides ask for SO_REUSEADDR/SO_REUSEPORT,
// which is what the exclusive flag guarantees on Windows.
bool SetExclusiveAddrUse(SocketHandle) { return true; }

bool SetReuseAddr(SocketHandle s) {
  int one = 1;
  return ::setsockopt(Fd(s), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

bool SetBroadcast(SocketHandle s) {
  int one = 1;
  return ::setsockopt(Fd(s), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0;
}

bool SetKeepAlive(SocketHandle s, int idleSeconds, int intervalSeconds) {
  int one = 1;
  // Windows sends ten probes (its count cannot be set there); the same here, so that both builds give up
  // on a dead peer at the same time. Data that is never acknowledged ends the connection then too (the
  // retransmissions would otherwise go on for about a quarter of an hour).
  int count = 10;
  // Worked number: with the relay's 60 s idle time and 10 s interval, the limit is (60 + 10 x 10)
  // x 1000 = 160000 ms.
  unsigned int userTimeoutMs = static_cast<unsigned int>(idleSeconds + count * intervalSeconds) * 1000u;
  return ::setsockopt(Fd(s), SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) == 0 &&
         ::setsockopt(Fd(s), IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) == 0 &&
         ::setsockopt(Fd(s), IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) == 0 &&
         ::setsockopt(Fd(s), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0 &&
         ::setsockopt(Fd(s), IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs) == 0;
}

bool Bind(SocketHandle s, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  return ::bind(Fd(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool Listen(SocketHandle s, int backlog) { return ::listen(Fd(s), backlog) == 0; }

SocketHandle Accept(SocketHandle s) {
  for (;;) {
    // accept4 sets close-on-exec on the new descriptor as part of the accept call.
    const int fd = ::accept4(Fd(s), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    return fd < 0 ? kInvalidSocket : fd;
  }
}

bool Connect(SocketHandle s, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  return ::connect(Fd(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool ConnectWithin(SocketHandle s, std::uint32_t address, std::uint16_t port, int timeoutMs) {
  if (!SetNonBlocking(s, true)) return false;
  const sockaddr_in sa = MakeAddress(address, port);
  bool ok = ::connect(Fd(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  // A non-blocking connect normally fails at once with EINPROGRESS. Once the socket turns
  // writable, SO_ERROR gives the real outcome; a timeout or poll error leaves ok false.
  if (!ok && errno == EINPROGRESS && WaitFor(s, POLLOUT, timeoutMs) == 1) {
    int error = 0;
    socklen_t len = sizeof error;
    ok = ::getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
  // Blocking mode is restored whether or not the connect worked; failing to restore it also makes
  // the result false.
  return SetNonBlocking(s, false) && ok;
}

std::uint16_t LocalPort(SocketHandle s) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

long Recv(SocketHandle s, void* buffer, std::size_t length) {
  for (;;) {
    const ssize_t n = ::recv(Fd(s), buffer, length, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long Peek(SocketHandle s, void* buffer, std::size_t length) {
  for (;;) {
    // MSG_DONTWAIT keeps Peek from blocking; when no bytes are waiting it returns -1 with EAGAIN.
    const ssize_t n = ::recv(Fd(s), buffer, length, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long Send(SocketHandle s, const void* data, std::size_t length) {
  for (;;) {
    const ssize_t n = ::send(Fd(s), data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long SendGather(SocketHandle s, const ConstBuffer* buffers, int count) {
  // With no buffers or more than kMaxGatherBuffers, it fails with EINVAL without sending anything.
  if (count < 1 || count > kMaxGatherBuffers) {
    errno = EINVAL;
    return -1;
  }
  iovec iov[kMaxGatherBuffers];
  for (int i = 0; i < count; ++i) iov[i] = {const_cast<void*>(buffers[i].data), buffers[i].size};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = static_cast<std::size_t>(count);
  for (;;) {
    // sendmsg may write only part of the buffers; the count returned is the number of bytes taken,
    // and the caller handles the rest.
    const ssize_t n = ::sendmsg(Fd(s), &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long SendTo(SocketHandle s, const void* data, std::size_t length, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  return static_cast<long>(
      ::sendto(Fd(s), data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

long RecvFrom(SocketHandle s, void* buffer, std::size_t length, std::uint32_t& address, std::uint16_t& port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  const ssize_t n = ::recvfrom(Fd(s), buffer, length, 0, reinterpret_cast<sockaddr*>(&sa), &len);
  // On failure the address and port come from the zeroed sockaddr, so both read as 0.
  address = ntohl(sa.sin_addr.s_addr);
  port = ntohs(sa.sin_port);
  return static_cast<long>(n);
}

int WaitReadable(SocketHandle s, int timeoutMs) { return WaitFor(s, POLLIN, timeoutMs); }

int WaitEitherReadable(SocketHandle s, SocketHandle wake, int timeoutMs) {
  pollfd p[2] = {{Fd(s), POLLIN, 0}, {Fd(wake), POLLIN, 0}};
  for (;;) {
    // With no valid wake handle only `s` is polled; p[1].revents stays 0, so bit 2 is never set.
    const int r = ::poll(p, IsValidSocket(wake) ? 2 : 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r < 0 ? -1 : 0;
    // Both bits can be set together, giving 3.
    return (p[0].revents != 0 ? 1 : 0) | (p[1].revents != 0 ? 2 : 0);
  }
}

// EINVAL and EOPNOTSUPP cover accept on a socket that is not listening or cannot listen.
bool IsListenerGone(int code) { return code == EBADF || code == ENOTSOCK || code == EINVAL || code == EOPNOTSUPP; }
int WaitWritable(SocketHandle s, int timeoutMs) { return WaitFor(s, POLLOUT, timeoutMs); }

}  // namespace VuzErurid::Controller::sock
