/*
 * Implements the framed TCP stream of a 5-byte header (big-endian length, then type) followed by
 * the payload. RecvExact loops until it has the wanted count, the peer closes, an error occurs or,
 * in timed mode, the call's own deadline passes. RecvFrameUpTo uses it for the length, the type
 * and the payload, and decides when a short read means a lost connection. SendAllGather writes a
 * private copy of the buffer list and advances it after each partial gather write; SendAll and
 * SendFrame wrap it.
 */
#include "net/frame.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace VuzErurid::Controller {
namespace {

// Restores blocking mode on every way out of a timed read.
class NonBlockingScope {
 public:
  // With enable false the mode is left alone, so blocking reads (timeoutMs <= 0) never touch it.
  NonBlockingScope(SocketHandle handle, bool enable) : s(handle), active(enable) {
    if (active) sock::SetNonBlocking(s, true);
  }
  ~NonBlockingScope() {
    if (active) sock::SetNonBlocking(s, false);
  }
  NonBlockingScope(const NonBlockingScope&) = delete;
  NonBlockingScope& operator=(const NonBlockingScope&) = delete;

 private:
  SocketHandle s;
  bool active;
};

}  // namespace

// The length goes high byte first; e.g. 300 gives 00 00 01 2C, then the type byte.
void EncodeFrameHeader(std::uint32_t length, std::uint8_t type, unsigned char out[kFrameHeaderSize]) {
  out[0] = static_cast<unsigned char>(length >> 24);
  out[1] = static_cast<unsigned char>(length >> 16);
  out[2] = static_cast<unsigned char>(length >> 8);
  out[3] = static_cast<unsigned char>(length);
  out[4] = type;
}

std::uint32_t DecodeFrameLength(const unsigned char* header) {
  return (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) | (std::uint32_t{header[2]} << 8) |
         std::uint32_t{header[3]};
}

// With linger zero, close discards unsent data and the peer gets a reset instead of an orderly
// close.
void CloseSocketHard(SocketHandle s) {
  if (!IsValidSocket(s)) return;
  sock::SetLingerZero(s);
  sock::ShutdownBoth(s);
  sock::Close(s);
}

// The deadline is taken once per call, so the whole read is bounded by timeoutMs, not each wait;
// in blocking mode it is computed but never used.
void RecvExact(SocketHandle s, void* buffer, long& inOutLength, bool& outDisconnected, int timeoutMs) {
  auto* out = static_cast<char*>(buffer);
  const long wanted = inOutLength;
  long got = 0;
  const bool timed = timeoutMs > 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);

  while (got < wanted) {
    const long n = sock::Recv(s, out + got, static_cast<std::size_t>(wanted - got));
    if (n > 0) {
      got += n;
      continue;
    }
    // Bytes already read in this call are not reported: the count becomes 0.
    if (n == 0) {  // orderly close by the peer
      outDisconnected = true;
      inOutLength = 0;
      return;
    }
    const SockError e = sock::Classify(sock::LastError());
    if (e == SockError::ConnAborted || e == SockError::ConnReset) {
      outDisconnected = true;
      inOutLength = -1;
      return;
    }
    // Without a timeout, would-block is a plain error; with one it means the non-blocking socket
    // has no data yet.
    if (e != SockError::WouldBlock || !timed) {
      inOutLength = -1;
      return;
    }
    // Nothing there yet: wait for data instead of polling, within what is left of this call's budget.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // When the budget is used up, the loop ends and the partial count is reported; e.g. 2 of 4
    // header bytes gives inOutLength 2.
    if (left.count() < 0) break;
    // The +1 keeps the wait above 0 ms when under one millisecond is left after truncation.
    const int w = sock::WaitReadable(s, static_cast<int>(left.count()) + 1);
    if (w < 0) {
      inOutLength = -1;
      return;
    }
    // A wait that ends early with no data retries the read; only one that ends at or after the
    // deadline stops.
    if (w == 0 && std::chrono::steady_clock::now() >= deadline) break;
  }
  inOutLength = got;
}

bool RecvFrame(SocketHandle s, bool& outDisconnected, std::uint8_t& outType, std::string& outPayload, int timeoutMs) {
  bool refused = false;
  // The refused flag is discarded, so a refused header shows only as false, without
  // outDisconnected.
  return RecvFrameUpTo(s, MAX_FRAME_PAYLOAD, outDisconnected, refused, outType, outPayload, timeoutMs);
}

