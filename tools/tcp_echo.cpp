// The floor for round-trip measurements: echoes every byte back on 127.0.0.1:PORT, one connection at a time.
#include <cstdio>
#include <cstdlib>

#include "net/socket.h"

using namespace VuzErurid::Controller;

int main(int argc, char** argv) {
  if (argc != 2 || !sock::Startup()) {
    std::fprintf(stderr, "usage: tcp_echo PORT\n");
    return 2;
  }
  const long port = std::strtol(argv[1], nullptr, 10);
  const ScopedSocket listener(sock::CreateTcp());
  if (port <= 0 || port > 65535 || !sock::Bind(listener.Get(), sock::kLoopback, static_cast<std::uint16_t>(port)) ||
      !sock::Listen(listener.Get(), 5)) {
    std::fprintf(stderr, "tcp_echo: cannot listen on port %ld\n", port);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char buffer[65536];
  for (;;) {
    const ScopedSocket connection(sock::Accept(listener.Get()));
    if (!connection.IsValid()) break;
    const SocketHandle c = connection.Get();
    sock::SetNoDelay(c);
    for (;;) {
      const long n = sock::Recv(c, buffer, sizeof buffer);
      if (n <= 0 || sock::Send(c, buffer, static_cast<std::size_t>(n)) != n) break;
    }
  }
  return 0;
}
