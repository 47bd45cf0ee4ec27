// Any text into RemotePacket::Parse. A text that does not parse leaves the packet empty. A packet that
// parses serialises to one line of compact JSON that parses back to the same packet and serialises to the
// same text again. "The same packet" allows for the one loss the text form has on purpose: empty strings
// in a list are not written, and a list left empty disappears.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "net/remote_packet.h"

using namespace VuzErurid::Controller;

namespace {

bool IsEmpty(const RemotePacket& p) {
  return p.cmd.empty() && p.values.empty() && p.params.empty() && p.paramObjectLists.empty() && p.objectLists.empty() &&
         p.paramStringLists.empty() && p.stringLists.empty() && p.paramObjects.empty() && p.objects.empty();
}

RemotePacket WithoutEmptyStrings(RemotePacket p) {
  for (auto it = p.paramStringLists.begin(); it != p.paramStringLists.end();) {
    StringList kept;
    for (const std::string& s : it->second) {
      if (!s.empty()) kept.push_back(s);
    }
    if (kept.empty()) {
      it = p.paramStringLists.erase(it);
    } else {
      it->second = std::move(kept);
      ++it;
    }
  }
  return p;
}

bool Same(const RemotePacket& a, const RemotePacket& b) {
  return a.cmd == b.cmd && a.values == b.values && a.params == b.params && a.paramObjectLists == b.paramObjectLists &&
         a.objectLists == b.objectLists && a.paramStringLists == b.paramStringLists && a.stringLists == b.stringLists &&
         a.paramObjects == b.paramObjects && a.objects == b.objects;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RemotePacket packet;
  if (!packet.Parse(text)) {
    FUZZ_CHECK(IsEmpty(packet));
    return 0;
  }
  FUZZ_CHECK(!packet.cmd.empty());
  // What Parse fills: root and "param" strings, and the lists of "param"; never the rest.
  FUZZ_CHECK(packet.objectLists.empty() && packet.stringLists.empty() && packet.objects.empty() &&
             packet.paramObjects.empty());
  FUZZ_CHECK(packet.values.count("cmd") == 0 && packet.values.count("param") == 0);

  const std::string written = packet.Serialize();
  FUZZ_CHECK(!written.empty());
  FUZZ_CHECK(written.front() == '{');
  FUZZ_CHECK(written.find('\n') == written.size() - 1);  // one line, control characters escaped

  RemotePacket back;
  FUZZ_CHECK(back.Parse(written));
  FUZZ_CHECK(Same(back, WithoutEmptyStrings(packet)));
  FUZZ_CHECK(back.Serialize() == written);
  return 0;
}
