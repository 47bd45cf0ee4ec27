#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "net/adapters.h"

namespace VuzErurid::Controller {
namespace {

std::string AddressText(const sockaddr* sa) {
  return FormatIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr));
}

// An address label such as "eth0:1" belongs to the link "eth0".
std::string LinkName(const std::string& name) { return name.substr(0, name.find(':')); }

std::vector<std::uint8_t> MacFromSysfs(const std::string& link) {
  std::vector<std::uint8_t> mac;
  if (link.find('/') != std::string::npos) return mac;
  std::ifstream file("/sys/class/net/" + link + "/address");
  std::string text;
  unsigned b[6];
  if (std::getline(file, text) &&
      std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6) {
    for (unsigned v : b) mac.push_back(static_cast<std::uint8_t>(v));
  }
  return mac;
}

}  // namespace

int EnumerateAdapters(std::vector<_NetworkAdapter>& adapters) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return -1;

  std::map<std::string, std::vector<std::uint8_t>> macs;  // link name -> hardware address
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
    macs[i->ifa_name].assign(ll->sll_addr, ll->sll_addr + std::min<std::size_t>(ll->sll_halen, 8));
  }

  std::set<std::string> seen;  // only the first IPv4 address of each adapter counts
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || i->ifa_netmask == nullptr) continue;
    // The loopback device has the MAC 00:00:00:00:00:00, which the MAC rules let through; Windows never
    // lists it, so leave it out here by its flag.
    if ((i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    if (!seen.insert(i->ifa_name).second) continue;

    AdapterRecord record;
    record.name = i->ifa_name;
    record.description = i->ifa_name;  // there is no separate description natively
    record.address = AddressText(i->ifa_addr);
    record.mask = AddressText(i->ifa_netmask);
    const std::string link = LinkName(record.name);
    const auto mac = macs.find(link);
    record.mac = mac != macs.end() ? mac->second : MacFromSysfs(link);

    _NetworkAdapter adapter;
    if (MakeNetworkAdapter(record, adapter)) adapters.push_back(std::move(adapter));
  }
  ::freeifaddrs(list);
  return static_cast<int>(adapters.size());
}

}  // namespace VuzErurid::Controller
