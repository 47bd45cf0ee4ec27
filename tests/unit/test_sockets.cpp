/*
 * Builds a connected TCP pair on loopback for tests and reads back the keep-alive options a socket
 * carries. The constructor listens on a port the system picks, connects the client end to it and
 * accepts the server end. The listener is held by a ScopedSocket local to the constructor, so only
 * the two connected ends outlive it. Both ends get no-delay set. The destructor closes both ends.
 * CloseClient closes the client early and stores kInvalidSocket in its place, so the destructor's
 * later Close is handed that value instead of the old handle.
 */
#include "test_sockets.h"

#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace VuzErurid::Controller::testing {

// Port 0 lets the system choose a free port, which LocalPort then reads back for the connect. A
// backlog of 1 is enough for the single connection made here. Any failure throws out of the
// constructor.
SocketPair::SocketPair() {
  sock::Startup();
  const ScopedSocket owner(sock::CreateTcp());
  const SocketHandle listener = owner.Get();
  if (!IsValidSocket(listener) || !sock::Bind(listener, sock::kLoopback, 0) || !sock::Listen(listener, 1)) {
    throw std::runtime_error("cannot listen on loopback");
  }
  client = sock::CreateTcp();
  if (!sock::Connect(client, sock::kLoopback, sock::LocalPort(listener))) {
    throw std::runtime_error("cannot connect on loopback");
  }
  server = sock::Accept(listener);
  sock::SetNoDelay(client);
  sock::SetNoDelay(server);
}

SocketPair::~SocketPair() {
  sock::Close(client);
  sock::Close(server);
}

void ReadKeepAlive(SocketHandle s, int& on, int& idle, int& interval, int& count) {
  // Every field starts at -1, so an option that getsockopt cannot read stays -1. On Windows only
  // the on/off flag is read.
  on = idle = interval = count = -1;
#ifdef _WIN32
  BOOL enabled = FALSE;
  int size = sizeof enabled;
  if (::getsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&enabled), &size) == 0) {
    on = enabled ? 1 : 0;
  }
#else
  const int fd = static_cast<int>(s);
  const auto read = [fd](int level, int name, int& out) {
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(fd, level, name, &value, &size) == 0) out = value;
  };
  read(SOL_SOCKET, SO_KEEPALIVE, on);
  read(IPPROTO_TCP, TCP_KEEPIDLE, idle);
  read(IPPROTO_TCP, TCP_KEEPINTVL, interval);
  read(IPPROTO_TCP, TCP_KEEPCNT, count);
#endif
}

void SocketPair::CloseClient() {
  sock::Close(client);
  client = kInvalidSocket;
}

}  // namespace VuzErurid::Controller::testing