bool RecvFrameUpTo(SocketHandle s, std::uint32_t maxLength, bool& outDisconnected, bool& outRefused,
                   std::uint8_t& outType, std::string& outPayload, int timeoutMs) {
  outPayload.clear();
  outRefused = false;
  // An invalid socket returns before outDisconnected is reset, so the caller's earlier value
  // stays.
  if (!IsValidSocket(s)) return false;
  outDisconnected = false;
  const bool timed = timeoutMs > 0;
  const NonBlockingScope mode(s, timed);

  // A part of a begun frame that does not arrive in time means the connection is lost.
  auto readPart = [&](void* buffer, long length, bool frameBegun) -> long {
    long n = length;
    RecvExact(s, buffer, n, outDisconnected, timeoutMs);
    // In timed mode a short read without a disconnect is a timeout. Silence before any header byte
    // is plain silence, but once some bytes came or the frame has begun, the stream is out of step
    // and counts as lost.
    if (timed && !outDisconnected && n >= 0 && n < length && (frameBegun || n > 0)) outDisconnected = true;
    return n;
  };

  unsigned char header[4];
  if (readPart(header, 4, false) != 4) return false;
  const std::uint32_t length = DecodeFrameLength(header);
  // The smaller of the two limits applies; e.g. with kMaxLoginFrame, a header announcing 70000
  // bytes is refused before anything is allocated.
  if (length == 0 || length > std::min(maxLength, MAX_FRAME_PAYLOAD)) {
    outRefused = true;
    return false;
  }

  unsigned char type = 0;
  if (readPart(&type, 1, true) != 1) return false;
  outType = type;

  // The length is accepted, so at most MAX_FRAME_PAYLOAD bytes are asked for. If even that fails, the
  // unread payload leaves the stream out of step: the connection counts as lost, and nothing is thrown.
  try {
    outPayload.assign(length, '\0');
  } catch (const std::bad_alloc&) {
    outPayload.clear();
    outDisconnected = true;
    return false;
  }
  long read = 0;
  // RecvExact returns fewer bytes only when timed; the next pass then gets a fresh budget for the
  // rest.
  while (read < static_cast<long>(length)) {
    long n = static_cast<long>(length) - read;
    RecvExact(s, outPayload.data() + read, n, outDisconnected, timeoutMs);
    if (n <= 0) {
      // n == 0 is a peer close (already flagged) or, when timed, a timeout with no bytes; the
      // frame has begun, so that is flagged too.
      if (timed && n == 0 && !outDisconnected) outDisconnected = true;  // silence inside the payload
      break;
    }
    read += n;
  }
  return read == static_cast<long>(length);
}

long SendAllGather(SocketHandle s, const ConstBuffer* buffers, int count, bool& outDisconnected, int& outLastError) {
  // The count must fit the fixed local array: 0 or more than kMaxGatherBuffers returns -1 without
  // writing.
  if (count < 1 || count > kMaxGatherBuffers) return -1;
  ConstBuffer rest[kMaxGatherBuffers];
  const std::size_t parts = static_cast<std::size_t>(count);
  std::size_t total = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    rest[i] = buffers[i];
    total += rest[i].size;
  }
  std::size_t sent = 0;
  std::size_t first = 0;  // index of the first buffer with unsent bytes
  while (sent < total) {
    while (first < parts && rest[first].size == 0) ++first;
    const long n = sock::SendGather(s, rest + first, static_cast<int>(parts - first));
    if (n < 0) {
      const int code = sock::LastError();
      outLastError = code;
      const SockError e = sock::Classify(code);
      if (e == SockError::WouldBlock) {
        // Waits up to a second for room, then retries the same remaining buffers.
        sock::WaitWritable(s, 1000);
        continue;
      }
      if (e == SockError::ConnAborted || e == SockError::ConnReset) outDisconnected = true;
      return -1;
    }
    // A zero-byte write makes no progress, so it counts as failure rather than looping.
    if (n == 0) return -1;
    sent += static_cast<std::size_t>(n);
    // Drop what went out from the front of the buffer list.
    auto done = static_cast<std::size_t>(n);
    // Example: buffers of 5 and 10 bytes with n = 7 empty the first and leave 8 bytes of the
    // second, starting at its offset 2.
    while (done > 0) {
      const std::size_t take = std::min(done, rest[first].size);
      rest[first].data = static_cast<const char*>(rest[first].data) + take;
      rest[first].size -= take;
      done -= take;
      if (rest[first].size == 0) ++first;
    }
  }
  return static_cast<long>(total);
}

long SendAll(SocketHandle s, const void* data, std::size_t length, bool& outDisconnected, int& outLastError) {
  const ConstBuffer one{data, length};
  return SendAllGather(s, &one, 1, outDisconnected, outLastError);
}

bool SendFrame(SocketHandle s, std::uint8_t type, std::string_view text) {
  // The payload length must fit the 32-bit header field.
  if (!IsValidSocket(s) || text.size() > 0xFFFFFFFFu) return false;
  unsigned char header[kFrameHeaderSize];
  EncodeFrameHeader(static_cast<std::uint32_t>(text.size()), type, header);
  const ConstBuffer parts[2] = {{header, sizeof header}, {text.data(), text.size()}};
  bool disconnected = false;
  int lastError = 0;
  // An empty text sends only the header buffer; success means every header and payload byte went
  // out.
  return SendAllGather(s, parts, text.empty() ? 1 : 2, disconnected, lastError) ==
         static_cast<long>(kFrameHeaderSize + text.size());
}

}  // namespace VuzErurid::Controller
