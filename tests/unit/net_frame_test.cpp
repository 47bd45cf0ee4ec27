/*
 * Tests the length-prefixed frame layer over a connected socket pair. A frame is a five-byte
 * header (a big-endian 32-bit payload length, then a type byte) followed by the payload. The
 * helpers encode headers without a socket, push raw bytes, and fold each RecvFrame result into a
 * Read, so a test can check ok, disconnected, type and payload together. The cases cover encoding,
 * round trips, refused lengths, split segments, silence versus a stalled frame, peer close or
 * reset, invalid handles, and SendAll to a reset peer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "net/frame.h"
#include "test_sockets.h"

using namespace VuzErurid::Controller;
using VuzErurid::Controller::testing::SocketPair;

namespace {

// Builds header bytes directly, so tests can send partial or refused headers by hand.
std::string Header(std::uint32_t length, std::uint8_t type) {
  unsigned char h[kFrameHeaderSize];
  EncodeFrameHeader(length, type, h);
  return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

void SendRaw(SocketHandle s, const std::string& bytes) {
  ASSERT_EQ(sock::Send(s, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
}

// The result is cut to the count RecvExact leaves in `length`, or to empty when that is zero or
// negative, so a short or failed read shows up as a shorter string.
std::string RecvRaw(SocketHandle s, std::size_t n) {
  std::string out(n, '\0');
  long length = static_cast<long>(n);
  bool disconnected = false;
  RecvExact(s, out.data(), length, disconnected, -1);
  out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return out;
}

struct Read {
  bool ok = false;
  bool disconnected = false;
  std::uint8_t type = 0;
  std::string payload;
};

Read ReadFrame(SocketHandle s, int timeoutMs) {
  Read r;
  r.ok = RecvFrame(s, r.disconnected, r.type, r.payload, timeoutMs);
  return r;
}

}  // namespace

TEST(Frame, SendFrameWritesBigEndianLengthTypeAndPayload) {
  SocketPair p;
  const std::string text = "{\"cmd\":\"ping\"}\n";
  ASSERT_TRUE(SendFrame(p.server, MSG_TYPE_JSON, text));
  // The 15-byte payload gives length bytes 00 00 00 0F, followed by type byte 01.
  EXPECT_EQ(RecvRaw(p.client, 5 + text.size()), std::string("\x00\x00\x00\x0f\x01", 5) + text);

  // A length above 16 bits shows all four bytes in network order.
  EXPECT_EQ(Header(0x01020304u, 2), std::string("\x01\x02\x03\x04\x02", 5));
}

TEST(Frame, DecodedLengthIsTheEncodedOne) {
  const std::uint32_t lengths[] = {0u,          1u,         0x7Fu, 0x80u, 0xFFu, 0x100u, 0x01020304u, MAX_FRAME_PAYLOAD,
                                   0x80000000u, 0xFFFFFFFFu};
  for (const std::uint32_t length : lengths) {
    unsigned char h[kFrameHeaderSize];
    EncodeFrameHeader(length, MSG_TYPE_JSON, h);
    EXPECT_EQ(DecodeFrameLength(h), length) << length;
  }
  const unsigned char bytes[] = {0xFE, 0x00, 0x01, 0x80};
  EXPECT_EQ(DecodeFrameLength(bytes), 0xFE000180u);  // the first byte is the highest
}

TEST(Frame, RoundTripKeepsTypeAndBytesIncludingNul) {
  SocketPair p;
  const std::string text("{\"cmd\":\"a\"}\0tail", 16);
  for (std::uint8_t type : {MSG_TYPE_JSON, MSG_TYPE_BINARY}) {
    ASSERT_TRUE(SendFrame(p.client, type, text));
    const Read r = ReadFrame(p.server, -1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(r.payload, text);
    EXPECT_STREQ(r.payload.c_str(), "{\"cmd\":\"a\"}");  // text ends at the NUL
  }
}

TEST(Frame, RefusedLengthsFailWithoutReadingFurtherOrAllocating) {
  // Zero, one past MAX_FRAME_PAYLOAD and the largest 32-bit value must all be refused.
  for (std::uint32_t length : {0u, MAX_FRAME_PAYLOAD + 1, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    SocketPair p;
    // Only the header is sent: a reader that went on to the type byte or payload would time out and report
    // a lost connection instead of failing at once.
    SendRaw(p.client, Header(length, 1).substr(0, 4));
    const auto start = std::chrono::steady_clock::now();
    const Read r = ReadFrame(p.server, 5000);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.disconnected);
    // A capacity equal to a default string's shows that no buffer was reserved for the refused
    // length.
    EXPECT_EQ(r.payload.capacity(), std::string().capacity());
    // The 4-second bound lies below the 5000 ms timeout, so a reader that waited for more bytes
    // fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  }
}

TEST(Frame, LargestPayloadIsAccepted) {
  SocketPair p;
  const std::string text(MAX_FRAME_PAYLOAD, 'x');
  // The writer runs on its own thread because a payload this large can fill the socket buffers
  // before the reader starts draining them.
  std::thread writer([&] { EXPECT_TRUE(SendFrame(p.client, MSG_TYPE_JSON, text)); });
  const Read r = ReadFrame(p.server, -1);
  writer.join();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.payload.size(), MAX_FRAME_PAYLOAD);
  EXPECT_EQ(r.payload, text);
}

TEST(Frame, HeaderSplitOverSegmentsIsReassembled) {
  // Both the blocking read and a timed read must reassemble the frame.
  for (int timeoutMs : {-1, 2000}) {
    SCOPED_TRACE(timeoutMs);
    SocketPair p;
    const std::string frame = Header(3, 1) + "abc";
    std::thread writer([&] {
      // Sending one byte every 20 ms spreads the 8-byte frame over about 160 ms, so the reader
      // sees the header and payload in pieces.
      for (char c : frame) {
        sock::Send(p.client, &c, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const Read r = ReadFrame(p.server, timeoutMs);
    writer.join();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.payload, "abc");
  }
}

TEST(Frame, TimedReadTellsSilenceFromALostConnection) {
  SocketPair p;
  // Nothing at all: no message yet, the connection is intact.
  Read r = ReadFrame(p.server, 50);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.disconnected);

  // The socket is blocking again: a later blocking read waits for the frame instead of failing at once.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendFrame(p.client, 1, "late");
  });
  r = ReadFrame(p.server, -1);
  late.join();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.payload, "late");

  // A begun frame that stalls (half a header, then the type byte, then the payload) is a lost connection.
  for (const std::string& part : {Header(4, 1).substr(0, 2), Header(4, 1).substr(0, 4), Header(4, 1) + "ab"}) {
    SocketPair q;
    SendRaw(q.client, part);
    // Unlike the 50 ms of silence above, 50 ms that ends inside a begun frame counts as a lost
    // connection.
    r = ReadFrame(q.server, 50);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.disconnected) << part.size() << " bytes sent";
  }
}

TEST(Frame, PeerCloseAndResetSetDisconnected) {
  {
    SocketPair p;
    SendRaw(p.client, Header(10, 1) + "abc");
    // The header promises 10 bytes, but only 3 arrive before the close.
    p.CloseClient();
    const Read r = ReadFrame(p.server, -1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.disconnected);
  }
  {
    SocketPair p;
    CloseSocketHard(p.client);
    p.client = kInvalidSocket;
    const Read r = ReadFrame(p.server, -1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.disconnected);
  }
}

TEST(Frame, InvalidHandlesAreRefusedUntouched) {
  // Both handle 0 and kInvalidSocket are refused, and neither call may fail by touching a socket.
  for (SocketHandle s : {SocketHandle{0}, kInvalidSocket}) {
    bool disconnected = true;
    std::uint8_t type = 0;
    std::string payload = "kept";
    EXPECT_FALSE(RecvFrame(s, disconnected, type, payload, -1));
    EXPECT_FALSE(SendFrame(s, 1, "x"));
  }
}

TEST(Frame, SendAllReportsAResetPeer) {
  SocketPair p;
  CloseSocketHard(p.client);
  p.client = kInvalidSocket;
  // The pause lets the hard close reach the server side before it sends.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string block(1 << 16, 'z');
  bool disconnected = false;
  int lastError = 0;
  long result = 0;
  // Early sends of 64 KiB can still land in buffers, so up to 50 are tried until one returns a
  // negative result.
  for (int i = 0; i < 50 && result >= 0; ++i)
    result = SendAll(p.server, block.data(), block.size(), disconnected, lastError);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(disconnected);
  EXPECT_NE(lastError, 0);
}
