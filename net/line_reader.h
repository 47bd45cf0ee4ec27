#pragma once
// Lines (ended by a line feed) read off a byte stream that also carries frames: the bytes read and not
// used yet, and the line rules. Only one thread reads a stream, so it needs no lock.
#include <cstddef>
#include <string>

namespace VuzErurid::Controller {

class CLineReader {
 public:
  // Bytes before the line feed; a longer line is dropped, and one longer than kMaxDroppedLineLength ends
  // the reading for good (no peer that means well writes such a line).
  static constexpr std::size_t kMaxLineLength = 1023;
  static constexpr std::size_t kMaxDroppedLineLength = 64 * 1024;

  enum class Result { Line, TimedOut, TooLong, Overlong, Closed };

  // The next line, without its line feed. `fill` waits for more bytes and hands them to Append: it
  // returns 1 when it read some, 0 when it timed out, -1 when the stream closed or failed. A line too long
  // is dropped up to its line feed (TooLong, the stream goes on after it) unless it grows beyond
  // kMaxDroppedLineLength (Overlong). Each byte is searched once: a stream of many short lines costs time
  // in proportion to its length.
  template <class Fill>
  Result ReadLine(Fill&& fill, std::string& line) {
    std::size_t scanned = 0;
    for (;;) {
      const Result found = Scan(line, scanned);
      if (found != Result::TimedOut) return found;  // TimedOut here: no whole line yet
      const int got = fill();
      if (got < 0) return Result::Closed;
      if (got == 0) return Result::TimedOut;
    }
  }

  void Append(const char* data, std::size_t size) { buffer.append(data, size); }
  std::size_t Available() const { return buffer.size() - start; }
  const char* Data() const { return buffer.data() + start; }
  void Consume(std::size_t bytes);

 private:
  // Looks for a line in the bytes after the first `scanned` ones; TimedOut when more bytes are needed.
  Result Scan(std::string& line, std::size_t& scanned);

  // The bytes not used yet are those of `buffer` from `start` on (the bytes before it are dropped in
  // bulk, so that each byte is looked at a bounded number of times).
  std::string buffer;
  std::size_t start = 0;
  bool discarding = false;    // inside a line that is too long, up to its line feed
  std::size_t discarded = 0;  // the bytes of that line dropped so far
};

}  // namespace VuzErurid::Controller
