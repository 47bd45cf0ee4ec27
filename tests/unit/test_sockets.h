#pragma once
// Connected TCP pairs on 127.0.0.1 for tests of the framing and the hosts.
#include "net/socket.h"

namespace VuzErurid::Controller::testing {

struct SocketPair {
  SocketHandle client = kInvalidSocket;
  SocketHandle server = kInvalidSocket;
  SocketPair();
  ~SocketPair();
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  void CloseClient();
};

}  // namespace VuzErurid::Controller::testing
