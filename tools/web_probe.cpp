// Test peer for the HTTP client and the web API calls. Reads one command per line from its input, fields
// separated by tabs, and prints one answer line per command:
//   get TIMEOUT URL                  -> reply STATUS LENGTH HEX   (HEX: the body in hex, "-" when empty)
//   findrelay BASE                   -> relay ADDRESS PORT | relay fail
//   getpincode BASE UDID             -> pincode PINCODE LIFE | pincode fail
//   delpincode BASE UDID PINCODE     -> delete ok | delete fail
//   usage BASE GUID BUILD VERSION OS LANG -> usage started | usage none
//   trust PEMFILE / untrust PEMFILE  -> trust ok | trust fail | trust unsupported
// Prints "ready" first; ends when its input closes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "store/http_client.h"
#include "store/usage_log.h"
#include "store/web_api.h"
#include "tools/cert_trust.h"

using namespace VuzErurid::Controller;

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  if (bytes.empty()) return "-";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0x0F]);
  }
  return out;
}

std::string Run(const std::vector<std::string>& f) {
  const std::string& command = f[0];
  if (command == "get" && f.size() == 3) {
    int status = 0;
    const std::string body = HttpGet(f[2], status, std::atoi(f[1].c_str()));
    return "reply " + std::to_string(status) + " " + std::to_string(body.size()) + " " + Hex(body);
  }
  if (command == "findrelay" && f.size() == 2) {
    std::string address;
    std::uint16_t port = 0;
    if (!RelayWebApi(f[1]).FindRelay(address, port)) return "relay fail";
    return "relay " + address + " " + std::to_string(port);
  }
  if (command == "getpincode" && f.size() == 3) {
    std::string pincode;
    int life = 0;
    if (!RelayWebApi(f[1]).GetPincode(f[2], pincode, life)) return "pincode fail";
    return "pincode " + pincode + " " + std::to_string(life);
  }
  if (command == "delpincode" && f.size() == 4) {
    return RelayWebApi(f[1]).DeletePincode(f[2], f[3]) ? "delete ok" : "delete fail";
  }
  if (command == "usage" && f.size() == 7) {
    const UsageRecord record{f[2], f[3], f[4], f[5], f[6]};
    return SendUsageLog(f[1], record) ? "usage started" : "usage none";
  }
  if ((command == "trust" || command == "untrust") && f.size() == 2) {
    const TrustResult result = command == "trust" ? TrustTestAuthority(f[1]) : UntrustTestAuthority(f[1]);
    switch (result) {
      case TrustResult::Done: return command + " ok";
      case TrustResult::Unsupported: return command + " unsupported";
      case TrustResult::Failed: break;
    }
    return command + " fail";
  }
  return "error unknown command";
}

}  // namespace

int main() {
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::printf("%s\n", Run(Fields(line)).c_str());
    std::fflush(stdout);
  }
  return 0;
}
