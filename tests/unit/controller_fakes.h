#pragma once
// Stand-ins for what the controller talks to in a test: a phone connection that plays nothing until a test
// says otherwise, the pairing popup, and a discovery that stays on loopback. Shared by the controller's unit
// tests and the login fuzz target.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "controller/interfaces.h"
#include "net/host.h"

namespace VuzErurid::Controller::Testing {

// A connection that reads nothing, takes every write and every queued message and keeps none of them.
// The hosts of the tests derive from it and play only what they are about.
class QuietHost : public CVuzEruridHost {
 public:
  SocketHandle LockSocket() override { return kInvalidSocket; }
  void UnlockSocket(SocketHandle) override {}
  bool ReceiveRaw(SocketHandle, std::atomic<bool>&, std::atomic<bool>&, std::uint8_t&, std::string&, int) override {
    return false;
  }
  bool SendTo(SocketHandle, std::uint8_t, const std::string&) override { return true; }
  void DrainUntilClosed(SocketHandle, std::atomic<bool>&, std::atomic<bool>&, int) override {}
  bool QueueMessage(std::uint8_t, const std::string&) override { return true; }
  bool QueueFile(std::uint8_t, const std::string&, const std::string&, const std::string&, bool,
                 const std::string&) override {
    return false;
  }
  void SendFinalMessage(std::uint8_t, const std::string&) override {}
  void Disconnect() override {}
};

// The pairing popup: shown or hidden, and the code "1234" while it is shown (none while hidden, as the
// real popup). The controller's handler is kept, so that a test can cancel or expire the pairing.
class CodeWindow final : public IAuthCodeWindow {
 public:
  void SetHandler(IAuthCodeWndHandler* h) override { handler = h; }
  void Show(bool, bool) override { visible = true; }
  void Hide() override { visible = false; }
  bool IsVisible() override { return visible.load(); }
  void NewCode() override {}
  std::string CurrentCode() override { return visible ? "1234" : ""; }
  std::atomic<bool> visible{false};
  IAuthCodeWndHandler* handler = nullptr;
};

// Discovery bound to loopback that announces on no adapter.
inline DiscoveryNetwork LoopbackOnly() {
  DiscoveryNetwork network;
  network.adapters = [](std::vector<_NetworkAdapter>&) { return 0; };
  network.bindAddress = sock::kLoopback;
  return network;
}

}  // namespace VuzErurid::Controller::Testing
