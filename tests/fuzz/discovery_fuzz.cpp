// Any datagram into the discovery handler: the text it takes (bytes up to the first NUL, nothing from an
// over-long datagram) and the answer it gives. Only a "find" for "host" is answered, on the port the
// request names, or else on the datagram's source port; the port text is read the way C's atoi reads it.
//
// Input: two bytes of source port, then the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "net/network_finder.h"
#include "net/remote_packet.h"

using namespace VuzErurid::Controller;

namespace {

// Whether C's atoi reads `text` without overflow: at most nine digits after the white space and sign.
bool AtoiIsDefined(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return true;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i + digits < text.size() && text[i + digits] >= '0' && text[i + digits] <= '9') ++digits;
  return digits <= 9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto source = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
  const char* datagram = reinterpret_cast<const char*>(data + 2);
  const std::size_t length = size - 2;

  const std::string text = DatagramText(datagram, length);
  if (length > CNetworkFinder::kMaxDatagram) {
    FUZZ_CHECK(text.empty());
  } else {
    FUZZ_CHECK(text.size() <= length && std::memcmp(text.data(), datagram, text.size()) == 0);
    FUZZ_CHECK(text.size() == length || datagram[text.size()] == '\0');
    FUZZ_CHECK(text.find('\0') == std::string::npos);
  }

  // The port reading on its own, against the C library where the C library's result is defined. The text
  // must not hold a NUL for atoi to see all of it.
  const std::string raw(datagram, length);
  if (raw.find('\0') == std::string::npos && AtoiIsDefined(raw)) {
    FUZZ_CHECK(ParseAnswerPort(raw) == static_cast<std::uint16_t>(std::atoi(raw.c_str())));
  }

  std::uint16_t port = 0;
  const bool answered = FindAnswerPort(text, source, port);
  RemotePacket request;
  const bool isFind = request.Parse(text) && request.cmd == "find";
  FUZZ_CHECK(answered == (isFind && request.HasValue("target") && request.GetValue("target") == "host"));
  if (answered) {
    const std::uint16_t named = ParseAnswerPort(request.GetValue("port"));
    FUZZ_CHECK(port == (named != 0 ? named : source));
  }
  return 0;
}
