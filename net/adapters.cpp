/*
 * Turns an adapter record into a _NetworkAdapter, or rejects it. Records with no address, a
 * link-local address, a locally administered or listed MAC, or an address or mask that does not
 * parse are rejected. For the rest, the dotted address and mask are parsed into 32-bit values, and
 * the network, host part, broadcast address and private flag are derived from them.
 */
#include "net/adapters.h"

#include <cstdio>
#include <utility>

namespace VuzErurid::Controller {
namespace {

Ipv4Bytes ToBytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

bool InPrefix(std::uint32_t address, std::uint32_t prefix, int bits) {
  const std::uint32_t mask = ~0u << (32 - bits);
  return (address & mask) == prefix;
}

bool IsSkippedMac(const std::uint8_t mac[6]) {
  // The universal/local bit set on a unicast address: someone (a hypervisor, a VPN, a phone tether) made
  // it up, so it is not a physical card the phones could be on.
  if ((mac[0] & 0x03) == 0x02) return true;
  static constexpr std::uint8_t kVirtual[][3] = {
      {0x00, 0x1C, 0x14}, {0x00, 0x0C, 0x29}, {0x00, 0x50, 0x56}, {0x00, 0x05, 0x69}};
  for (const auto& prefix : kVirtual) {
    if (mac[0] == prefix[0] && mac[1] == prefix[1] && mac[2] == prefix[2]) return true;
  }
  return false;
}

}  // namespace

bool ParseIpv4(const std::string& text, std::uint32_t& address) {
  std::uint32_t value = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    unsigned number = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
      number = number * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || number > 255) return false;
    value = (value << 8) | number;
  }
  if (i != text.size()) return false;
  address = value;
  return true;
}

std::string FormatIpv4(std::uint32_t address) {
  const Ipv4Bytes b = ToBytes(address);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

bool MakeNetworkAdapter(const AdapterRecord& record, _NetworkAdapter& out) {
  if (record.address == "0.0.0.0" || record.address.compare(0, 7, "169.254") == 0) return false;
  std::uint8_t mac[6] = {};
  // A MAC shorter than six bytes is padded with zeros.
  for (std::size_t i = 0; i < 6 && i < record.mac.size(); ++i) mac[i] = record.mac[i];
  if (IsSkippedMac(mac)) return false;
  std::uint32_t address = 0;
  std::uint32_t mask = 0;
  if (!ParseIpv4(record.address, address) || !ParseIpv4(record.mask, mask)) return false;

  _NetworkAdapter a;
  a.adapterName = record.name;
  a.description = record.description;
  a.address = record.address;
  // Six hex pairs joined by dots take 17 characters, plus the terminator.
  char macText[18];
  std::snprintf(macText, sizeof macText, "%02X.%02X.%02X.%02X.%02X.%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  a.mac = macText;
  a.addressBytes = ToBytes(address);
  a.maskBytes = ToBytes(mask);
  a.networkBytes = ToBytes(address & mask);
  a.hostBytes = ToBytes(address & ~mask);
  a.broadcast = FormatIpv4((address & mask) | ~mask);
  a.isPrivate =
      (InPrefix(address, 0x0A000000u, 8) || InPrefix(address, 0xAC100000u, 12) || InPrefix(address, 0xC0A80000u, 16))
          ? 1
          : 0;
  out = std::move(a);
  return true;
}

}  // namespace VuzErurid::Controller
