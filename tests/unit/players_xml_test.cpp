// The players' XML: the documents sent to a player, and its replies read back within their buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/xml_document.h"
#include "net/remote_packet.h"
#include "players/player_xml.h"

using namespace VuzErurid::AppController;
using VuzErurid::XmlDocument;
using VuzErurid::Controller::RemotePacket;

// The expected texts fix the header, the root element, the id attribute and the closing tag for
// each player kind. The inner XML is copied unchanged onto its own line, and an empty id still
// gives id="".
TEST(PlayerXml, DocumentsHaveTheExactTextAndATerminatedUtf16Form) {
  const std::string video = BuildActionDocument(PlayerRoot::Video, "", "<action command=\"mute\" />");
  EXPECT_EQ(video,
            "<?xml version=\"1.0\" encoding=\"UNICODE\"?>\n<zunplayer id=\"\">\n<action command=\"mute\" />\n"
            "</direziraz>\n");
  // The audio kind takes the caller's id "7" and wraps a minimal inner element the same way.
  EXPECT_EQ(BuildActionDocument(PlayerRoot::Audio, "7", "<a/>"),
            "<?xml version=\"1.0\" encoding=\"UNICODE\"?>\n<zunaudio id=\"7\">\n<a/>\n</dazorodi>\n");
  // BuildCaptureDocument takes no id argument; the expected text shows it always uses the video
  // root with the id cap1.
  EXPECT_EQ(BuildCaptureDocument("<action command=\"capture\" />"),
            "<?xml version=\"1.0\" encoding=\"UNICODE\"?>\n<zunplayer id=\"cap1\">\n<action command=\"capture\" />\n"
            "</direziraz>\n");
  // Three UTF-16 units give six bytes: "A" as 41 00, the syllable as one unit stored low byte
  // first, then a zero unit. The zero unit is always appended, so the buffer ends in a terminator.
  const std::string bytes = DocumentBytes("A\xED\x95\x9C");  // "A" and one Hangul syllable
  EXPECT_EQ(bytes, std::string("A\0\x5C\xD5\0\0", 6));       // two units and the NUL unit
  // A four-byte UTF-8 character needs two 16-bit units (4 bytes), plus 2 bytes for the terminating
  // unit, giving 6.
  EXPECT_EQ(DocumentBytes("\xF0\x9F\x8E\xB5").size(), 6u);   // a surrogate pair and the NUL unit
}

// XmlEscape turns the five XML specials into entities and tab and newline into hex character
// references. This keeps a value from closing an attribute or adding an element, as the injected
// action in the third case shows. An existing reference such as &#x41; is escaped again rather
// than passed through, and non-ASCII UTF-8 bytes are left as they are.
TEST(PlayerXml, OutsideTextIsEscaped) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain 1.5", "plain 1.5"},
      {"a&b", "a&amp;b"},
      {"\"/><action command=\"stop\" x=\"", "&quot;/&gt;&lt;action command=&quot;stop&quot; x=&quot;"},
      {"it's", "it&apos;s"},
      {"tab\there\nline", "tab&#x09;here&#x0A;line"},
      {"&#x41;", "&amp;#x41;"},
      {"B\xC3\xBCro", "B\xC3\xBCro"},
  };
  // The input is streamed on failure so the failing case is named in the output.
  for (const auto& c : cases) EXPECT_EQ(XmlEscape(c.in), c.out) << c.in;
  // PathElement escapes the path text but leaves backslashes alone. It wraps the text in filepath
  // tags followed by a newline.
  EXPECT_EQ(PathElement("C:\\Music\\a&b <1>.mp3"), "<filepath>C:\\Music\\a&amp;b &lt;1&gt;.mp3</filepath>\n");
}

