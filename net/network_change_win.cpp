// Address changes from NotifyAddrChange. Where that notification never comes (Wine 8 accepts the request
// and never completes it), a look at the IPv4 addresses and default routes every few seconds finds the
// change instead.
#include "net/network_change.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "base/scoped_win.h"

namespace VuzErurid::Controller {
namespace {

constexpr DWORD kLookEveryMs = 2000;

// The IPv4 addresses with their interfaces, then the default routes with their gateways (interface index
// with the high bit set), in a fixed order; empty when they cannot be read.
std::vector<std::pair<DWORD, DWORD>> AddressTable() {
  std::vector<std::pair<DWORD, DWORD>> found;
  ULONG size = 0;
  if (::GetIpAddrTable(nullptr, &size, FALSE) == ERROR_INSUFFICIENT_BUFFER && size > 0) {
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
    if (::GetIpAddrTable(table, &size, TRUE) == NO_ERROR) {
      for (DWORD i = 0; i < table->dwNumEntries; ++i)
        found.emplace_back(table->table[i].dwIndex, table->table[i].dwAddr);
    }
  }
  size = 0;
  if (::GetIpForwardTable(nullptr, &size, FALSE) == ERROR_INSUFFICIENT_BUFFER && size > 0) {
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<MIB_IPFORWARDTABLE*>(buffer.data());
    if (::GetIpForwardTable(table, &size, TRUE) == NO_ERROR) {
      for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPFORWARDROW& row = table->table[i];
        if (row.dwForwardDest == 0 && row.dwForwardMask == 0) {
          found.emplace_back(row.dwForwardIfIndex | 0x80000000u, row.dwForwardNextHop);
        }
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

struct NetworkChangeWatcher::Impl {
  std::function<void()> onChange;
  ScopedHandle stopEvent;
  std::thread thread;

  void Run() {
    const ScopedHandle changed(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = changed.Get();
    HANDLE handle = nullptr;
    bool pending = changed && ::NotifyAddrChange(&handle, &overlapped) == ERROR_IO_PENDING;
    std::vector<std::pair<DWORD, DWORD>> known = AddressTable();
    for (;;) {
      HANDLE waits[2] = {stopEvent.Get(), changed.Get()};
      const DWORD count = pending ? 2 : 1;
      const DWORD result = ::WaitForMultipleObjects(count, waits, FALSE, kLookEveryMs);
      if (result == WAIT_OBJECT_0) break;
      bool report = false;
      if (result == WAIT_OBJECT_0 + 1) {
        report = true;
        pending = ::NotifyAddrChange(&handle, &overlapped) == ERROR_IO_PENDING;
      }
      std::vector<std::pair<DWORD, DWORD>> now = AddressTable();
      if (now != known) report = true;
      known = std::move(now);
      if (!report) continue;
      try {
        onChange();
      } catch (...) {}
    }
    if (pending) ::CancelIPChangeNotify(&overlapped);
  }
};

NetworkChangeWatcher::NetworkChangeWatcher(std::function<void()> onChange) : impl(std::make_unique<Impl>()) {
  impl->onChange = std::move(onChange);
}

NetworkChangeWatcher::~NetworkChangeWatcher() { Stop(); }

bool NetworkChangeWatcher::Start() {
  if (impl->thread.joinable()) return true;
  impl->stopEvent.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!impl->stopEvent) return false;
  impl->thread = std::thread([this] { impl->Run(); });
  return true;
}

void NetworkChangeWatcher::Stop() {
  if (!impl->thread.joinable()) return;
  ::SetEvent(impl->stopEvent.Get());
  impl->thread.join();
  impl->stopEvent.Reset();
}

}  // namespace VuzErurid::Controller
