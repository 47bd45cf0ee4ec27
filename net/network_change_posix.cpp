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

namespace VuzErurid::Controller {

struct NetworkChangeWatcher::Impl {
  std::function<void()> onChange;
  int netlink = -1;
  int wake = -1;
  std::atomic<bool> stopping{false};
  std::thread thread;

  void Run() {
    char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{netlink, POLLIN, 0}, {wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (stopping.load()) return;
        continue;
      }
      if (stopping.load() || (fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      // A change comes as several messages (address, then route): they are read as one burst.
      bool changed = false;
      while (::recv(netlink, buffer, sizeof buffer, MSG_DONTWAIT) > 0) changed = true;
      if (!changed) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      while (::recv(netlink, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
      }
      if (stopping.load()) return;
      try {
        onChange();
      } catch (...) {
      }
    }
  }
};

NetworkChangeWatcher::NetworkChangeWatcher(std::function<void()> onChange) : impl(std::make_unique<Impl>()) {
  impl->onChange = std::move(onChange);
}

NetworkChangeWatcher::~NetworkChangeWatcher() { Stop(); }

bool NetworkChangeWatcher::Start() {
  if (impl->thread.joinable()) return true;
  const int s = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (s < 0) return false;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    return false;
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    ::close(s);
    return false;
  }
  impl->netlink = s;
  impl->wake = wake;
  impl->stopping = false;
  impl->thread = std::thread([this] { impl->Run(); });
  return true;
}

void NetworkChangeWatcher::Stop() {
  if (!impl->thread.joinable()) return;
  impl->stopping = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(impl->wake, &one, sizeof one);
  impl->thread.join();
  ::close(impl->netlink);
  ::close(impl->wake);
  impl->netlink = impl->wake = -1;
}

}  // namespace VuzErurid::Controller
