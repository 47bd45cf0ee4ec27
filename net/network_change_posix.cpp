// Address changes from the kernel's routing socket (netlink): new or removed IPv4 addresses and routes.
#include "net/network_change.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "base/scoped_fd_posix.h"

namespace VuzErurid::Controller {

// State shared by the watcher thread and Start/Stop: the netlink socket that receives address and
// route notifications, and an eventfd whose readiness ends the thread's blocking poll.
struct NetworkChangeWatcher::Impl {
  std::function<void()> onChange;
  ScopedFd netlink;
  ScopedFd wake;
  std::atomic<bool> stopping{false};
  std::thread thread;

  void Run() {
    char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{netlink.Get(), POLLIN, 0}, {wake.Get(), POLLIN, 0}};
      // A failed poll, such as one cut short by a signal, is retried unless a stop is under way.
      if (::poll(fds, 2, -1) < 0) {
        if (stopping.load()) return;
        continue;
      }
      // The eventfd becomes readable only through Stop, so the thread returns here without a
      // further callback.
      if (stopping.load() || (fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      // A change comes as several messages (address, then route): they are read as one burst.
      bool changed = false;
      while (::recv(netlink.Get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0) changed = true;
      if (!changed) continue;
      // Waiting 100 ms and draining again folds the rest of the burst into the same callback, so
      // one change yields one onChange call.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      while (::recv(netlink.Get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}
      if (stopping.load()) return;
      try {
        onChange();
      } catch (...) {}
    }
  }
};

NetworkChangeWatcher::NetworkChangeWatcher(std::function<void()> onChange) : impl(std::make_unique<Impl>()) {
  impl->onChange = std::move(onChange);
}

NetworkChangeWatcher::~NetworkChangeWatcher() { Stop(); }

bool NetworkChangeWatcher::Start() {
  // Already running: a second call starts no second thread.
  if (impl->thread.joinable()) return true;
  ScopedFd netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!netlink.IsValid()) return false;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  // Only the IPv4 address and route groups are joined, so IPv6 changes are not reported.
  address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
  if (::bind(netlink.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  ScopedFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.IsValid()) return false;
  impl->netlink = std::move(netlink);
  impl->wake = std::move(wake);
  impl->stopping = false;
  impl->thread = std::thread([this] { impl->Run(); });
  return true;
}

void NetworkChangeWatcher::Stop() {
  if (!impl->thread.joinable()) return;
  impl->stopping = true;
  const std::uint64_t one = 1;
  // Wakes the thread's poll; stopping is set first, so the thread returns whichever descriptor
  // woke it.
  [[maybe_unused]] const auto written = ::write(impl->wake.Get(), &one, sizeof one);
  impl->thread.join();
  // Closing both descriptors after the join lets a later Start open fresh ones.
  impl->netlink.Reset();
  impl->wake.Reset();
}

}  // namespace VuzErurid::Controller
