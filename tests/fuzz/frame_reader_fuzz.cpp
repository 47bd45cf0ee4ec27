// Bytes from a peer, written into one end of a connected socket pair in pieces, read back with RecvFrame
// until it fails. The frames that come out must be exactly those a plain reading of the bytes finds, and
// the last read must fail the way the bytes say: a refused length fails with the connection intact, the
// end of the bytes anywhere else counts as a closed connection.
//
// Input: one option byte (bit 0: timed reads; bits 1-7: size of the pieces written, 0 for one piece),
// then the bytes of the stream.
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_check.h"
#include "net/frame.h"

using namespace VuzErurid::Controller;

namespace {

struct Frame {
  std::uint8_t type;
  std::string payload;
};

enum class End { Closed, RefusedLength };

// The plain reading of a stream of frames that ends after `bytes`.
End ExpectedFrames(const std::string& bytes, std::vector<Frame>& frames) {
  std::size_t at = 0;
  for (;;) {
    if (bytes.size() - at < 4) return End::Closed;
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::uint32_t length =
        (std::uint32_t{h[0]} << 24) | (std::uint32_t{h[1]} << 16) | (std::uint32_t{h[2]} << 8) | std::uint32_t{h[3]};
    if (length == 0 || length > MAX_FRAME_PAYLOAD) return End::RefusedLength;
    if (bytes.size() - at < kFrameHeaderSize + length) return End::Closed;
    frames.push_back({h[4], bytes.substr(at + kFrameHeaderSize, length)});
    at += kFrameHeaderSize + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sock::Startup();  // writes to a closed pair must not raise SIGPIPE
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool timed = (data[0] & 1) != 0;
  const std::size_t piece = data[0] >> 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  int pair[2];
  FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
  const SocketHandle reader = pair[0];
  const SocketHandle writer = pair[1];
  std::thread peer([&] {
    const std::size_t step = piece == 0 ? bytes.size() : piece;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      bool disconnected = false;
      int error = 0;
      const std::size_t n = std::min(step, bytes.size() - at);
      if (SendAll(writer, bytes.data() + at, n, disconnected, error) != static_cast<long>(n)) break;
    }
    sock::ShutdownBoth(writer);
  });

  std::vector<Frame> expected;
  const End end = ExpectedFrames(bytes, expected);
  std::size_t index = 0;
  for (;;) {
    bool disconnected = false;
    std::uint8_t type = 0;
    std::string payload;
    // The peer never pauses long: a generous time-out keeps timed reads from failing on a slow machine.
    const bool ok = RecvFrame(reader, disconnected, type, payload, timed ? 5000 : -1);
    if (!ok) {
      FUZZ_CHECK(index == expected.size());
      FUZZ_CHECK(disconnected == (end == End::Closed));
      break;
    }
    FUZZ_CHECK(index < expected.size());
    FUZZ_CHECK(type == expected[index].type);
    FUZZ_CHECK(payload == expected[index].payload);
    ++index;
  }
  // A reader that stopped early (a refused length) leaves bytes unread: closing its end ends the writer.
  sock::Close(reader);
  peer.join();
  sock::Close(writer);
  return 0;
}
