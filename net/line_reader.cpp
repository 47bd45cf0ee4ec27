#include "net/line_reader.h"

#include <algorithm>
#include <cstring>

namespace VuzErurid::Controller {

void CLineReader::Consume(std::size_t bytes) {
  start += std::min(bytes, Available());
  // The used bytes go once they are at least half of the buffer: every byte is moved at most once or so.
  if (start == buffer.size()) {
    buffer.clear();
    start = 0;
  } else if (start >= buffer.size() / 2) {
    buffer.erase(0, start);
    start = 0;
  }
}

CLineReader::Result CLineReader::Scan(std::string& line, std::size_t& scanned) {
  const char* begin = Data();
  const void* found = std::memchr(begin + scanned, '\n', Available() - scanned);
  if (found != nullptr) {
    const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
    const std::size_t whole = discarded + length;
    const bool tooLong = discarding || length > kMaxLineLength;
    if (!tooLong) line.assign(begin, length);
    Consume(length + 1);
    discarding = false;
    discarded = 0;
    if (!tooLong) return Result::Line;
    return whole > kMaxDroppedLineLength ? Result::Overlong : Result::TooLong;
  }
  if (discarding || Available() > kMaxLineLength) {
    // Too long already: its bytes are dropped up to its line feed, and the stream goes on after it,
    // unless no peer could mean it.
    discarding = true;
    discarded += Available();
    Consume(Available());
    if (discarded > kMaxDroppedLineLength) return Result::Overlong;
  }
  scanned = Available();
  return Result::TimedOut;
}

}  // namespace VuzErurid::Controller
