/*
 * Checks whether a port is free by binding fresh TCP and UDP sockets exclusively on every address,
 * and scans upward for the first port where both binds succeed.
 */
#include "net/port_probe.h"

#include "net/socket.h"

namespace VuzErurid::Controller {
namespace {

bool Binds(ScopedSocket s, std::uint16_t port) {
  if (!s.IsValid()) return false;
  sock::SetExclusiveAddrUse(s.Get());
  return sock::Bind(s.Get(), sock::kAnyAddress, port);
}

}  // namespace

bool IsPortFree(std::uint16_t port) {
  const bool tcp = Binds(ScopedSocket(sock::CreateTcp()), port);
  const bool udp = Binds(ScopedSocket(sock::CreateUdp()), port);
  return tcp && udp;
}

std::uint16_t FindFreePort(std::uint16_t start) {
  // The 32-bit counter lets the loop stop after 65535 instead of wrapping to 0 and running
  // forever.
  for (std::uint32_t port = start; port <= 65535; ++port) {
    if (IsPortFree(static_cast<std::uint16_t>(port))) return static_cast<std::uint16_t>(port);
  }
  return 0;
}

}  // namespace VuzErurid::Controller
