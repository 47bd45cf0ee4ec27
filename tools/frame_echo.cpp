// Test peer for the framing: listens on 127.0.0.1:PORT, serves one connection at a time and answers each
// JSON frame with the re-serialised message, or "PARSE-FAIL\n" when it does not parse.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "net/frame.h"
#include "net/remote_packet.h"

using namespace VuzErurid::Controller;

namespace {

void Serve(const ScopedSocket owned) {
  const SocketHandle connection = owned.Get();
  sock::SetNoDelay(connection);
  for (;;) {
    bool disconnected = false;
    std::uint8_t type = 0;
    std::string payload;
    if (!RecvFrame(connection, disconnected, type, payload, -1)) break;
    if (type != MSG_TYPE_JSON) continue;
    RemotePacket packet;
    const std::string text(payload.c_str());  // the message ends at the first NUL
    const std::string reply = packet.Parse(text) ? packet.Serialize() : std::string("PARSE-FAIL\n");
    if (!SendFrame(connection, MSG_TYPE_JSON, reply)) break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_echo PORT\n");
    return 2;
  }
  const long port = std::strtol(argv[1], nullptr, 10);
  if (port <= 0 || port > 65535 || !sock::Startup()) {
    std::fprintf(stderr, "frame_echo: bad port or no sockets\n");
    return 2;
  }
  const ScopedSocket owner(sock::CreateTcp());
  const SocketHandle listener = owner.Get();
  if (!IsValidSocket(listener) || !sock::Bind(listener, sock::kLoopback, static_cast<std::uint16_t>(port)) ||
      !sock::Listen(listener, 5)) {
    std::fprintf(stderr, "frame_echo: cannot listen on port %ld (%s)\n", port,
                 sock::ErrorText(sock::LastError()).c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    ScopedSocket connection(sock::Accept(listener));
    if (!connection.IsValid()) break;
    Serve(std::move(connection));
  }
  return 0;
}
