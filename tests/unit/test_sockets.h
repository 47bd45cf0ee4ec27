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

// The keep-alive a socket carries: on 1 when enabled; the idle time, probe interval (seconds) and probe
// count where the system tells them (natively), -1 where it does not (Windows).
void ReadKeepAlive(SocketHandle s, int& on, int& idle, int& interval, int& count);

}  // namespace VuzErurid::Controller::testing