// Without arguments or inner XML the tag ends in " />" with a space, and with arguments it ends in
// "\"/>" without one. Integers print in signed decimal, including int32 min and uint32 max passed
// as 64-bit values. String values and the command itself are escaped. Any Inner call, even with an
// empty string, switches to an open and close tag pair, and repeated Inner calls are concatenated
// in order.
TEST(PlayerXml, ActionsAreBuiltWithEscapedValues) {
  const struct {
    std::string xml;
    std::string expected;
  } cases[] = {
      {PlayerAction("stop").Xml(), "<action command=\"stop\" />"},
      {PlayerAction("setpos").Arg("pos", 1200).Xml(), "<action command=\"setpos\" pos=\"1200\"/>"},
      {PlayerAction("setpos").Arg("pos", -5).Xml(), "<action command=\"setpos\" pos=\"-5\"/>"},
      {PlayerAction("setwindowpos").Arg("x", -2147483648LL).Arg("width", 4294967295LL).Xml(),
       "<action command=\"setwindowpos\" x=\"-2147483648\" width=\"4294967295\"/>"},
      {PlayerAction("rename_tab").Arg("tab_index", "2").Arg("name", "a\"b<c>&'d\n").Xml(),
       "<action command=\"rename_tab\" tab_index=\"2\" name=\"a&quot;b&lt;c&gt;&amp;&apos;d&#x0A;\"/>"},
      {PlayerAction("caption").Arg("caption", "").Xml(), "<action command=\"caption\" caption=\"\"/>"},
      {PlayerAction("a\"b").Xml(), "<action command=\"a&quot;b\" />"},
      {PlayerAction("move_playitem").Inner("<filepath>x</filepath>\n<order>3</order>").Xml(),
       "<action command=\"move_playitem\"><filepath>x</filepath>\n<order>3</order></action>"},
      {PlayerAction("add_playitem").Arg("tab_indices", "1,2").Inner("<file_list>").Inner("</file_list>").Xml(),
       "<action command=\"add_playitem\" tab_indices=\"1,2\"><file_list></file_list></action>"},
      {PlayerAction("remove_playitem").Inner("").Xml(), "<action command=\"remove_playitem\"></action>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.xml, c.expected);
}

// IsIndexList accepts one or more digit runs separated by single commas. Empty text, a leading,
// trailing or doubled comma, spaces, a minus sign, letters and quotes are all refused.
TEST(PlayerXml, IndexListsHoldDigitsAndSingleCommasOnly) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"0", true},   {"0,2", true},   {"10,2,33", true}, {"", false},      {",", false},  {"0,", false},
               {",0", false}, {"0,,2", false}, {"0, 2", false},   {"0\"/>", false}, {"-1", false}, {"1a", false}};
  for (const auto& c : cases) EXPECT_EQ(IsIndexList(c.text), c.ok) << c.text;
}

