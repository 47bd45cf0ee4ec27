/*
 * Tests the line reader by feeding it a scripted stream. PieceSource appends one piece to the
 * reader at each wait the reader asks for; when its pieces run out it reports a close or silence.
 * ReadAll calls ReadLine repeatedly and collects each result until one other than Line or TooLong
 * ends the stream. The tests compare these sequences and also check the bytes left after a line
 * and the number of waits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/line_reader.h"

using VuzErurid::Controller::CLineReader;
using Result = CLineReader::Result;

namespace {

// Hands the reader one piece of the stream at each wait; after the last piece, a time-out or a close.
struct PieceSource {
  // Appended in order, one per Fill call.
  std::vector<std::string> pieces;
  // Chooses what Fill returns once every piece is given: -1 (close) when true, 0 (silence) when
  // false.
  bool closeAtEnd = true;
  std::size_t next = 0;
  std::size_t waits = 0;
  // Returns 1 after appending a piece. Every call counts in waits, including the last one that
  // only reports the end.
  int Fill(CLineReader& reader) {
    ++waits;
    if (next == pieces.size()) return closeAtEnd ? -1 : 0;
    reader.Append(pieces[next].data(), pieces[next].size());
    ++next;
    return 1;
  }
};

struct Got {
  Result result;
  std::string line;  // for Line only
  bool operator==(const Got&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Got& got) {
  // Prints the result as a number, the line's length and at most its first 40 bytes, so failures
  // with lines as long as kMax stay readable.
  return out << static_cast<int>(got.result) << ":" << got.line.size() << ":" << got.line.substr(0, 40);
}

// Reads until the source is spent (the first result that is neither a line nor a dropped line, included).
std::vector<Got> ReadAll(PieceSource& source, CLineReader& reader) {
  std::vector<Got> got;
  // The cap makes a reader that never ends its stream fail the test instead of hanging it.
  for (int guard = 0; guard < 100000; ++guard) {
    // A sentinel value, so a TooLong result can be shown to leave the output string untouched.
    std::string line = "unchanged";
    const Result r = reader.ReadLine([&] { return source.Fill(reader); }, line);
    // The text is kept only for Line, so expected non-line entries compare against an empty
    // string.
    got.push_back({r, r == Result::Line ? line : std::string()});
    // TooLong does not end the loop, because reading goes on with the line after the dropped one.
    if (r != Result::Line && r != Result::TooLong) break;
    if (r == Result::TooLong) {
      EXPECT_EQ(line, "unchanged") << "a dropped line leaves the output alone";
    }
  }
  return got;
}

// Both limits come from the reader itself, so the boundary cases follow any change to them.
const std::size_t kMax = CLineReader::kMaxLineLength;
const std::size_t kDrop = CLineReader::kMaxDroppedLineLength;

}  // namespace

TEST(LineReader, SplitsTheStreamIntoLinesAsTheRulesSay) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    bool closeAtEnd;
    std::vector<Got> expected;
  } cases[] = {
      {"one line", {"ok,1\n"}, true, {{Result::Line, "ok,1"}, {Result::Closed, ""}}},
      {"two in one piece", {"a\nb\n"}, true, {{Result::Line, "a"}, {Result::Line, "b"}, {Result::Closed, ""}}},
      {"split over pieces",
       {"he", "ll", "o\nwor", "ld\n"},
       true,
       {{Result::Line, "hello"}, {Result::Line, "world"}, {Result::Closed, ""}}},
      {"empty line",
       {"\n\nx\n"},
       true,
       {{Result::Line, ""}, {Result::Line, ""}, {Result::Line, "x"}, {Result::Closed, ""}}},
      {"carriage return kept", {"a\r\n"}, true, {{Result::Line, "a\r"}, {Result::Closed, ""}}},
      {"NUL kept", {std::string("a\0b\n", 4)}, true, {{Result::Line, std::string("a\0b", 3)}, {Result::Closed, ""}}},
      {"unfinished line then silence", {"abc"}, false, {{Result::TimedOut, ""}}},
      {"unfinished line then close", {"abc"}, true, {{Result::Closed, ""}}},
      {"longest line kept",
       {std::string(kMax, 'x') + "\n"},
       true,
       {{Result::Line, std::string(kMax, 'x')}, {Result::Closed, ""}}},
      {"one byte more is dropped, the next line read",
       {std::string(kMax + 1, 'x') + "\nnext\n"},
       true,
       {{Result::TooLong, ""}, {Result::Line, "next"}, {Result::Closed, ""}}},
      {"long line in small pieces is dropped",
       {std::string(600, 'x'), std::string(600, 'x'), "x\nnext\n"},
       true,
       {{Result::TooLong, ""}, {Result::Line, "next"}, {Result::Closed, ""}}},
      {"dropped line up to the greatest length",
       {std::string(kDrop, 'x'), "\nnext\n"},
       true,
       {{Result::TooLong, ""}, {Result::Line, "next"}, {Result::Closed, ""}}},
      {"a line beyond it ends the reading", {std::string(kDrop + 1, 'x') + "\nnext\n"}, true, {{Result::Overlong, ""}}},
      {"beyond it without a line feed", {std::string(kDrop, 'x'), "xx"}, true, {{Result::Overlong, ""}}},
  };
  for (const auto& c : cases) {
    PieceSource source{c.pieces, c.closeAtEnd};
    // A fresh reader for each case, so no bytes buffered by one case leak into the next.
    CLineReader reader;
    EXPECT_EQ(ReadAll(source, reader), c.expected) << c.name;
  }
}

TEST(LineReader, BytesAfterALineStayForTheNextReadOrAFrame) {
  PieceSource source{{"reply,0\n\x01\x02rest\n"}, true};
  CLineReader reader;
  std::string line;
  ASSERT_EQ(reader.ReadLine([&] { return source.Fill(reader); }, line), Result::Line);
  EXPECT_EQ(line, "reply,0");
  // After "reply,0\n" the buffer still holds "\x01\x02rest\n", which is 2 + 5 = 7 bytes.
  ASSERT_EQ(reader.Available(), 7u);
  EXPECT_EQ(std::string(reader.Data(), 2), "\x01\x02");
  reader.Consume(2);  // as a frame reader takes its bytes off the stream
  ASSERT_EQ(reader.ReadLine([&] { return source.Fill(reader); }, line), Result::Line);
  EXPECT_EQ(line, "rest");
  EXPECT_EQ(reader.Available(), 0u);
  // Consuming more than is available clamps the buffer to empty instead of failing.
  reader.Consume(100);  // more than there is: nothing left, nothing broken
  EXPECT_EQ(reader.Available(), 0u);
}

TEST(LineReader, ManyShortLinesCostOneWaitPerPiece) {
  // All lines in one piece: no wait is needed between them, and each comes out whole and in order.
  std::string stream;
  for (int i = 0; i < 20000; ++i) stream += std::to_string(i) + "\n";
  PieceSource source{{stream}, true};
  CLineReader reader;
  const std::vector<Got> got = ReadAll(source, reader);
  // 20000 lines plus the closing result.
  ASSERT_EQ(got.size(), 20001u);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)].line, std::to_string(i));
  // One wait delivers the whole piece, and a second wait returns -1, which yields Closed.
  EXPECT_EQ(source.waits, 2u);  // the piece, then the close
}
