/*
 * Unit tests for the player-control layer. They cover building and escaping the XML action
 * documents sent to a media player, and decoding and interpreting its replies. They also cover
 * seeks, version texts, moving between displays, install data read from the registry, and the
 * video controller driven end to end. The controller tests use a platform object that records sent
 * documents, posted messages, key events, timers, launched processes and written files: each test
 * sets up windows, versions or displays, issues a command or reply, then inspects those records.
 * Registry values are written and deleted around cases, and phone-side messages are read through a
 * handler whose Take returns and clears what it collected.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "base/registry.h"
#include "base/xml_document.h"
#include "base/text.h"
#include "net/remote_packet.h"
#include "players/monitor_geometry.h"
#include "players/player_install.h"
#include "players/player_xml.h"
#include "players/video_controller.h"
#include "players_fake_platform.h"
#include "base/digest.h"

using namespace VuzErurid::AppController;
using VuzErurid::AppController::Testing::ExpectOneAction;
using VuzErurid::AppController::Testing::FakePlatform;
using VuzErurid::AppController::Testing::RecordingHandler;
using VuzErurid::Controller::RemotePacket;
using VuzErurid::XmlDocument;

// --- documents -------------------------------------------------------------------------------------

TEST(PlayerXml, DocumentsHaveTheExactTextAndATerminatedUtf16Form) {
  // The opening root name depends on PlayerRoot while the closing tag is a different fixed name
  // per root; the id is placed as given, so an empty id still yields id="".
  const std::string video = BuildActionDocument(PlayerRoot::Video, "", "<action command=\"mute\" />");
  EXPECT_EQ(video,
            "<?xml version=\"1.0\" encoding=\"UNICODE\"?>\n<zunplayer id=\"\">\n<action command=\"mute\" />\n"
            "</direziraz>\n");
  EXPECT_EQ(BuildActionDocument(PlayerRoot::Audio, "7", "<a/>"),
            "<?xml version=\"1.0\" encoding=\"UNICODE\"?>\n<zunaudio id=\"7\">\n<a/>\n</dazorodi>\n");
  EXPECT_EQ(BuildCaptureDocument("<action command=\"capture\" />"),
            "<?xml version=\"1.0\" encoding=\"UNICODE\"?>\n<zunplayer id=\"cap1\">\n<action command=\"capture\" />\n"
            "</direziraz>\n");
  // DocumentBytes converts UTF-8 to UTF-16LE and appends one zero unit: one ASCII byte and one
  // three-byte sequence become two units, four bytes, plus two terminator bytes, six in total.
  const std::string bytes = DocumentBytes("A\xED\x95\x9C");  // "A" and one Hangul syllable
  EXPECT_EQ(bytes, std::string("A\0\x5C\xD5\0\0", 6));          // two units and the NUL unit
  // A four-byte UTF-8 sequence needs two UTF-16 units, so four bytes of pair plus two of
  // terminator give 6.
  EXPECT_EQ(DocumentBytes("\xF0\x9F\x8E\xB5").size(), 6u);       // a surrogate pair and the NUL unit
}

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
  // XmlEscape replaces &, <, >, both quote kinds, tab and newline, while multibyte UTF-8 passes
  // through unchanged; entity text already present is escaped again so it reaches the player
  // literally, and an attribute-closing sequence becomes plain text.
  for (const auto& c : cases) EXPECT_EQ(XmlEscape(c.in), c.out) << c.in;
  // PathElement escapes the path and wraps it in a filepath element followed by a newline, the
  // form file lists take inside actions.
  EXPECT_EQ(PathElement("C:\\Music\\a&b <1>.mp3"), "<filepath>C:\\Music\\a&amp;b &lt;1&gt;.mp3</filepath>\n");
}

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
  // With no arguments the tag ends in " />", with arguments the last value is followed directly by
  // "/>". Integers are written in decimal across the full signed and unsigned 32-bit range; string
  // values and the command name itself are escaped. Inner text is appended unescaped in call order
  // and turns the element into an open and close pair, even when the inner text is empty.
  for (const auto& c : cases) EXPECT_EQ(c.xml, c.expected);
}

TEST(PlayerXml, IndexListsHoldDigitsAndSingleCommasOnly) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"0", true},    {"0,2", true},  {"10,2,33", true}, {"", false},     {",", false},
               {"0,", false},  {",0", false},  {"0,,2", false},   {"0, 2", false}, {"0\"/>", false},
               {"-1", false},  {"1a", false}};
  // IsIndexList accepts one or more decimal numbers joined by single commas; empty text, leading,
  // trailing or doubled commas, spaces, signs, letters and markup are all refused.
  for (const auto& c : cases) EXPECT_EQ(IsIndexList(c.text), c.ok) << c.text;
}

TEST(PlayerXml, RepliesAreDecodedWithinTheirBuffer) {
  // With PLAYER_COPYDATA_TAG the buffer is read as UTF-16LE: a trailing odd byte is dropped, a
  // single byte gives empty text, and decoding stops at the first zero unit even when bytes follow
  // it.
  const std::string utf16 = VuzErurid::ToUtf16Le("<a>\xED\x95\x9C</a>");
  const std::string odd = utf16 + "x";
  const std::string nulInside = VuzErurid::ToUtf16Le("ab") + std::string(2, '\0') + VuzErurid::ToUtf16Le("cd");
  const std::string utf8 = "<b>B\xC3\xBCro</b>";
  // big is kMaxReplyBytes + 2 bytes, so it is refused with nullopt, as is a null data pointer with
  // a non-zero size.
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
  // Any other tag reads the bytes as UTF-8 exactly up to size, so a size of 3 keeps only "<b>".
  for (const auto& c : cases) EXPECT_EQ(DecodeReply(c.tag, c.data, c.size), c.text) << c.name;
}

TEST(PlayerXml, ABRepeatReportsEveryChange) {
  ABRepeatState s;
  const struct {
    int on, a, b;
    bool changed;
  } steps[] = {{0, 0, 0, true},   // first report: -1 differs from off
               {0, 0, 0, false},  // same again
               {1, 0, 0, true},   {1, 5, 0, true}, {1, 5, 9, true}, {1, 5, 9, false}, {0, 5, 9, true}};
  // Update returns true when any of on, A or B differs from the previous call; the initial state
  // matches no input used here, so the first call reports, and Reset restores it so the next call
  // reports again.
  for (const auto& st : steps) EXPECT_EQ(s.Update(st.on, st.a, st.b), st.changed) << st.on << st.a << st.b;
  s.Reset();
  EXPECT_TRUE(s.Update(0, 5, 9));
}

// Each step is one state reply's <result> children; the messages it makes, serialized, one per line.
TEST(PlayerXml, ReportedStateSaysRemoconInfoOnceAllFlagsAreKnownAndEachABRepeatChange) {
  // The predicate decides when a flag's text means on; here only "1" does, so "ON" counts as off.
  ReportedPlayerState state({"fullscreen", "mute"}, [](const std::string& text) { return text == "1"; });
  const struct {
    const char* children;
    const char* messages;
  } steps[] = {
      {"<fullscreen>1</fullscreen>", ""},  // mute not known yet
      {"<fullscreen>1</fullscreen><mute>0</mute>",
       "{\"cmd\":\"remoconinfo\",\"param\":{\"fullscreen\":\"on\",\"mute\":\"off\"},\"targetapp\":\"t\"}\n"},
      {"<fullscreen>1</fullscreen><mute>0</mute>", ""},  // nothing changed
      {"<fullscreen>ON</fullscreen><mute></mute>",          // not "1"; an empty flag is left as it was
       "{\"cmd\":\"remoconinfo\",\"param\":{\"fullscreen\":\"off\",\"mute\":\"off\"},\"targetapp\":\"t\"}\n"},
      {"<AB_repeat>On</AB_repeat><A>1000</A><B>5000</B>",
       "{\"cmd\":\"abrepeat\",\"param\":{\"a\":\"1000\",\"abrepeat\":\"on\",\"b\":\"5000\"},\"targetapp\":\"t\"}\n"},
      {"<mute>1</mute><AB_repeat>off</AB_repeat><A>1000</A><B>5000</B>",
       "{\"cmd\":\"remoconinfo\",\"param\":{\"fullscreen\":\"off\",\"mute\":\"on\"},\"targetapp\":\"t\"}\n"
       "{\"cmd\":\"abrepeat\",\"param\":{\"a\":\"1000\",\"abrepeat\":\"off\",\"b\":\"5000\"},\"targetapp\":\"t\"}\n"},
  };
  // run wraps the children in a getstate result, loads it, lets Update append packets and joins
  // their serialized forms, so an empty string means no message was made.
  auto run = [&](const char* children) {
    XmlDocument document;
    EXPECT_TRUE(document.Load(std::string("<result command=\"getstate\">") + children + "</result>"));
    std::vector<RemotePacket> messages;
    state.Update(document.FirstChildElement("result"), "t", messages);
    std::string text;
    for (const RemotePacket& m : messages) text += m.Serialize();
    return text;
  };
  // Serialized params list keys alphabetically, AB_repeat text is reported lowercased as on or off
  // with A and B copied as text, and a step changing both emits remoconinfo before abrepeat.
  for (const auto& st : steps) EXPECT_EQ(run(st.children), st.messages) << st.children;
  state.Reset();  // everything is said again
  // After Reset every flag is unknown again, so fullscreen alone says nothing; the next step adds
  // mute, completing the set, and produces output.
  EXPECT_EQ(run("<fullscreen>0</fullscreen>"), "");
  EXPECT_NE(run("<mute>1</mute><A>1000</A><B>5000</B>"), "");
}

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
    // FindReplyParts loads the text into the caller's document and returns the root, the result
    // and its command; another root name, a result without command, no result, an unclosed
    // document or empty text all give nullopt.
    const std::optional<ReplyParts> parts = FindReplyParts(document, c.text, "p");
    ASSERT_EQ(parts.has_value(), c.command != nullptr) << c.text;
    if (parts) {
      EXPECT_EQ(parts->command, c.command);
      EXPECT_EQ(Attribute(parts->root, "id"), "7");
      EXPECT_EQ(ElementText(parts->result), "ok");
    }
  }
  // A reply nested far too deep is refused whole, before any recursion, even with good parts in it.
  std::string deep = "<p><result command=\"setpos\">ok</result>";
  // 60000 unclosed nested elements follow a valid result, and the whole document is still refused.
  for (int i = 0; i < 60000; ++i) deep += "<x>";
  XmlDocument document;
  EXPECT_FALSE(FindReplyParts(document, deep + "</p>", "p"));
}

TEST(PlayerXml, CaptionDelayBecomesSecondsWithTheOppositeSign) {
  const struct {
    const char* delay;
    const char* seconds;
  } cases[] = {{"-5000000", "0.5"}, {"20000000", "-2.0"}, {"0", "0.0"}, {"", "0.0"}, {"-12345678", "1.234568"},
               {"-10000000", "1.0"}};
  // The delay is divided by 10,000,000 and negated: -5000000 gives 0.5, 20000000 gives -2.0,
  // -12345678 gives 1.234568 rounded to six decimals, whole results keep one decimal as in 1.0,
  // and empty text counts as 0.
  for (const auto& c : cases) EXPECT_EQ(CaptionSyncSeconds(c.delay), c.seconds) << c.delay;
}

TEST(PlayerXml, SeekStaysWithinTheFileAndNeverOverflows) {
  const struct {
    bool forward;
    const char *duration, *time, *seek;
    std::optional<std::int64_t> pos;
  } cases[] = {
      {true, "15000", "10000", "10", 15000},   // capped at the duration
      {false, "15000", "5000", "10", 0},       // not below 0
      {true, "600000", "1000", "30", 31000},
      {false, "600000", "100000", "30", 70000},
      {true, "0", "0", "10", std::nullopt},    // no duration
      {true, "1000", "0", "0", std::nullopt},  // no step
      {true, "1000", "0", "-5", std::nullopt},
      {true, "9223372036854775807", "9223372036854775807", "2147483647", INT64_MAX},
      {false, "9223372036854775807", "-9223372036854775808", "2147483647", 0},
  };
  for (const auto& c : cases) {
    // posMs is time plus or minus seek times 1000, clamped to 0..duration: 10000 + 10000 = 20000
    // caps at 15000, 5000 - 10000 floors at 0, 1000 + 30000 = 31000. A zero duration or a
    // non-positive step gives no result, and the last two rows saturate at INT64_MAX and 0 instead
    // of wrapping.
    const auto r = ComputeSeek(c.forward, c.duration, c.time, c.seek, "sec");
    EXPECT_EQ(r ? std::optional<std::int64_t>(r->posMs) : std::nullopt, c.pos) << c.duration << " " << c.time;
  }
  // An empty time text or an empty seek type also gives no result.
  EXPECT_FALSE(ComputeSeek(true, "1000", "", "1", "sec"));
  EXPECT_FALSE(ComputeSeek(true, "1000", "0", "1", ""));
}

TEST(PlayerXml, VersionTextsAreCutAtCommas) {
  const struct {
    const char* text;
    int fields;
    const char* out;
  } cases[] = {{"2, 3, 5, 5258", 3, "2. 3. 5"}, {"2, 3, 5, 5258", 0, "2. 3. 5. 5258"},
               {"2.3.5.5258", 3, "2.3.5.5258"}, {"2.3.5.5257", 0, "2.3.5.5257"},
               {"2,,3", 0, "2.3"},              {"", 3, ""}};
  // Commas become dots with the following spaces kept, empty fields vanish, and a positive count
  // keeps only that many comma fields; text without commas comes back whole whatever the count.
  for (const auto& c : cases) EXPECT_EQ(VersionFields(c.text, c.fields), c.out) << c.text;
}

// --- next display ------------------------------------------------------------------------------------

TEST(MonitorGeometry, TheWindowKeepsItsSizeAndRelativePlace) {
  // Rects are left, top, right, bottom, so right spans x 1920 to 3840.
  const Rect left{0, 0, 1920, 1080};
  const Rect right{1920, 0, 3840, 1080};
  const Rect small{0, 0, 1280, 720};
  const struct {
    const char* name;
    std::vector<Rect> displays;
    int x, y, w, h, fs;
    std::vector<WindowPlacement> out;
  } cases[] = {
      {"two side by side", {left, right}, 480, 270, 960, 540, 0, {{{2400, 270, 3360, 810}, 0}}},
      {"wraps to the first", {left, right}, 2400, 270, 960, 540, 0, {{{480, 270, 1440, 810}, 0}}},
      {"full screen restored", {left, right}, 0, 0, 1920, 1080, 1, {{right, 0}, {right, 1}}},
      {"one display", {left}, 10, 10, 100, 100, 0, {}},
      {"on no display", {left, right}, -500, 10, 100, 50, 1, {{{0, 0, 100, 50}, 0}}},
      {"no displays", {}, 0, 0, 100, 50, 0, {{{0, 0, 100, 50}, 0}}},
      {"larger than the target", {left, small}, 100, 100, 1400, 800, 0, {{small, 0}}},
      // As wide as the source display but offset: no room to scale by, so it starts at the target's edge.
      {"no room on the source", {left, right}, 10, 0, 1920, 540, 0, {{{1920, 0, 3840, 540}, 0}}},
      // Wider than the source display yet fitting the target: placed inside the target.
      {"wider than the source", {small, left}, 100, 100, 1300, 700, 0, {{{0, 380, 1300, 1080}, 0}}},
  };
  // In the first row the window keeps its 480 offset on the next display: 1920 + 480 = 2400, right
  // edge 2400 + 960 = 3360; from the last display it wraps to the first. A full-screen window gets
  // two placements, the target display restored, then full screen. One display yields nothing to
  // do; a window on no display, or no displays, gets one placement at 0,0 with its size and fs 0.
  // In the last row 1080 - 700 = 380 puts the window at the target's bottom edge.
  for (const auto& c : cases) {
    EXPECT_EQ(NextMonitorPlacements(c.displays, c.x, c.y, c.w, c.h, c.fs), c.out) << c.name;
  }
}

// --- installation -----------------------------------------------------------------------------------

namespace {
// Install keys for the two editions under the local-machine root; Install writes ProgramPath and
// Uninstall deletes ProgramPath and ProgramFolder, so each test can start with nothing installed.
const std::string kPlusKey = "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\";
const std::string kOldKey = "SOFTWARE\\NORVALE\\DIREZIRAZ\\";
void Install(const std::string& key, const std::string& path) {
  VuzErurid::WriteRegistryText(VuzErurid::RegistryRoot::LocalMachine, key, "ProgramPath", path);
}
void Uninstall(const std::string& key) {
  VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, key, "ProgramPath");
  VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, key, "ProgramFolder");
}
}  // namespace

TEST(PlayerInstall, InstalledMeansANonEmptyProgramPath) {
  Uninstall(kPlusKey);
  Uninstall(kOldKey);
  EXPECT_FALSE(IsPlayerInstalled(kVideoPlus));
  Install(kPlusKey, "");
  // An empty ProgramPath is not an install, although GetPlayerPaths still succeeds because the key
  // can be read.
  EXPECT_FALSE(IsPlayerInstalled(kVideoPlus));
  PlayerPaths paths;
  EXPECT_TRUE(GetPlayerPaths(kVideoPlus, paths));  // the key is there
  Install(kPlusKey, "C:\\Program Files\\Player\\p.exe");
  EXPECT_TRUE(IsPlayerInstalled(kVideoPlus));
  // 3 is not a known kind, so both calls fail.
  EXPECT_FALSE(IsPlayerInstalled(3));
  EXPECT_FALSE(GetPlayerPaths(3, paths));
  // The version comes from the Plus edition when it is installed, else from the older one.
  const auto versions = [](const std::string& path) {
    return path.find("old") != std::string::npos ? std::string("2, 3, 3, 100") : std::string("2, 3, 5, 5258");
  };
  // The last argument is how many comma fields are kept: 3 cuts "2, 3, 5, 5258" to "2. 3. 5",
  // while 0 keeps every field.
  EXPECT_EQ(GetLaunchedVersion(Player::Video, 3, versions), "2. 3. 5");
  Uninstall(kPlusKey);
  Install(kOldKey, "C:\\old\\p.exe");
  EXPECT_EQ(GetLaunchedVersion(Player::Video, 0, versions), "2. 3. 3. 100");
  Uninstall(kOldKey);
  // With neither edition installed the launched version is empty.
  EXPECT_EQ(GetLaunchedVersion(Player::Video, 3, versions), "");
  // Required versions are fixed per player and do not come from the registry.
  EXPECT_EQ(GetRequiredVersion(Player::Video), "2.3.3");
  EXPECT_EQ(GetRequiredVersion(Player::Audio), "2.1.2");
}

TEST(PlayerInstall, LaunchArgumentsFollowThePhone) {
  const std::string extra = "\"C:\\Temp\\NV1.tmp\"";
  const struct {
    int kind;
    bool fullscreen;
    int phone;
    const std::string* extra;
    bool openTab;
    const char* tab;
    const char* out;
  } cases[] = {
      {kVideoPlus, true, 0, nullptr, false, "", "/fullscreen /duvodedov2 "},
      {kVideoOld, true, 2, nullptr, false, "", "/fullscreen /duvodedov2_ios "},
      {kAudio, true, 1, nullptr, true, "Mix", "/duvodedov2_android /opentab \"Mix\" "},
      {kAudio, false, 1, nullptr, true, "", "/duvodedov2_android "},
      {kVideoPlus, false, 0, &extra, false, "", "/duvodedov2 \"C:\\Temp\\NV1.tmp\""},
  };
  for (const auto& c : cases) {
    // The phone value picks the switch suffix: 0 none, 1 _android, 2 _ios. /fullscreen appears
    // only for the video kinds, even when asked for audio. /opentab is added only with a non-empty
    // tab name, which is quoted. Every switch ends in a space, and the extra text is appended last
    // as it is.
    EXPECT_EQ(LaunchArguments(c.kind, c.fullscreen, c.phone, c.extra, c.openTab, c.tab), c.out) << c.out;
  }
}

TEST(PlayerInstall, AsxPlaylistListsEveryFileInOrderEscaped) {
  // ASX lines end in CRLF; each title is the part after the last backslash, and the href is
  // escaped, so & becomes &amp;.
  EXPECT_EQ(AsxPlaylistText({"C:\\v\\a.mp4", "D:\\x&y\\b.mkv"}),
            "<asx version=\"3.1\" select=\"0\">\r\n"
            "<entry>\r\n<title>a.mp4</title>\r\n<ref href=\"C:\\v\\a.mp4\"/>\r\n</entry>\r\n"
            "<entry>\r\n<title>b.mkv</title>\r\n<ref href=\"D:\\x&amp;y\\b.mkv\"/>\r\n</entry>\r\n"
            "</asx>\r\n");
}

// --- the video controller ------------------------------------------------------------------------------

namespace {

constexpr WindowHandle kPlayerWindow = 0x1234;
const std::string kPlayerExe = "C:\\Program Files\\Video Player\\player.exe";

// Each test gets a fresh controller over the recording platform, with the Plus edition installed
// at kPlayerExe reporting the feature version; phone is passed by address, so later changes to it
// change the launch switches.
struct VideoFixture : ::testing::Test {
  FakePlatform platform;
  RecordingHandler handler;
  std::atomic<int> phone{0};
  std::unique_ptr<CZunP2Controller> video;

  void SetUp() override {
    Install(kPlusKey, kPlayerExe);
    platform.versions[kPlayerExe] = "2, 3, 5, 5258";
    video = std::make_unique<CZunP2Controller>(&handler, platform, &phone);
  }
  void TearDown() override {
    // The controller is destroyed before its install key is removed.
    video.reset();
    Uninstall(kPlusKey);
  }
  // The controller looks the player up by window class, so mapping the Plus class to kPlayerWindow
  // is what makes the player count as running.
  void PlayerRuns() { platform.windows[kVideoPlusClass] = kPlayerWindow; }
  // Run clears earlier records so checks see only this command's effects, then calls Flush before
  // they read them; the return value is Execute's result.
  int Run(const std::string& command, std::optional<ArgumentList> args = std::nullopt) {
    platform.Clear();
    const int r = video->Execute(command, args ? &*args : nullptr, 0, nullptr);
    video->Flush();
    return r;
  }
  // One reply as the player sends it: UTF-16 with the tag.
  void Reply(const std::string& xml) {
    const std::string bytes = VuzErurid::ToUtf16Le(xml);
    // The bytes carry no terminator, which DecodeReply accepts, and Flush follows so handler
    // messages are ready to Take.
    video->OnCopyData(PLAYER_COPYDATA_TAG, bytes.data(), bytes.size());
    video->Flush();
  }
  // Result wraps children in the video root element, the root name the video controller accepts
  // replies under.
  static std::string Result(const std::string& inner) { return "<direziraz>" + inner + "</direziraz>"; }
};

}  // namespace

TEST_F(VideoFixture, CommandsBecomeTheirExactActions) {
  PlayerRuns();
  // Notable rows: playrate passes its text while setplayrate reformats it with six decimals, and
  // an injected lcid is escaped. caption with two arguments is sent bare, and abrepeat seta 0
  // sends pos 1. setb with a value outside the 32-bit range, or with no value, expects no action
  // yet still returns 0. changeplayorder keeps the leading digits of "3x", and file arguments
  // become filepath elements.
  const struct {
    const char* command;
    std::optional<ArgumentList> args;
    const char* action;
  } cases[] = {
      {"playlist", {}, "<action command=\"playlist\" />"},
      {"settinginfo", {}, "<action command=\"setting_info\" />"},
      {"captioninfo", {}, "<action command=\"caption_info\" />"},
      {"stop", {}, "<action command=\"stop\" />"},
      {"mute", {}, "<action command=\"mute\" />"},
      {"hide", {}, "<action command=\"hide\" />"},
      {"prev", {}, "<action command=\"prev\" />"},
      {"next", {}, "<action command=\"next\" />"},
      {"ff", {}, "<action command=\"ff\" />"},
      {"rew", {}, "<action command=\"rew\" />"},
      {"play", {}, "<action command=\"play\" />"},
      {"volume", ArgumentList{"up"}, "<action command=\"volumeup\" />"},
      {"volume", ArgumentList{"down"}, "<action command=\"volumedown\" />"},
      {"captionsync", ArgumentList{"forward"}, "<action command=\"caption_sync\" sync=\"forward\"/>"},
      {"captionsize", ArgumentList{"+"}, "<action command=\"caption_size\" size=\"+\"/>"},
      {"playrate", ArgumentList{"1.5"}, "<action command=\"set_play_rate\" play_rate=\"1.5\"/>"},
      {"setplayrate", ArgumentList{"1.5"}, "<action command=\"set_play_rate\" play_rate=\"1.500000\"/>"},
      {"setcaptionlang", ArgumentList{"1042"}, "<action command=\"set_caption_lang\" lcid=\"1042\"/>"},
      {"setcaptionlang", ArgumentList{"1\"/><x y=\""}, "<action command=\"set_caption_lang\" lcid=\"1&quot;/&gt;&lt;x y=&quot;\"/>"},
      {"caption", ArgumentList{"Hi & bye"}, "<action command=\"caption\" caption=\"Hi &amp; bye\"/>"},
      {"caption", {}, "<action command=\"caption\" />"},
      {"caption", ArgumentList{"a", "b"}, "<action command=\"caption\" />"},
      {"abrepeat", ArgumentList{"seta", "0"}, "<action command=\"AB_repeat\" type=\"A\" pos=\"1\"/>"},
      {"abrepeat", ArgumentList{"setb", "-4000000000"}, nullptr},
      {"abrepeat", ArgumentList{"setb", "12000"}, "<action command=\"AB_repeat\" type=\"B\" pos=\"12000\"/>"},
      {"abrepeat", ArgumentList{"setb"}, nullptr},
      {"abrepeat", ArgumentList{"cancel"}, "<action command=\"cancel_AB_repeat\" />"},
      {"setpos", ArgumentList{"61000"}, "<action command=\"setpos\" pos=\"61000\"/>"},
      {"changemonitor", {}, "<action command=\"getwindowpos\" related=\"changemonitor\"/>"},
      {"addtoplaylist", ArgumentList{"C:\\a.mp4", "C:\\b&c.mp4"},
       "<action command=\"add_playitem\"><filepath>C:\\a.mp4</filepath>\n<filepath>C:\\b&amp;c.mp4</filepath>\n"
       "</action>"},
      {"removeplayitem", ArgumentList{"C:\\a.mp4"},
       "<action command=\"remove_playitem\"><filepath>C:\\a.mp4</filepath>\n</action>"},
      {"removeplayitem", {}, nullptr},
      {"changeplayorder", ArgumentList{"C:\\a.mp4", "3x"},
       "<action command=\"move_playitem\"><filepath>C:\\a.mp4</filepath>\n<order>3</order></action>"},
      {"playplayitem", ArgumentList{"C:\\a.mp4"},
       "<action command=\"play_playitem\"><filepath>C:\\a.mp4</filepath>\n</action>"},
      {"setcaption", ArgumentList{"C:\\a.smi"},
       "<action command=\"set_caption\"><filepath>C:\\a.smi</filepath>\n</action>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.command, c.args), 0) << c.command;
    const FakePlatform::Sent* sent = ExpectOneAction(platform, c.action, kPlayerWindow, video->HiddenWindow(), c.command);
    if (sent == nullptr) continue;
    // A recorded send's byte count must be the document's UTF-16 length plus one terminator unit,
    // times two.
    EXPECT_EQ(sent->bytes, (VuzErurid::ToWide(sent->document).size() + 1) * 2);
  }
  // setpos carries the position as the document's id too.
  Run("setpos", ArgumentList{"-5"});
  EXPECT_NE(platform.sent.at(0).document.find("<zunplayer id=\"-5\">"), std::string::npos);
  // capture uses the fixed cap1 id that BuildCaptureDocument sets.
  Run("capture");
  EXPECT_NE(platform.sent.at(0).document.find("<zunplayer id=\"cap1\">\n<action command=\"capture\" />"),
            std::string::npos);
}

TEST_F(VideoFixture, ArgumentRulesRefuseWithoutSending) {
  PlayerRuns();
  const struct {
    const char* command;
    std::optional<ArgumentList> args;
    int result;
  } cases[] = {
      {"volume", {}, -1},
      {"volume", ArgumentList{"louder"}, 0},  // accepted, nothing to do
      {"captionsync", {}, -1},
      {"captionsync", ArgumentList{"a", "b"}, -1},
      {"setplayrate", {}, -1},
      {"addtoplaylist", {}, -1},
      {"addtoplaylist", ArgumentList{}, -1},
      {"changeplayorder", ArgumentList{"C:\\a.mp4"}, -1},
      {"playplayitem", {}, -1},
      {"setcaption", ArgumentList{"a", "b"}, -1},
      {"abrepeat", {}, -1},
      {"abrepeat", ArgumentList{""}, -1},
      {"abrepeat", ArgumentList{"x"}, -1},
      {"setpos", {}, -1},
      {"", {}, -1},
      {"nosuchcommand", {}, -1},
  };
  // Refused commands return -1 and send nothing: missing or extra arguments, an empty or unknown
  // abrepeat type, an empty or unknown command. volume with an unrecognised direction returns 0
  // and also sends nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.command, c.args), c.result) << c.command;
    EXPECT_TRUE(platform.sent.empty()) << c.command;
  }
}

TEST_F(VideoFixture, WithoutAPlayerNothingIsSentAndKeysAreRefused) {
  // With no player window, mute is refused while stop and aspectratio return 0; nothing is sent or
  // posted, and key and query sends return -1.
  EXPECT_EQ(Run("mute"), -1);
  EXPECT_EQ(Run("stop"), 0);
  EXPECT_EQ(Run("aspectratio"), 0);
  EXPECT_TRUE(platform.sent.empty());
  EXPECT_TRUE(platform.posted.empty());
  EXPECT_EQ(video->SendKey(9), -1);
  EXPECT_EQ(video->SendQuery(7, 0, 0), -1);
}

TEST_F(VideoFixture, KeysAndFrontFollowTheTables) {
  PlayerRuns();
  Run("volume", ArgumentList{"up"});
  // Without a phone each action is preceded by a front event; key commands press modifiers first
  // and release them last, in nested order.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "send"}));
  Run("caption_sync_forward");  // Alt+Page Up
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "down 18", "down 33", "up 33", "up 18"}));
  Run("open");  // Ctrl+I
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "down 17", "down 73", "up 73", "up 17"}));
  Run("speed_up");
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "down 67", "up 67"}));
  // With a phone connected, marked commands bring the player forward after their action.
  video->phoneConnected = true;
  Run("captionsize", ArgumentList{"+"});
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send", "foreground"}));
  // settinginfo is not marked, so no foreground event follows its send.
  Run("settinginfo");
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send"}));
  Run("play");  // then the Ctrl key once
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send", "foreground", "down 17", "up 17"}));
}

TEST_F(VideoFixture, AspectRatioCyclesThroughFiveCommands) {
  PlayerRuns();
  std::vector<std::uintptr_t> posted;
  // Each aspectratio run posts one message whose wParam steps through five values and wraps, so
  // the sixth run repeats the first.
  for (int i = 0; i < 6; ++i) {
    Run("aspectratio");
    ASSERT_EQ(platform.posted.size(), 1u);
    EXPECT_EQ(platform.posted[0].message, 0x0111u);
    posted.push_back(platform.posted[0].wParam);
  }
  EXPECT_EQ(posted, (std::vector<std::uintptr_t>{32851, 32852, 32853, 32854, 32850, 32851}));
}

TEST_F(VideoFixture, TheOlderEditionIsUsedUntilItsWindowIsGone) {
  platform.windows[kVideoOldClass] = 0x99;
  Run("stop");
  // The older edition's window is the one found here, and it is cached.
  EXPECT_EQ(platform.sent.at(0).to, 0x99u);
  EXPECT_EQ(video->PlayerKind(), kVideoOld);
  PlayerRuns();  // the Plus edition starts too: the cached window stays in use
  Run("stop");
  EXPECT_EQ(platform.sent.at(0).to, 0x99u);
  // Once that window is gone the lookup runs again, finds the Plus window, and PlayerKind follows.
  platform.windows.erase(kVideoOldClass);
  Run("stop");
  EXPECT_EQ(platform.sent.at(0).to, kPlayerWindow);
  EXPECT_EQ(video->PlayerKind(), kVideoPlus);
}

TEST_F(VideoFixture, PollReportsAppearanceAndDisappearanceOnce) {
  // Building the controller registers exactly one hidden window class.
  EXPECT_EQ(platform.hiddenClasses, (std::vector<std::string>{"DuvOdedov2_DirEzirazController"}));
  video->Start();
  // Start sets the poll timer to 1000 and reports once that the player is absent.
  EXPECT_EQ(platform.timers[POLL_TIMER_VIDEO], 1000u);
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"started absent"}));
  // A poll with no player sends nothing and reports nothing.
  video->OnTimer(POLL_TIMER_VIDEO);
  video->Flush();
  EXPECT_TRUE(platform.sent.empty());
  EXPECT_TRUE(handler.Take().empty());
  PlayerRuns();
  // Three polls after the window appears report running only once and record three actions, the
  // first a getstate with mobile off.
  for (int i = 0; i < 3; ++i) {
    video->OnTimer(POLL_TIMER_VIDEO);
    video->Flush();
  }
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"running"}));
  EXPECT_EQ(video->NewFeatures(), 1);
  ASSERT_EQ(platform.Actions().size(), 3u);
  EXPECT_EQ(platform.Actions()[0], "<action command=\"getstate\" mobile=\"off\"/>");
  // The mobile attribute follows phoneConnected at the next poll.
  video->phoneConnected = true;
  platform.Clear();
  video->OnTimer(POLL_TIMER_VIDEO);
  video->Flush();
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"getstate\" mobile=\"on\"/>"}));
  // Two polls after the window vanishes give a single closed report.
  platform.windows.clear();
  video->OnTimer(POLL_TIMER_VIDEO);
  video->OnTimer(POLL_TIMER_VIDEO);
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"closed"}));
  // Stop removes the poll timer.
  video->Stop();
  EXPECT_EQ(platform.timers.count(POLL_TIMER_VIDEO), 0u);
}

TEST_F(VideoFixture, StartWithThePlayerRunningReportsItOnce) {
  PlayerRuns();
  video->Start();
  video->OnTimer(POLL_TIMER_VIDEO);
  video->Flush();
  // With the player already running at Start, the first poll reports running, then started
  // running, in that order.
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"running", "started running"}));
}

TEST_F(VideoFixture, FeaturesFollowTheInstalledVersion) {
  const struct {
    const char* version;
    int features;
  } cases[] = {{"2, 3, 5, 5258", 1}, {"2.3.5.5258", 1}, {"2.3.5.5257", 0}, {"2, 3, 5, 5257", 0}, {"2.4", 1}, {"", 0}};
  // OnPlayerAppeared reads the installed version each time: 2.3.5.5258 in either comma or dot
  // form, and 2.4, enable the features, while 2.3.5.5257 and an empty version do not.
  for (const auto& c : cases) {
    platform.versions[kPlayerExe] = c.version;
    video->OnPlayerAppeared();
    EXPECT_EQ(video->NewFeatures(), c.features) << c.version;
  }
}

TEST_F(VideoFixture, StateRepliesAskForSettingsOncePerFileAndThePlaylistAfterAReset) {
  PlayerRuns();
  platform.versions[kPlayerExe] = "2.3.5.5257";  // no screen flags
  video->OnPlayerAppeared();
  handler.Take();
  // state sends a full getstate reply for one path and returns the actions it caused.
  const auto state = [&](const char* path) {
    platform.Clear();
    Reply(Result(std::string("<result command=\"getstate\"><title>T</title><state>play</state><duration>90</duration>"
                             "<time>5</time><filepath>") +
                 path + "</filepath><fullscreen>1</fullscreen><minimized>0</minimized><mute>0</mute></result>"));
    return platform.Actions();
  };
  // The first reply for a file asks for setting_info and forwards one state message carrying
  // title, duration, time as pos, state and the path.
  EXPECT_EQ(state("C:\\a.mp4"), (std::vector<std::string>{"<action command=\"setting_info\" />"}));
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{
                                "{\"cmd\":\"state\",\"param\":{\"duration\":\"90\",\"playstate\":\"play\",\"pos\":\"5\","
                                "\"ppath\":\"C:\\\\a.mp4\",\"title\":\"T\"},\"targetapp\":\"direziraz\"}\n"}));
  // The same path again asks for nothing; a new path asks for settings again.
  EXPECT_TRUE(state("C:\\a.mp4").empty());
  EXPECT_EQ(state("C:\\b.mp4"), (std::vector<std::string>{"<action command=\"setting_info\" />"}));
  handler.Take();
  // After ResetReportedState the next reply asks for settings and also for the playlist.
  video->ResetReportedState();
  EXPECT_EQ(state("C:\\b.mp4"),
            (std::vector<std::string>{"<action command=\"setting_info\" />", "<action command=\"playlist\" />"}));
  EXPECT_EQ(handler.Take().size(), 1u);  // the state only: no screen flags below the feature version
  // "play" now pauses.
  Run("play");
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"pause\" />"}));
}

TEST_F(VideoFixture, ScreenFlagsAndABRepeatAreReportedWhenTheyChange) {
  PlayerRuns();
  video->OnPlayerAppeared();
  handler.Take();
  // state keeps only the messages that are not the per-reply state message.
  const auto state = [&](const std::string& flags) {
    Reply(Result("<result command=\"getstate\"><filepath>C:\\a.mp4</filepath>" + flags + "</result>"));
    std::vector<std::string> extra;
    for (const std::string& m : handler.Take()) {
      if (m.find("\"cmd\":\"state\"") == std::string::npos) extra.push_back(m);
    }
    return extra;
  };
  const std::string all = "<fullscreen>1</fullscreen><minimized>0</minimized><mute>0</mute>";
  EXPECT_TRUE(state("<fullscreen>1</fullscreen>").empty());  // two flags still unknown
  EXPECT_EQ(state(all), (std::vector<std::string>{
                            "{\"cmd\":\"remoconinfo\",\"param\":{\"fullscreen\":\"on\",\"minimized\":\"off\","
                            "\"mute\":\"off\"},\"targetapp\":\"direziraz\"}\n"}));
  EXPECT_TRUE(state(all).empty());
  // A change in any flag emits one remoconinfo; AB_repeat compares without regard to case, so ON
  // followed by on is no change.
  EXPECT_EQ(state("<fullscreen>0</fullscreen><mute>1</mute>").size(), 1u);
  EXPECT_EQ(state("<AB_repeat>ON</AB_repeat><A>1000</A><B>5000</B>"),
            (std::vector<std::string>{"{\"cmd\":\"abrepeat\",\"param\":{\"a\":\"1000\",\"abrepeat\":\"on\","
                                      "\"b\":\"5000\"},\"targetapp\":\"direziraz\"}\n"}));
  EXPECT_TRUE(state("<AB_repeat>on</AB_repeat><A>1000</A><B>5000</B>").empty());
  video->ResetReportedState();
  // After ResetReportedState both the flags and the AB repeat are reported again.
  EXPECT_EQ(state(all + "<AB_repeat>on</AB_repeat><A>1000</A><B>5000</B>").size(), 2u);
  video->OnPlayerDisappeared();
  handler.Take();
  EXPECT_EQ(state(all).size(), 1u);  // forgotten when the player went away
}

TEST_F(VideoFixture, RepliesConvertToTheirMessages) {
  PlayerRuns();
  video->OnPlayerAppeared();  // feature version
  handler.Take();
  const struct {
    const char* name;
    std::string xml;
    const char* json;  // nullptr: nothing is sent
  } cases[] = {
      {"play ok", Result("<result command=\"play\">ok</result>"),
       R"({"cmd":"play","param":{"state":"play"},"targetapp":"direziraz"})"},
      {"pause failed", Result("<result command=\"pause\">no</result>"),
       R"({"cmd":"play","param":{"state":"err"},"targetapp":"direziraz"})"},
      {"stop", Result("<result command=\"stop\">ok</result>"),
       R"({"cmd":"stop","param":{"state":"stop"},"targetapp":"direziraz"})"},
      {"setpos with id", "<direziraz id=\"61000\"><result command=\"setpos\"><pos/></result></direziraz>",
       R"({"cmd":"setpos","param":{"pos":"61000"},"targetapp":"direziraz"})"},
      {"setpos without id", Result("<result command=\"setpos\"><pos/></result>"),
       R"({"cmd":"setpos","param":{"pos":"-1"},"targetapp":"direziraz"})"},
      {"caption sync", Result("<result command=\"caption_sync\"><delay>-5000000</delay></result>"),
       R"({"cmd":"captionsync","param":{"sync":"0.5"},"targetapp":"direziraz"})"},
      {"caption size", Result("<result command=\"caption_size\"><size>3</size><type>pt</type></result>"),
       R"({"cmd":"captionsize","param":{"size":"3","type":"pt"},"targetapp":"direziraz"})"},
      {"caption size missing", Result("<result command=\"caption_size\"/>"), nullptr},
      {"play rate", Result("<result command=\"set_play_rate\"><play_rate>1.5</play_rate></result>"),
       R"({"cmd":"playrate","param":{"playrate":"1.5"},"targetapp":"direziraz"})"},
      {"volume", Result("<result command=\"volumeup\" volume=\"40\" mute=\"1\"/>"),
       R"({"cmd":"volume","param":{"mute":"on","volume":"40"},"targetapp":"direziraz"})"},
      {"volume without attribute", Result("<result command=\"volumedown\"><volume>3</volume></result>"), nullptr},
      {"ff capped", Result("<result command=\"ff\" duration_m=\"15000\" time_m=\"10000\" seekvalue=\"10\" type=\"s\"/>"),
       R"({"cmd":"ff","param":{"duration_m":"15000","pos_m":"15000","seekvalue":"10","type":"s"},"targetapp":"direziraz"})"},
      {"rew floored", Result("<result command=\"rew\" duration_m=\"15000\" time_m=\"5000\" seekvalue=\"10\" type=\"s\"/>"),
       R"({"cmd":"rew","param":{"duration_m":"15000","pos_m":"0","seekvalue":"10","type":"s"},"targetapp":"direziraz"})"},
      {"ff invalid", Result("<result command=\"ff\" duration_m=\"0\" time_m=\"0\" seekvalue=\"10\" type=\"s\"/>"), nullptr},
      {"caption lang", Result("<result command=\"set_caption_lang\" lcid=\"1042\">ok</result>"),
       R"({"cmd":"setcaptionlang","param":{"lcid":"1042","resultmsg":"success"},"targetapp":"direziraz"})"},
      {"setting info",
       Result("<result command=\"setting_info\"><play_rate><cur>1.0</cur></play_rate><sub_sync><cur>0</cur><min>-9</min>"
              "<max>9</max></sub_sync><volume><cur>50</cur><mute>1</mute></volume><sub_info><active_1>0</active_1>"
              "</sub_info><seekvalue><type>sec</type><value>10</value></seekvalue><empty/></result>"),
       R"({"cmd":"settinginfo","param":{"caption":"hide","captionsync":{"cur":"0"},"mute":"on","playrate":{"cur":"1.0"},)"
       R"("seektype":"sec","seekvalue":"10","volume":{"cur":"50"}},"targetapp":"direziraz"})"},
      {"caption info",
       Result("<result command=\"caption_info\" is_caption=\"1\"><sub_fontsize><cur>3</cur></sub_fontsize>"
              "<sub visible=\"1\" ownersub=\"0\" lcid=\"1042\"><lang lcid=\"1033\">English</lang>"
              "<lang lcid=\"1042\">Korean</lang><lang lcid=\"\">x</lang></sub></result>"),
       R"({"cmd":"captioninfo","param":{"caption":"show","captionsize":{"cur":"3"},"changeablelang":"y",)"
       R"("iscaption":"y","langlist":[{"lcid":"0","name":"All"},{"lcid":"1033","name":"English"},)"
       R"({"lcid":"1042","name":"Korean"}],"resultmsg":"success","selectedlang":{"lcid":"1042","name":"Korean"}},)"
       R"("targetapp":"direziraz"})"},
      {"caption info without captions", Result("<result command=\"caption_info\"><sub visible=\"1\"/></result>"),
       R"({"cmd":"captioninfo","param":{"resultmsg":"success"},"targetapp":"direziraz"})"},
      {"set caption failed", Result("<result command=\"set_caption\">fail</result>"),
       R"({"cmd":"setcaption","param":{"resultmsg":"err"},"targetapp":"direziraz"})"},
      {"other root", "<dazorodi><result command=\"play\">ok</result></dazorodi>", nullptr},
      {"no command", Result("<result>ok</result>"), nullptr},
      {"unknown command", Result("<result command=\"dance\">ok</result>"), nullptr},
      {"not xml", "<direziraz><result command=\"play\">", nullptr},
      {"mute is not forwarded", Result("<result command=\"mute\">ok</result>"), nullptr},
  };
  // Each reply yields one phone-side message or none. play and pause both map to cmd play, with
  // err when the text is not ok; setpos takes pos from the root id, -1 without one. volume needs
  // its attributes, and ff and rew send nothing when the seek fails. caption_info lists an All
  // entry with lcid 0 first and drops a language with an empty lcid. Wrong roots, missing or
  // unknown commands, broken XML and mute results are dropped.
  for (const auto& c : cases) {
    Reply(c.xml);
    const auto calls = handler.Take();
    if (c.json == nullptr) {
      EXPECT_TRUE(calls.empty()) << c.name;
    } else {
      EXPECT_EQ(calls, (std::vector<std::string>{std::string(c.json) + "\n"})) << c.name;
    }
  }
  // UTF-8 replies (another tag) are read as they are.
  const std::string utf8 = Result("<result command=\"stop\">ok</result>");
  // Any tag other than PLAYER_COPYDATA_TAG makes the bytes read as UTF-8, with no terminator
  // needed.
  video->OnCopyData(0x10000000, utf8.data(), utf8.size());
  EXPECT_EQ(handler.Take().size(), 1u);
}

TEST_F(VideoFixture, OnlyAFileMadeForOurRequestIsSentAndOnlyThatIsDeleted) {
  PlayerRuns();
  const std::string shot = "C:\\Users\\me\\AppData\\Local\\Temp\\cap1.png";
  const std::string elsewhere = "C:\\Users\\me\\Documents\\thesis.docx";
  // now and the write times share the units of kFileRequestLifetime; both files are written just
  // after now, and only shot is marked as lying in the temporary folder.
  platform.now = 1000 * 10000000LL;
  platform.files[shot] = FileFacts{true, platform.now + 5, true};
  platform.files[elsewhere] = FileFacts{true, platform.now + 5, false};
  // binid is the SHA-256 hex of "file" followed by the path, and appears both in the handler line
  // and in the JSON params.
  const std::string binid = VuzErurid::Sha256Hex("file" + shot);
  const auto capture = [&](const std::string& path) {
    Reply(Result("<result command=\"capture\">" + path + "</result>"));
    const auto calls = handler.Take();
    return calls.empty() ? std::string() : calls[0];
  };
  // Replies come from any local process: without a request of ours nothing is sent, nor deleted.
  EXPECT_EQ(capture(shot), "");
  EXPECT_EQ(capture(elsewhere), "");
  // A capture command opens one request; the reply under it yields a line of file, path, binid,
  // delete, app name and JSON.
  Run("capture");
  const std::string sent = capture(shot);
  EXPECT_EQ(sent.rfind("file " + shot + " " + binid + " delete direziraz {\"cmd\":\"capture\",\"param\":{\"binid\":\"" +
                           binid, 0),
            0u)
      << sent;
  EXPECT_EQ(capture(shot), "");  // that request is used up
  // Made for our request outside the temporary folder: sent, and kept.
  Run("capture");
  EXPECT_NE(capture(elsewhere).find(" keep direziraz "), std::string::npos);
  // A file older than the request is not the one the player made for it.
  Run("capture");
  // Moving the write time before the request makes the file fail the check, and missing or empty
  // paths send nothing.
  platform.files[shot].writeTime = platform.now - 60 * 10000000LL;
  EXPECT_EQ(capture(shot), "");
  EXPECT_TRUE(capture("C:\\missing.png").empty());
  EXPECT_TRUE(capture("").empty());
  // A request left unanswered lapses.
  platform.now += kFileRequestLifetime + 10000000LL;
  platform.files[shot].writeTime = platform.now;
  EXPECT_EQ(capture(shot), "");
  // Playlists: the quotes around the path go.
  Run("playlist");
  Reply(Result("<result command=\"playlist\"><filepath>\"" + shot + "\"</filepath></result>"));
  const auto calls = handler.Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("file " + shot + " " + binid + " delete direziraz {\"cmd\":\"playlist\"", 0), 0u);
  // The same playlist reply again finds no open request and sends nothing.
  Reply(Result("<result command=\"playlist\"><filepath>\"" + shot + "\"</filepath></result>"));
  EXPECT_TRUE(handler.Take().empty());
}

TEST_F(VideoFixture, ChangeMonitorMovesThePlayerToTheNextDisplay) {
  PlayerRuns();
  platform.displays = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
  platform.Clear();
  Reply(Result("<result command=\"getwindowpos\" related=\"changemonitor\"><x>480</x><y>270</y><width>960</width>"
               "<height>540</height><fullscreen>1</fullscreen></result>"));
  // The reply's window at 480 moves to 2400 on the second display, and since it was full screen
  // two setwindowpos actions go out, restored then full screen; the handler gets nothing.
  EXPECT_EQ(platform.Actions(),
            (std::vector<std::string>{
                "<action command=\"setwindowpos\" x=\"2400\" y=\"270\" width=\"960\" height=\"540\" fullscreen=\"0\"/>",
                "<action command=\"setwindowpos\" x=\"2400\" y=\"270\" width=\"960\" height=\"540\" fullscreen=\"1\"/>"}));
  EXPECT_TRUE(handler.Take().empty());
  // With one display there is nowhere to move, so no action is sent.
  platform.displays.resize(1);
  platform.Clear();
  Reply(Result("<result command=\"getwindowpos\" related=\"changemonitor\"><x>10</x><y>10</y></result>"));
  EXPECT_TRUE(platform.Actions().empty());
}

TEST_F(VideoFixture, FullscreenAsksForNoticeOnlyWhenNotFullScreen) {
  PlayerRuns();
  platform.displays = {{0, 0, 1920, 1080}};
  platform.windowRect = {10, 10, 600, 400};
  // The window is smaller than the display, so a before fullscreen notice comes with the action.
  Run("fullscreen");
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"before fullscreen"}));
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"fullscreen\" />"}));
  platform.windowRect = {0, 0, 1920, 1080};
  // Once the window covers the display, no notice is given.
  Run("fullscreen");
  EXPECT_TRUE(handler.Take().empty());
}

TEST_F(VideoFixture, PlayWithPlaylistWritesTheAsxAndStartsThePlusEdition) {
  Install(kOldKey, "C:\\old\\p.exe");
  // phone 2 selects the _ios switch.
  phone = 2;
  // With both editions installed, the Plus path is launched with the playlist file's quoted path
  // as the extra argument.
  Run("playwithplaylist", ArgumentList{"C:\\a.mp4", "C:\\b.mp4"});
  ASSERT_EQ(platform.processes.size(), 1u);
  EXPECT_EQ(platform.processes[0], "\"" + kPlayerExe + "\" /duvodedov2_ios \"C:\\Temp\\NV1.tmp\"");
  const std::string file = platform.written.at("C:\\Temp\\NV1.tmp");
  // The file starts with the FF FE byte order mark, and the rest is the ASX text in UTF-16LE.
  EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(VuzErurid::Utf16LeToUtf8(file.data() + 2, file.size() - 2),
            AsxPlaylistText({"C:\\a.mp4", "C:\\b.mp4"}));
  Uninstall(kPlusKey);
  // Without the Plus edition the older path is launched instead.
  Run("playwithplaylist", ArgumentList{"C:\\a.mp4"});
  EXPECT_EQ(platform.processes.at(0).rfind("\"C:\\old\\p.exe\" /duvodedov2_ios ", 0), 0u);
  Uninstall(kOldKey);
  platform.written.clear();
  // With neither edition installed nothing is written or launched, and a call with no files
  // launches nothing either.
  Run("playwithplaylist", ArgumentList{"C:\\a.mp4"});
  EXPECT_TRUE(platform.processes.empty());
  EXPECT_TRUE(platform.written.empty());
  Run("playwithplaylist");
  EXPECT_TRUE(platform.processes.empty());
}

TEST_F(VideoFixture, RunStartsThePlayerFullScreenOrClosesIt) {
  // With no player window, run launches the Plus edition with /fullscreen and reports before
  // fullscreen.
  Run("run");
  EXPECT_EQ(platform.processes, (std::vector<std::string>{"\"" + kPlayerExe + "\" /fullscreen /duvodedov2 "}));
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"before fullscreen"}));
  PlayerRuns();
  // With the player running it launches nothing and posts one message to the player window.
  Run("run");
  EXPECT_TRUE(platform.processes.empty());
  ASSERT_EQ(platform.posted.size(), 1u);
  EXPECT_EQ(platform.posted[0].message, 0x0010u);
  EXPECT_EQ(platform.posted[0].to, kPlayerWindow);
}

TEST_F(VideoFixture, ASessionOpenedBeforeThePollSawThePlayerStillHearsItsExit) {
  video->Start();
  handler.Take();
  PlayerRuns();
  bool reported = false;
  // UpdatePresence finds the window before any poll, reports running itself and sets reported.
  EXPECT_EQ(video->UpdatePresence(reported), 1);  // what a new session is told
  EXPECT_TRUE(reported);
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"running"}));
  // The next poll finds the player already known and stays quiet.
  video->OnTimer(POLL_TIMER_VIDEO);
  video->Flush();
  EXPECT_TRUE(handler.Take().empty());  // the poll does not report the start again
  EXPECT_EQ(video->UpdatePresence(reported), 1);
  EXPECT_FALSE(reported);
  // The exit is still reported by the poll, and UpdatePresence then returns 0 without reporting.
  platform.windows.clear();
  video->OnTimer(POLL_TIMER_VIDEO);
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"closed"}));
  EXPECT_EQ(video->UpdatePresence(reported), 0);
  EXPECT_FALSE(reported);
}