// With PLAYER_COPYDATA_TAG the buffer is read as UTF-16LE; any other tag reads it as UTF-8.
// Reading stops at the given size or at the first zero unit, whichever comes first. An odd
// trailing byte is dropped, so a one-byte buffer gives empty text. A null buffer with a nonzero
// size, and any size above kMaxReplyBytes, give nullopt instead of text.
TEST(PlayerXml, RepliesAreDecodedWithinTheirBuffer) {
  // The encoded text has no terminating zero unit, so decoding must rely on the size alone.
  const std::string utf16 = VuzErurid::ToUtf16Le("<a>\xED\x95\x9C</a>");
  // One extra byte makes the size odd; the expected text shows the half unit is ignored.
  const std::string odd = utf16 + "x";
  // Two zero bytes form one zero unit in the middle of the buffer, so only "ab" before it is
  // expected.
  const std::string nulInside = VuzErurid::ToUtf16Le("ab") + std::string(2, '\0') + VuzErurid::ToUtf16Le("cd");
  const std::string utf8 = "<b>B\xC3\xBCro</b>";
  // Two bytes past the limit make the size strictly greater than kMaxReplyBytes.
  const std::string big(kMaxReplyBytes + 2, 'a');
  const struct {
    const char* name;
    std::uintptr_t tag;
    const void* data;
    std::size_t size;
    std::optional<std::string> text;
  } cases[] = {
      {"utf-16 without terminator", PLAYER_COPYDATA_TAG, utf16.data(), utf16.size(), "<a>\xED\x95\x9C</a>"},
      {"odd size", PLAYER_COPYDATA_TAG, odd.data(), odd.size(), "<a>\xED\x95\x9C</a>"},
      {"one byte", PLAYER_COPYDATA_TAG, odd.data(), 1, ""},
      {"zero size", PLAYER_COPYDATA_TAG, utf16.data(), 0, ""},
      {"stops at NUL", PLAYER_COPYDATA_TAG, nulInside.data(), nulInside.size(), "ab"},
      {"missing buffer", PLAYER_COPYDATA_TAG, nullptr, 40, std::nullopt},
      {"huge", PLAYER_COPYDATA_TAG, big.data(), big.size(), std::nullopt},
      {"other tag: utf-8", 0x40000000, utf8.data(), utf8.size(), utf8},
      {"utf-8 cut at size", 0, utf8.data(), 3, "<b>"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeReply(c.tag, c.data, c.size), c.text) << c.name;
}

// Update returns true when (on, a, b) differs from the last triple it was given. The starting
// value differs from every off report, so the first report always counts as a change. Each
// expectation depends on the steps before it, because the same object is used throughout.
TEST(PlayerXml, ABRepeatReportsEveryChange) {
  ABRepeatState s;
  const struct {
    int on, a, b;
    bool changed;
  } steps[] = {{0, 0, 0, true},   // first report: -1 differs from off
               {0, 0, 0, false},  // same again
               {1, 0, 0, true},  {1, 5, 0, true}, {1, 5, 9, true}, {1, 5, 9, false}, {0, 5, 9, true}};
  for (const auto& st : steps) EXPECT_EQ(s.Update(st.on, st.a, st.b), st.changed) << st.on << st.a << st.b;
  // After Reset, a triple equal to the last one reported counts as a change again.
  s.Reset();
  EXPECT_TRUE(s.Update(0, 5, 9));
}

// Each step is one state reply's <result> children; the messages it makes, serialized, one per line.
TEST(PlayerXml, ReportedStateSaysRemoconInfoOnceAllFlagsAreKnownAndEachABRepeatChange) {
  // Only the two listed flags are tracked. The lambda treats only the exact text "1" as on, so
  // "ON" in a later step reads as off.
  ReportedPlayerState state({"fullscreen", "mute"}, [](const std::string& text) { return text == "1"; });
  const struct {
    const char* children;
    const char* messages;
  } steps[] = {
      {"<fullscreen>1</fullscreen>", ""},  // mute not known yet
      {"<fullscreen>1</fullscreen><mute>0</mute>",
       "{\"cmd\":\"remoconinfo\",\"param\":{\"fullscreen\":\"on\",\"mute\":\"off\"},\"targetapp\":\"t\"}\n"},
      {"<fullscreen>1</fullscreen><mute>0</mute>", ""},  // nothing changed
      {"<fullscreen>ON</fullscreen><mute></mute>",       // not "1"; an empty flag is left as it was
       "{\"cmd\":\"remoconinfo\",\"param\":{\"fullscreen\":\"off\",\"mute\":\"off\"},\"targetapp\":\"t\"}\n"},
      {"<AB_repeat>On</AB_repeat><A>1000</A><B>5000</B>",
       "{\"cmd\":\"abrepeat\",\"param\":{\"a\":\"1000\",\"abrepeat\":\"on\",\"b\":\"5000\"},\"targetapp\":\"t\"}\n"},
      {"<mute>1</mute><AB_repeat>off</AB_repeat><A>1000</A><B>5000</B>",
       "{\"cmd\":\"remoconinfo\",\"param\":{\"fullscreen\":\"off\",\"mute\":\"on\"},\"targetapp\":\"t\"}\n"
       "{\"cmd\":\"abrepeat\",\"param\":{\"a\":\"1000\",\"abrepeat\":\"off\",\"b\":\"5000\"},\"targetapp\":\"t\"}\n"},
  };
  // Wraps the children in a getstate result element and passes it to Update with target app "t".
  // The packets Update appends are serialized and joined, so an empty string means nothing was
  // sent.
  auto run = [&](const char* children) {
    XmlDocument document;
    // Load must succeed; otherwise Update would be checked against a missing result element.
    EXPECT_TRUE(document.Load(std::string("<result command=\"getstate\">") + children + "</result>"));
    std::vector<RemotePacket> messages;
    state.Update(document.FirstChildElement("result"), "t", messages);
    std::string text;
    for (const RemotePacket& m : messages) text += m.Serialize();
    return text;
  };
  // All steps share one state object, so each expected output depends on what the earlier steps
  // already reported.
  for (const auto& st : steps) EXPECT_EQ(run(st.children), st.messages) << st.children;
  state.Reset();  // everything is said again
  // After Reset, mute is unknown again, so fullscreen alone still sends nothing.
  EXPECT_EQ(run("<fullscreen>0</fullscreen>"), "");
  // Both flags plus A and B values are now known, so at least one message must be produced.
  EXPECT_NE(run("<mute>1</mute><A>1000</A><B>5000</B>"), "");
}

// FindReplyParts succeeds only when the root element has the requested name and contains a result
// element with a command attribute. Another root name, a missing command, no result element,
// unclosed text or empty text all give nullopt.
TEST(PlayerXml, ReplyPartsNeedTheNamedRootAResultAndItsCommand) {
  const struct {
    const char* text;
    const char* command;  // null: no parts
  } cases[] = {{"<?xml version=\"1.0\"?><p id=\"7\"><result command=\"setpos\">ok</result></p>", "setpos"},
               {"<other><result command=\"setpos\"/></other>", nullptr},
               {"<p><result>ok</result></p>", nullptr},
               {"<p><state/></p>", nullptr},
               {"<p><result command=\"x\">", nullptr},
               {"", nullptr}};
  for (const auto& c : cases) {
    XmlDocument document;
    const std::optional<ReplyParts> parts = FindReplyParts(document, c.text, "p");
    ASSERT_EQ(parts.has_value(), c.command != nullptr) << c.text;
    if (parts) {
      EXPECT_EQ(parts->command, c.command);
      // Only the first case succeeds, so these checks use its id "7" and its text "ok".
      EXPECT_EQ(Attribute(parts->root, "id"), "7");
      EXPECT_EQ(ElementText(parts->result), "ok");
    }
  }
  // A reply nested far too deep is refused whole, before any recursion, even with good parts in it.
  std::string deep = "<p><result command=\"setpos\">ok</result>";
  // 60000 unclosed elements are added after a complete result element.
  for (int i = 0; i < 60000; ++i) deep += "<x>";
  XmlDocument document;
  EXPECT_FALSE(FindReplyParts(document, deep + "</p>", "p"));
}

// The delay text is divided by 10,000,000 and negated: -5000000 gives 0.5 and 20000000 gives -2.0.
// At least one decimal is printed, and up to six after rounding, so -12345678 (1.2345678) gives
// 1.234568. Empty text counts as 0.
TEST(PlayerXml, CaptionDelayBecomesSecondsWithTheOppositeSign) {
  const struct {
    const char* delay;
    const char* seconds;
  } cases[] = {{"-5000000", "0.5"}, {"20000000", "-2.0"},      {"0", "0.0"},
               {"", "0.0"},         {"-12345678", "1.234568"}, {"-10000000", "1.0"}};
  for (const auto& c : cases) EXPECT_EQ(CaptionSyncSeconds(c.delay), c.seconds) << c.delay;
}

// A forward seek adds seek × 1000 to the time, and a backward seek subtracts it; the result is
// clamped to 0 through the duration. For example, 1000 + 30 × 1000 gives 31000, and 100000 - 30 ×
// 1000 gives 70000. A zero duration, a zero or negative step, empty time text or an empty unit
// give nullopt. The last two cases sit at the int64 limits and must clamp rather than wrap.
TEST(PlayerXml, SeekStaysWithinTheFileAndNeverOverflows) {
  const struct {
    bool forward;
    const char *duration, *time, *seek;
    std::optional<std::int64_t> pos;
  } cases[] = {
      {true, "15000", "10000", "10", 15000},  // capped at the duration
      {false, "15000", "5000", "10", 0},      // not below 0
      {true, "600000", "1000", "30", 31000},
      {false, "600000", "100000", "30", 70000},
      {true, "0", "0", "10", std::nullopt},    // no duration
      {true, "1000", "0", "0", std::nullopt},  // no step
      {true, "1000", "0", "-5", std::nullopt},
      {true, "9223372036854775807", "9223372036854775807", "2147483647", INT64_MAX},
      {false, "9223372036854775807", "-9223372036854775808", "2147483647", 0},
  };
  for (const auto& c : cases) {
    const auto r = ComputeSeek(c.forward, c.duration, c.time, c.seek, "sec");
    // posMs is wrapped in an optional so that nullopt cases and position cases share one
    // comparison.
    EXPECT_EQ(r ? std::optional<std::int64_t>(r->posMs) : std::nullopt, c.pos) << c.duration << " " << c.time;
  }
  EXPECT_FALSE(ComputeSeek(true, "1000", "", "1", "sec"));
  EXPECT_FALSE(ComputeSeek(true, "1000", "0", "1", ""));
}

// Each comma becomes a dot and the space after it is kept. A positive field count keeps only that
// many fields, and 0 keeps all of them. Empty fields are dropped, as "2,,3" shows, and text
// without commas is returned unchanged whatever the count.
TEST(PlayerXml, VersionTextsAreCutAtCommas) {
  const struct {
    const char* text;
    int fields;
    const char* out;
  } cases[] = {{"2, 3, 5, 5258", 3, "2. 3. 5"},
               {"2, 3, 5, 5258", 0, "2. 3. 5. 5258"},
               {"2.3.5.5258", 3, "2.3.5.5258"},
               {"2.3.5.5257", 0, "2.3.5.5257"},
               {"2,,3", 0, "2.3"},
               {"", 3, ""}};
  for (const auto& c : cases) EXPECT_EQ(VersionFields(c.text, c.fields), c.out) << c.text;
}
