#include "test_sockets.h"

#include <stdexcept>

namespace VuzErurid::Controller::testing {

SocketPair::SocketPair() {
  sock::Startup();
  const SocketHandle listener = sock::CreateTcp();
  if (!IsValidSocket(listener) || !sock::Bind(listener, sock::kLoopback, 0) || !sock::Listen(listener, 1)) {
    throw std::runtime_error("cannot listen on loopback");
  }
  client = sock::CreateTcp();
  if (!sock::Connect(client, sock::kLoopback, sock::LocalPort(listener))) {
    throw std::runtime_error("cannot connect on loopback");
  }
  server = sock::Accept(listener);
  sock::Close(listener);
  sock::SetNoDelay(client);
  sock::SetNoDelay(server);
}

SocketPair::~SocketPair() {
  sock::Close(client);
  sock::Close(server);
}

void SocketPair::CloseClient() {
  sock::Close(client);
  client = kInvalidSocket;
}

}  // namespace VuzErurid::Controller::testing
