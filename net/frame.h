#pragma once
// One message on a TCP stream: 4-byte big-endian payload length, 1 type byte, payload.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/socket.h"

namespace VuzErurid::Controller {

constexpr std::uint8_t MSG_TYPE_JSON = 1;
constexpr std::uint8_t MSG_TYPE_BINARY = 2;  // accepted by the host queues; nobody sends it
constexpr std::uint32_t MAX_FRAME_PAYLOAD = 10000000;
constexpr std::size_t kFrameHeaderSize = 5;

struct MessageFrame {
  std::uint32_t length = 0;  // payload bytes, not counting the header
  std::uint8_t type = 0;
  std::string payload;
};

// Writes the 5 header bytes for a payload of `length` bytes.
void EncodeFrameHeader(std::uint32_t length, std::uint8_t type, unsigned char out[kFrameHeaderSize]);
// The payload length that a header's first 4 bytes (big-endian) give.
std::uint32_t DecodeFrameLength(const unsigned char* header);

// Sets SO_LINGER {on, 0}, shuts both directions down and closes: the peer sees a reset.
void CloseSocketHard(SocketHandle s);

// Reads exactly `inOutLength` bytes. timeoutMs <= 0 blocks; otherwise the socket must be non-blocking and
// the wait for more bytes is bounded by timeoutMs for this call. On return `inOutLength` holds the count
// read, 0 when the peer closed, or -1 on a socket error. A close, abort or reset sets `outDisconnected`.
void RecvExact(SocketHandle s, void* buffer, long& inOutLength, bool& outDisconnected, int timeoutMs);

// Reads one frame. The payload (exactly `length` bytes, NUL-terminated by std::string) is allocated only
// after the header is accepted (1..MAX_FRAME_PAYLOAD). True only when the whole payload arrived.
// With timeoutMs > 0 the socket is non-blocking for the read: silence before the first byte fails without
// `outDisconnected`; silence inside a begun frame counts as a lost connection.
bool RecvFrame(SocketHandle s, bool& outDisconnected, std::uint8_t& outType, std::string& outPayload, int timeoutMs);
// As RecvFrame, for frames of at most `maxLength` bytes: a longer (or empty) one is refused after its
// four length bytes, without reading further, and `outRefused` says so (the stream is then out of step).
bool RecvFrameUpTo(SocketHandle s, std::uint32_t maxLength, bool& outDisconnected, bool& outRefused,
                   std::uint8_t& outType, std::string& outPayload, int timeoutMs);

// Writes all bytes; returns the count, or -1 (with `outLastError` and, for an abort or reset,
// `outDisconnected` set).
long SendAll(SocketHandle s, const void* data, std::size_t length, bool& outDisconnected, int& outLastError);

// Writes several buffers as one stream of bytes with gather writes: no joined copy, no extra packets.
long SendAllGather(SocketHandle s, const ConstBuffer* buffers, int count, bool& outDisconnected, int& outLastError);

// Writes one frame (header and payload in one gather write). An empty text writes a header with length 0,
// which every receiver refuses, so callers never send empty texts.
bool SendFrame(SocketHandle s, std::uint8_t type, std::string_view text);

}  // namespace VuzErurid::Controller
