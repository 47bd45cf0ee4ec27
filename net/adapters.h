#pragma once
// The IPv4 adapters that discovery announces on and the login reply lists. The rules that decide which
// adapters count and the address arithmetic are portable (MakeNetworkAdapter); only reading the
// system's list differs per platform (EnumerateAdapters).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VuzErurid::Controller {

using Ipv4Bytes = std::array<std::uint8_t, 4>;  // network order: {192, 168, 1, 20}

// One usable IPv4 adapter.
struct _NetworkAdapter {
  std::string adapterName;  // the system's name for it, UTF-8
  std::string description;  // UTF-8
  std::string address;      // first IPv4 address, dotted text
  std::string mac;          // "00.1A.2B.3C.4D.5E"
  Ipv4Bytes addressBytes{};
  Ipv4Bytes maskBytes{};
  Ipv4Bytes networkBytes{};  // address AND mask
  Ipv4Bytes hostBytes{};     // address AND NOT mask
  std::string broadcast;     // directed broadcast (network OR NOT mask), dotted text
  int isPrivate = 0;         // 1 inside 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16
};

// What the system reports about one adapter, before any rule is applied.
struct AdapterRecord {
  std::string name;               // UTF-8
  std::string description;        // UTF-8
  std::string address;            // first IPv4 address, dotted text as the system gives it
  std::string mask;               // its subnet mask, dotted text
  std::vector<std::uint8_t> mac;  // hardware address; missing bytes count as 0
};

// Fills `out` and returns true when the adapter is usable. Skipped: address "0.0.0.0" or beginning with
// "169.254"; a locally administered unicast MAC (low nibble of the first byte 2, 6, A or E); the virtual
// adapters of VMware (MAC prefixes 00:1C:14, 00:0C:29, 00:50:56, 00:05:69); an address or mask that is
// not a dotted quad.
bool MakeNetworkAdapter(const AdapterRecord& record, _NetworkAdapter& out);

// Appends one record per usable adapter; returns the vector's element count, or -1 when the system's
// list cannot be read.
int EnumerateAdapters(std::vector<_NetworkAdapter>& adapters);

// Strict "a.b.c.d" with four decimal parts 0-255; the value is in host byte order.
bool ParseIpv4(const std::string& text, std::uint32_t& address);
std::string FormatIpv4(std::uint32_t address);

}  // namespace VuzErurid::Controller
