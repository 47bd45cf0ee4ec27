/*
 * Unit tests that drive the audio player controller against a fake platform and a recording
 * handler, with a few checks on the video controller and the free launch and quoting helpers. The
 * fixture marks the player installed by writing its program path into the registry. It gives the
 * fake a version for that program and builds the controller with a round-trip source fixed at 42.
 * Run clears the fake's records, executes one command and flushes; Reply encodes XML as UTF-16LE
 * and feeds it through OnCopyData as if the player had answered. Assertions read what the fake
 * recorded (sent documents, key and focus events, started processes, written and removed files)
 * and the lines the handler received. Inside a test the order of calls matters, because later
 * checks rely on state left by earlier replies or commands.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/registry.h"
#include "base/text.h"
#include "players/audio_controller.h"
#include "players/player_install.h"
#include "players/video_controller.h"
#include "players_fake_platform.h"

using namespace VuzErurid::AppController;
using VuzErurid::AppController::Testing::ExpectOneAction;
using VuzErurid::AppController::Testing::FakePlatform;
using VuzErurid::AppController::Testing::RecordingHandler;

namespace {

// A ProgramPath value under this LocalMachine key is what marks the audio player installed; SetUp
// writes it and TearDown deletes it, so each test starts with the player installed.
const std::string kAudioKey = "SOFTWARE\\NORVALE\\DAZORODI\\";
// The program path is also the key into the fake's version table and the quoted first token of
// every process line the controller starts.
const std::string kAudioExe = "C:\\Program Files\\Audio Player\\audio.exe";
// The handle the fake reports for the audio window class once PlayerRuns is called;
// ExpectOneAction checks that actions are addressed to it.
constexpr WindowHandle kAudioWindow = 0x2345;

void InstallAudio(const std::string& path) {
  VuzErurid::WriteRegistryText(VuzErurid::RegistryRoot::LocalMachine, kAudioKey, "ProgramPath", path);
}
void UninstallAudio() { VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, kAudioKey, "ProgramPath"); }

struct AudioFixture : ::testing::Test {
  FakePlatform platform;
  RecordingHandler handler;
  // The phone value the controller reads when it builds a launch line: 0 gives " /duvodedov2 ", 1
  // gives " /duvodedov2_android" and 2 gives " /duvodedov2_ios", as the launch tests below show.
  std::atomic<int> phone{0};
  std::unique_ptr<CZunA2Controller> audio;

  void SetUp() override {
    InstallAudio(kAudioExe);
    platform.versions[kAudioExe] = "2, 2, 0, 0";
    audio = std::make_unique<CZunA2Controller>(&handler, platform, &phone);
    // Every state message reports this value as its networkdelay, so the expected JSON below
    // always carries "42".
    audio->SetRoundTripSource([] { return 42; });
  }
  void TearDown() override {
    audio.reset();
    UninstallAudio();
  }
  // The controller treats the player as running only while the fake reports a window for its
  // class; tests clear platform.windows to make it vanish.
  void PlayerRuns() { platform.windows[kAudioClass] = kAudioWindow; }
  int Run(const std::string& command, std::optional<ArgumentList> args = std::nullopt, int index = 0,
          const std::string* extra = nullptr) {
    // Each command's effects are checked alone, so records from setup or earlier commands are
    // dropped first.
    platform.Clear();
    // A missing optional becomes a null pointer, which is not the same as an empty list; both
    // forms are used for playwithplaylist in the refusal test.
    const int r = audio->Execute(command, args ? &*args : nullptr, index, extra);
    // The tests read sent documents and handler calls only after Flush has run.
    audio->Flush();
    return r;
  }
  void Reply(const std::string& xml) {
    // The reply arrives as UTF-16LE bytes tagged with PLAYER_COPYDATA_TAG, the form the controller
    // accepts from the player's copy-data message.
    const std::string bytes = VuzErurid::ToUtf16Le(xml);
    audio->OnCopyData(PLAYER_COPYDATA_TAG, bytes.data(), bytes.size());
    audio->Flush();
  }
  // The player appears (its version is read then) and the reports of that are dropped.
  void Appear() {
    PlayerRuns();
    audio->Start();
    // Start reports presence to the handler; Take empties that record so a test sees only the
    // reports of its own replies.
    handler.Take();
  }
  // Result wraps an inner fragment in the root element the controller accepts; a reply under
  // another root is ignored in the conversion test.
  static std::string Result(const std::string& inner) { return "<dazorodi>" + inner + "</dazorodi>"; }
  // State builds a getstate reply, the message that produces the "state" JSON and drives the
  // track, lyric and flag tracking.
  static std::string State(const std::string& inner) {
    return Result("<result command=\"getstate\">" + inner + "</result>");
  }
};

}  // namespace

// Every case returns 0, even the four that send nothing: "volume mute", an empty play rate,
// "abrepeat seta" without a position, and "addtoplaylist" without the tab list in extra.
TEST_F(AudioFixture, CommandsBecomeTheirExactActions) {
  PlayerRuns();
  // Passed as the extra pointer, this text becomes the tab_indices attribute of add_playitem;
  // without it, as in the last case, nothing is sent.
  const std::string tabs = "0,2";
  const struct {
    const char* command;
    std::optional<ArgumentList> args;
    int index;
    const std::string* extra;
    const char* action;  // null: nothing is sent
  } cases[] = {
      {"play", {}, 0, nullptr, "<action command=\"play\" />"},
      {"stop", {}, 0, nullptr, "<action command=\"stop\" />"},
      {"mute", {}, 0, nullptr, "<action command=\"mute\" />"},
      {"prev", {}, 0, nullptr, "<action command=\"prev\" />"},
      {"next", {}, 0, nullptr, "<action command=\"next\" />"},
      {"ff", {}, 0, nullptr, "<action command=\"ff\" />"},
      {"rew", {}, 0, nullptr, "<action command=\"rew\" />"},
      {"repeat", {}, 0, nullptr, "<action command=\"setrepeat\" />"},
      {"shuffle", {}, 0, nullptr, "<action command=\"setshuffle\" />"},
      {"volume", ArgumentList{"up"}, 0, nullptr, "<action command=\"volumeup\" />"},
      {"volume", ArgumentList{"down"}, 0, nullptr, "<action command=\"volumedown\" />"},
      {"volume", ArgumentList{"mute"}, 0, nullptr, nullptr},
      {"playlist", {}, 0, nullptr, "<action command=\"playlist\" />"},
      {"albumart", {}, 0, nullptr, "<action command=\"albumart\" />"},
      {"lyricsync", {}, 0, nullptr, "<action command=\"lyricsync\" />"},
      {"lyricsyncrefresh", {}, 0, nullptr, "<action command=\"lyricsync_new\" />"},
      {"shuffle_repeat", {}, 0, nullptr, "<action command=\"getrepeatstate\" />"},
      {"settinginfo", {}, 0, nullptr, "<action command=\"setting_info\" />"},
      {"eqpresetlist", {}, 0, nullptr, "<action command=\"eq_preset\" />"},
      {"seteqpreset", ArgumentList{"-1", "off"}, 0, nullptr, "<action command=\"set_eq_preset\" index=\"-1\" name=\"off\"/>"},
      {"seteqpreset", ArgumentList{"3", "Rock & Roll"}, 0, nullptr,
       "<action command=\"set_eq_preset\" index=\"3\" name=\"Rock &amp; Roll\"/>"},
      {"playrate", ArgumentList{"1.5"}, 0, nullptr, "<action command=\"set_play_rate\" value=\"1.5\"/>"},
      {"setplayrate", ArgumentList{"1.5"}, 0, nullptr, "<action command=\"set_play_rate\" value=\"1.5\"/>"},
      {"setplayrate", ArgumentList{""}, 0, nullptr, nullptr},
      {"abrepeat", ArgumentList{"seta", "0"}, 0, nullptr, "<action command=\"AB_repeat\" type=\"A\" pos=\"0\"/>"},
      {"abrepeat", ArgumentList{"setb", "12000"}, 0, nullptr, "<action command=\"AB_repeat\" type=\"B\" pos=\"12000\"/>"},
      {"abrepeat", ArgumentList{"seta"}, 0, nullptr, nullptr},
      {"abrepeat", ArgumentList{"cancel", "5"}, 0, nullptr, "<action command=\"cancel_AB_repeat\" />"},
      {"setpos", ArgumentList{"61000"}, 0, nullptr, "<action command=\"setpos\" pos=\"61000\"/>"},
      {"playplayitem", ArgumentList{"4"}, 2, nullptr, "<action command=\"playasonginlist\" playlist=\"2\" songindex=\"4\"/>"},
      {"removeplayitem", ArgumentList{"7"}, 1, nullptr,
       "<action command=\"remove_playitem\" tab_index=\"1\" list_index=\"7\" list_to_index=\"7\"/>"},
      {"changeplayorder", ArgumentList{"3", "5x"}, 1, nullptr,
       "<action command=\"move_playitem\" tab_index=\"1\" list_index=\"3\" list_to_index=\"5\"/>"},
      {"removetab", {}, 12, nullptr, "<action command=\"remove_tab\" tab_index=\"12\"/>"},
      {"renametab", ArgumentList{"Mix \"1\""}, 0, nullptr,
       "<action command=\"rename_tab\" tab_index=\"0\" name=\"Mix &quot;1&quot;\"/>"},
      {"addtoplaylist", ArgumentList{"C:\\M\\a&b.mp3", "C:\\M\\\xED\x95\x9C.mp3"}, 0, &tabs,
       "<action command=\"add_playitem\" tab_indices=\"0,2\"><file_list><file_path>C:\\M\\a&amp;b.mp3</file_path>\n"
       "<file_path>C:\\M\\\xED\x95\x9C.mp3</file_path>\n</file_list></action>"},
      {"addtoplaylist", ArgumentList{"C:\\M\\a.mp3"}, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.command, c.args, c.index, c.extra), 0) << c.command;
    // ExpectOneAction returns the single sent record, or null when the case expects no action; the
    // envelope checks below are skipped in that case.
    const FakePlatform::Sent* sent = ExpectOneAction(platform, c.action, kAudioWindow, audio->HiddenWindow(), c.command);
    if (sent == nullptr) continue;
    // rfind from position 0 acts as a prefix test: each document opens with an XML declaration
    // naming UNICODE and a zunaudio element whose id attribute follows.
    EXPECT_EQ(sent->document.rfind("<?xml version=\"1.0\" encoding=\"UNICODE\"?>\n<zunaudio id=\"", 0), 0u);
    // The document must end with the closing root tag and a newline: "</dazorodi>" has 11
    // characters, plus 1 for the newline, hence the 12.
    EXPECT_EQ(sent->document.substr(sent->document.size() - 12), "</dazorodi>\n");
  }
  // A setpos position is also written into the zunaudio id; setpos replies carry it back in their
  // own id attribute, which the conversion test turns into "pos".
  Run("setpos", ArgumentList{"-5"});
  EXPECT_NE(platform.sent.at(0).document.find("<zunaudio id=\"-5\">"), std::string::npos);
  // This is the last class name the fake recorded for the controller's hidden window.
  EXPECT_EQ(platform.hiddenClasses.back(), "DuvOdedov2_DazOrodiController");
}

// Wrong or missing arguments and unknown or unsupported commands return -1. Nothing is sent and no
// process is started. playwithplaylist with no list or an empty list returns 0 yet still starts
// nothing.
TEST_F(AudioFixture, ArgumentRulesRefuseWithoutSending) {
  PlayerRuns();
  const struct {
    const char* command;
    std::optional<ArgumentList> args;
    int result;
  } cases[] = {
      {"volume", {}, -1},           {"volume", ArgumentList{"up", "up"}, -1},
      {"removeplayitem", {}, -1},   {"changeplayorder", ArgumentList{"1"}, -1},
      {"renametab", {}, -1},        {"opentab", {}, -1},
      {"seteqpreset", ArgumentList{"3"}, -1},
      {"playrate", {}, -1},         {"setplayrate", {}, -1},
      {"abrepeat", {}, -1},         {"abrepeat", ArgumentList{""}, -1},
      {"abrepeat", ArgumentList{"x"}, -1},
      {"setpos", {}, -1},           {"playplayitem", {}, -1},
      {"playwithplaylist", {}, 0},  {"playwithplaylist", ArgumentList{}, 0},
      {"", {}, -1},                 {"nosuchcommand", {}, -1},
      {"aspectratio", {}, -1},      {"capture", {}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.command, c.args), c.result) << c.command;
    EXPECT_TRUE(platform.sent.empty()) << c.command;
    EXPECT_TRUE(platform.processes.empty()) << c.command;
  }
}

// Key commands need the player window in front, while actions go to the window by message; the
// recorded events show the order of focus requests, key presses and sends.
TEST_F(AudioFixture, KeysGoOnlyToThePlayerInFront) {
  EXPECT_EQ(Run("mute"), -1);  // no player: keys are refused, actions not sent
  // stop is an action, so without a player it returns 0 but sends nothing.
  EXPECT_EQ(Run("stop"), 0);
  EXPECT_TRUE(platform.sent.empty());
  PlayerRuns();
  Run("open");  // Ctrl+I after the player was brought forward twice
  // The player is brought forward twice before the keys. The first key goes down first and comes
  // up last, so it is held around the second.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "front", "down 17", "down 73", "up 73", "up 17"}));
  Run("enter");
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "front", "down 13", "up 13"}));
  Run("mute");
  // mute is preceded by one bring-to-front, but stop below is sent with no focus step at all.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "send"}));
  Run("stop");  // straight to the player
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send"}));
  // Another program stays in front (the user is typing there): no key reaches it.
  platform.playerInFront = false;
  Run("up");
  // Both attempts to bring the player forward fail here, so the key events are never produced.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "front"}));
  Run("play");  // an action, not a key: still sent
  // An action is still sent after one bring-to-front attempt, even though the player stays behind.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "send"}));
  // With a phone connected, marked commands bring the player forward after their action.
  audio->phoneConnected = true;
  Run("seteqpreset", ArgumentList{"1", "Pop"});
  // seteqpreset is followed by a foreground request once a phone is connected; eqpresetlist right
  // after is sent with no focus step.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send", "foreground"}));
  Run("eqpresetlist");
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send"}));
  // The direct key and query entry points both return -1 in this state, with the player not in
  // front.
  EXPECT_EQ(audio->SendKey(6), -1);
  EXPECT_EQ(audio->SendQuery(4, 0, 0), -1);
}

TEST_F(AudioFixture, VideoKeysToo) {
  // The video player's keys follow the same rule.
  VuzErurid::WriteRegistryText(VuzErurid::RegistryRoot::LocalMachine, "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\",
                               "ProgramPath", "C:\\v.exe");
  // The video controller shares the fake and handler with the fixture; its program path is written
  // above so it counts as installed.
  CZunP2Controller video(&handler, platform, &phone);
  platform.windows[kVideoPlusClass] = 0x1111;
  platform.playerInFront = false;
  platform.Clear();
  // speed_up is a key for the video player while another program is in front.
  video.Execute("speed_up", nullptr, 0, nullptr);
  video.phoneConnected = true;
  video.Execute("play", nullptr, 0, nullptr);
  video.Flush();
  // Across both commands only one bring-to-front attempt, one send and one foreground request are
  // recorded; no key event reaches the video player.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "send", "foreground"}));
  VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\",
                                 "ProgramPath");
}

// Each reply becomes at most one JSON line whose keys appear in alphabetical order. A missing or
// contradicting state becomes "err" (a play with no state, a stop that reports play). A reply
// lacking its required value, under another root, without a command attribute or cut short yields
// nothing.
TEST_F(AudioFixture, RepliesConvertToTheirMessages) {
  PlayerRuns();
  const struct {
    std::string reply;
    const char* json;  // null: nothing
  } cases[] = {
      {Result("<result command=\"play\"><state>pause</state></result>"),
       "{\"cmd\":\"play\",\"param\":{\"state\":\"pause\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"play\"/>"), "{\"cmd\":\"play\",\"param\":{\"state\":\"err\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"stop\"><state>stop</state></result>"),
       "{\"cmd\":\"stop\",\"param\":{\"state\":\"stop\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"stop\"><state>play</state></result>"),
       "{\"cmd\":\"stop\",\"param\":{\"state\":\"err\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"volumeup\"><volume>55</volume></result>"),
       "{\"cmd\":\"volume\",\"param\":{\"volume\":\"55\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"volumedown\"/>"), nullptr},
      {Result("<result command=\"setrepeat\"><repeat>all</repeat></result>"),
       "{\"cmd\":\"repeat\",\"param\":{\"repeat\":\"all\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"setshuffle\"><shuffle>on</shuffle></result>"),
       "{\"cmd\":\"shuffle\",\"param\":{\"shuffle\":\"on\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"ff\"><seekvalue>10</seekvalue><duration_m>200000</duration_m><time_m>15000</time_m>"
              "</result>"),
       "{\"cmd\":\"ff\",\"param\":{\"duration_m\":\"200000\",\"pos_m\":\"15000\",\"seekvalue\":\"10\"},"
       "\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"rew\"><seekvalue>5</seekvalue><time_m></time_m></result>"),
       "{\"cmd\":\"rew\",\"param\":{\"seekvalue\":\"5\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"ff\"><duration_m>1</duration_m></result>"), nullptr},
      {"<dazorodi id=\"61000\"><result command=\"setpos\">ok</result></dazorodi>",
       "{\"cmd\":\"setpos\",\"param\":{\"pos\":\"61000\"},\"targetapp\":\"dazorodi\"}\n"},
      {"<dazorodi id=\"61000\"><result command=\"setpos\">fail</result></dazorodi>",
       "{\"cmd\":\"setpos\",\"param\":{\"pos\":\"-1\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"eq_preset\"><eq_list state=\"on\" sel_index=\"1\" sel_name=\"Pop\"><eq name=\"Flat\"/>"
              "<eq name=\"\"/><eq name=\"Pop\"/><other name=\"x\"/></eq_list></result>"),
       "{\"cmd\":\"eqpresetlist\",\"param\":{\"eq\":\"on\",\"name\":\"Pop\",\"presetlist\":[\"Flat\",\"Pop\"],"
       "\"selected\":\"1\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"eq_preset\"><eq_list state=\"on\"/></result>"), nullptr},
      {Result("<result command=\"set_eq_preset\"><eq state=\"off\" sel_index=\"-1\"/></result>"),
       "{\"cmd\":\"seteqpreset\",\"param\":{\"eq\":\"off\",\"selected\":\"-1\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"set_eq_preset\">ok</result>"), nullptr},
      {Result("<result command=\"lyricsync\"><hkey>h</hkey><filekey>f</filekey><title>T &amp; U</title></result>"),
       "{\"cmd\":\"lyricsync\",\"param\":{\"filekey\":\"f\",\"hkey\":\"h\",\"title\":\"T & U\"},"
       "\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"setting_info\"><playrate><cur>1.0</cur><min/></playrate><volume/><shuffle>on</shuffle>"
              "<repeat>one</repeat><mute>off</mute><eq>on</eq><seekvalue>10</seekvalue><other>x</other></result>"),
       "{\"cmd\":\"settinginfo\",\"param\":{\"eq\":\"on\",\"mute\":\"off\",\"playrate\":{\"cur\":\"1.0\",\"min\":\"\"},"
       "\"repeat\":\"one\",\"seekvalue\":\"10\",\"shuffle\":\"on\"},\"targetapp\":\"dazorodi\"}\n"},
      // Converted but not forwarded, or not converted at all.
      {Result("<result command=\"set_play_rate\"><playrate>1.5</playrate></result>"), nullptr},
      {Result("<result command=\"mute\">ok</result>"), nullptr},
      {Result("<result command=\"getrepeatstate\">ok</result>"), nullptr},
      {Result("<result command=\"playasonginlist\">ok</result>"), nullptr},
      {"<direziraz><result command=\"play\"><state>play</state></result></direziraz>", nullptr},
      {Result("<result>ok</result>"), nullptr},
      {"<dazorodi><result command=\"play\">", nullptr},
  };
  // Take after each reply keeps one case's output from leaking into the next.
  for (const auto& c : cases) {
    Reply(c.reply);
    const auto calls = handler.Take();
    if (c.json == nullptr) {
      EXPECT_TRUE(calls.empty()) << c.reply;
    } else {
      EXPECT_EQ(calls, (std::vector<std::string>{c.json})) << c.reply;
    }
  }
}

// The position goes into "pos" in seconds and into "syncpos" in milliseconds. With only
// <time>125</time>, syncpos is 125 × 1000 = 125000. A time_m of 125480 replaces that product. An
// empty time drops syncpos even when time_m is 9.
TEST_F(AudioFixture, StateCarriesSyncPositionAndNetworkDelay) {
  PlayerRuns();
  const struct {
    const char* inner;
    const char* params;
  } cases[] = {
      {"<title>Song</title><state>play</state><duration>300</duration><time>125</time><playlist>0</playlist>"
       "<songindex>3</songindex>",
       "{\"duration\":\"300\",\"networkdelay\":\"42\",\"playindex\":\"3\",\"playstate\":\"play\",\"pos\":\"125\","
       "\"syncpos\":\"125000\",\"tabindex\":\"0\",\"title\":\"Song\"}"},
      {"<time>125</time><time_m>125480</time_m>", "{\"networkdelay\":\"42\",\"pos\":\"125\",\"syncpos\":\"125480\"}"},
      {"<time></time><time_m>9</time_m>", "{\"networkdelay\":\"42\",\"pos\":\"\"}"},
  };
  for (const auto& c : cases) {
    Reply(State(c.inner));
    EXPECT_EQ(handler.Take(),
              (std::vector<std::string>{std::string("{\"cmd\":\"state\",\"param\":") + c.params +
                                        ",\"targetapp\":\"dazorodi\"}\n"}))
        << c.inner;
  }
}

// The controller waits for a lyric: updates are forwarded until one carries serverflag "new".
// After that they are dropped, but the last forwarded one is replayed when the phone sends
// lyricsyncupdate. A new track, known by its tab and song index, or a playlist change from the
// phone starts the wait again and forgets the kept message.
TEST_F(AudioFixture, LyricUpdatesAreForwardedUntilTheServerAnswersAndAgainAfterATrackChange) {
  PlayerRuns();
  const std::string waiting = Result("<result command=\"lyricsync_new\"><url>u1</url><serverflag></serverflag></result>");
  const std::string found = Result("<result command=\"lyricsync_new\"><url>u2</url><serverflag>new</serverflag></result>");
  const std::string waitingJson =
      "{\"cmd\":\"lyricsyncupdate\",\"param\":{\"serverflag\":\"\",\"url\":\"u1\"},\"targetapp\":\"dazorodi\"}\n";
  const std::string foundJson =
      "{\"cmd\":\"lyricsyncupdate\",\"param\":{\"serverflag\":\"new\",\"url\":\"u2\"},\"targetapp\":\"dazorodi\"}\n";
  EXPECT_TRUE(audio->LyricWanted());  // the first update after start is forwarded
  Reply(waiting);
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{waitingJson}));
  Reply(found);  // still waiting: forwarded, and the server's answer ends the wait
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{foundJson}));
  EXPECT_FALSE(audio->LyricWanted());
  Reply(waiting);
  // The wait has ended, so this update is dropped and the kept message stays the one from u2.
  EXPECT_TRUE(handler.Take().empty());
  Run("lyricsyncupdate");  // the phone asks again: the remembered message
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{foundJson}));

  const std::string track = "<title>A</title><playlist>0</playlist><songindex>1</songindex>";
  // Tab 0 and index 1 differ from anything seen before, so this state counts as a track change.
  Reply(State(track));
  EXPECT_TRUE(audio->LyricWanted());  // a new track
  handler.Take();
  Run("lyricsyncupdate");  // the lyric of the old track is forgotten
  EXPECT_TRUE(handler.Take().empty());
  Reply(found);
  handler.Take();
  EXPECT_FALSE(audio->LyricWanted());
  Reply(State(track));  // the same track: no new wait
  EXPECT_FALSE(audio->LyricWanted());
  // Only the song index changes, from 1 to 2, and that is enough for a new wait.
  Reply(State("<title>A</title><playlist>0</playlist><songindex>2</songindex>"));
  EXPECT_TRUE(audio->LyricWanted());
  Reply(found);
  handler.Take();
  Reply(State("<title>B</title>"));  // without tab and index the track is not known: no new wait
  EXPECT_FALSE(audio->LyricWanted());
  // A playlist change made from the phone waits for a lyric again.
  Run("removeplayitem", ArgumentList{"0"}, 0);
  EXPECT_TRUE(audio->LyricWanted());
}

// remoconinfo (eq and mute) and abrepeat messages are sent only when the player's version is at
// least the feature version. They are sent again only when a flag changes or the reported state is
// reset. The state message itself goes out every time.
TEST_F(AudioFixture, EqualiserMuteAndABRepeatAreReportedFromTheFeatureVersionOn) {
  const std::string flags = "<eq>ON</eq><mute>off</mute><AB_repeat>on</AB_repeat><A>1000</A><B>5000</B>";
  const std::string remocon =
      "{\"cmd\":\"remoconinfo\",\"param\":{\"eq\":\"on\",\"mute\":\"off\"},\"targetapp\":\"dazorodi\"}\n";
  const std::string ab =
      "{\"cmd\":\"abrepeat\",\"param\":{\"a\":\"1000\",\"abrepeat\":\"on\",\"b\":\"5000\"},\"targetapp\":\"dazorodi\"}\n";
  // Comma and dot forms of the version are both read; only the first is below the threshold.
  for (const char* version : {"2, 1, 9, 9", "2.2.0.0", "2, 3, 0, 1"}) {
    platform.versions[kAudioExe] = version;
    // Clearing the windows and ticking the poll makes the controller see the player close, so
    // Appear reads the version of the newly set program again.
    platform.windows.clear();
    audio->OnTimer(POLL_TIMER_AUDIO);  // gone
    Appear();
    // NewFeatures returns 1 when the version read at appearance reaches the threshold, else 0.
    const bool features = std::string(version) != "2, 1, 9, 9";
    EXPECT_EQ(audio->NewFeatures(), features ? 1 : 0) << version;
    Reply(State(flags));
    auto calls = handler.Take();
    // With the features there are three calls, remoconinfo, abrepeat and state; without them, only
    // state. The eq value "ON" reaches the phone lowercased.
    ASSERT_EQ(calls.size(), features ? 3u : 1u) << version;
    if (features) {
      EXPECT_EQ(calls[0], remocon);
      EXPECT_EQ(calls[1], ab);
    }
    Reply(State(flags));  // nothing changed
    EXPECT_EQ(handler.Take().size(), 1u) << version;
    if (!features) continue;
    // Only mute changes, to "On". The remoconinfo sent still carries the remembered eq "on", and
    // the state message follows as the second call.
    Reply(State("<mute>On</mute>"));  // one flag changes
    calls = handler.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "{\"cmd\":\"remoconinfo\",\"param\":{\"eq\":\"on\",\"mute\":\"on\"},\"targetapp\":\"dazorodi\"}\n");
    audio->ResetReportedState();  // a new phone hears everything again
    Reply(State(flags));
    EXPECT_EQ(handler.Take().size(), 3u);
  }
}

// Album art and playlist replies name a file. The controller forwards a file only when it answers
// a request of its own made before the file was last written. Each request is used by one answer.
TEST_F(AudioFixture, PlaylistAndAlbumArtFilesMadeForOurRequestsAreSentAndKept) {
  PlayerRuns();
  // The fake's clock counts 100 ns ticks, so this is 1000 seconds.
  platform.now = 1000 * 10000000LL;
  const std::string art = "C:\\Users\\u\\AppData\\Local\\Player\\art.jpg";
  // The art file is registered with the fake so the controller finds it when a reply names it.
  platform.files[art] = FileFacts{true, platform.now + 5, false};
  // The binid is the SHA-256 hex of "file" followed by the path, so a given path always gets the
  // same id.
  const std::string binid = VuzErurid::Sha256Hex("file" + art);
  // Replies come from any local process: a file named without a request of ours is not sent.
  Reply(Result("<result command=\"albumart\">" + art + "</result>"));
  EXPECT_TRUE(handler.Take().empty());
  Run("albumart");
  Reply(Result("<result command=\"albumart\">" + art + "</result>"));
  // A forwarded file is reported as "file", its path, its binid, "keep", the target and then the
  // JSON that names the binid.
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"file " + art + " " + binid + " keep dazorodi " +
                                                      "{\"cmd\":\"albumart\",\"param\":{\"binid\":\"" + binid +
                                                      "\"},\"targetapp\":\"dazorodi\"}\n"}));
  Reply(Result("<result command=\"albumart\">" + art + "</result>"));  // used up
  EXPECT_TRUE(handler.Take().empty());
  // Each change of ours is answered with the list.
  const struct {
    const char* command;
    ArgumentList arguments;
    std::string extra;
    const char* reply;
  } changes[] = {{"playlist", {}, "", "playlist"},
                 {"addtoplaylist", {"C:\\a.mp3"}, "0", "add_playitem"},
                 {"removeplayitem", {"1"}, "", "remove_playitem"},
                 {"changeplayorder", {"1", "2"}, "", "move_playitem"}};
  // Each playlist-changing command leaves a request, so its reply naming the file is forwarded as
  // a "playlist" message whatever command name the reply carries.
  for (const auto& c : changes) {
    Run(c.command, c.arguments, 0, c.extra.empty() ? nullptr : &c.extra);
    Reply(Result(std::string("<result command=\"") + c.reply + "\">" + art + "</result>"));
    const auto calls = handler.Take();
    ASSERT_EQ(calls.size(), 1u) << c.command;
    EXPECT_NE(calls[0].find(" keep dazorodi {\"cmd\":\"playlist\""), std::string::npos) << c.command;
  }
  // The player's own news of a changed list: the list is asked for, and sent with the answer.
  platform.Clear();
  // list_changed is not forwarded; the controller asks for the list itself, and the answer to that
  // request is forwarded.
  Reply(Result("<result command=\"list_changed\">" + art + "</result>"));
  EXPECT_TRUE(handler.Take().empty());
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"playlist\" />"}));
  Reply(Result("<result command=\"playlist\">" + art + "</result>"));
  EXPECT_EQ(handler.Take().size(), 1u);
  // A file older than the request was not made for it.
  Run("albumart");
  // The file's write time moves to 60 seconds before the albumart request, so the controller
  // rejects it. The request made by that albumart is left unanswered.
  platform.files[art].writeTime = platform.now - 60 * 10000000LL;
  Reply(Result("<result command=\"albumart\">" + art + "</result>"));
  // A path the fake does not know and an empty path are not forwarded either.
  Reply(Result("<result command=\"playlist\">C:\\nowhere.m3u</result>"));
  Reply(Result("<result command=\"albumart\"></result>"));
  EXPECT_TRUE(handler.Take().empty());
}

// Start reports "started absent" and arms a 1000 ms poll. Later polls report only changes of
// presence, "running" or "closed". While the player runs, each tick sends a getstate.
TEST_F(AudioFixture, PresenceIsReportedOnceAndTheStateRequestAsksEachSecond) {
  audio->Start();
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"started absent"}));
  EXPECT_EQ(platform.timers.at(POLL_TIMER_AUDIO), 1000u);
  audio->OnTimer(POLL_TIMER_AUDIO);
  audio->Flush();
  EXPECT_TRUE(handler.Take().empty());
  EXPECT_TRUE(platform.sent.empty());
  PlayerRuns();
  audio->phoneConnected = true;
  audio->OnTimer(POLL_TIMER_AUDIO);
  audio->Flush();
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"running"}));
  // mobile="on" is added because a phone is marked connected.
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"getstate\" mobile=\"on\"/>"}));
  audio->OnTimer(POLL_TIMER_VIDEO);  // another timer: nothing
  audio->OnTimer(POLL_TIMER_AUDIO);
  audio->Flush();
  // The poll for another timer id does nothing, and a second tick with the player still there
  // reports no new presence.
  EXPECT_TRUE(handler.Take().empty());
  platform.windows.clear();
  audio->OnTimer(POLL_TIMER_AUDIO);
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"closed"}));
  audio->Stop();
  // Stop removes the poll timer from the fake.
  EXPECT_EQ(platform.timers.count(POLL_TIMER_AUDIO), 0u);
}

// --- launching ---------------------------------------------------------------------------------------

TEST_F(AudioFixture, OpenTabStartsThePlayerWithAQuotedTabAndRefusesWhatCannotBeCarried) {
  // Phone value 1 selects the _android flag in the launch line.
  phone = 1;
  platform.startedClass = kAudioClass;
  // The started window appears on the fake's third look, so the launch sleeps twice, once between
  // each pair of looks, and then shows the window.
  platform.windowAfterLooks = 3;
  EXPECT_EQ(Run("opentab", ArgumentList{"Mix"}), 0);
  EXPECT_EQ(platform.programs, (std::vector<std::string>{kAudioExe}));
  // The line is the quoted program, the flag, /opentab and the quoted tab name, followed by a
  // trailing space.
  EXPECT_EQ(platform.processes,
            (std::vector<std::string>{"\"" + kAudioExe + "\" /duvodedov2_android /opentab \"Mix\" "}));
  EXPECT_EQ(platform.slept, 2 * kLaunchPollMs);  // waited for the window, not longer
  EXPECT_EQ(platform.shown, (std::vector<std::string>{kAudioClass}));
  const struct {
    const char* name;
    int result;
    const char* line;  // null: nothing started
  } cases[] = {
      {"Rock \\", 0, " /duvodedov2_android /opentab \"Rock \\\\\" "},
      {"\xED\x95\x9C", 0, " /duvodedov2_android /opentab \"\xED\x95\x9C\" "},
      {"a\"b", -1, nullptr},
      {"a\" /x \"", -1, nullptr},
      {"tab\there", -1, nullptr},
      {"line\n", -1, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run("opentab", ArgumentList{c.name}), c.result) << c.name;
    if (c.line == nullptr) {
      EXPECT_TRUE(platform.processes.empty()) << c.name;
    } else {
      EXPECT_EQ(platform.processes, (std::vector<std::string>{"\"" + kAudioExe + "\"" + c.line})) << c.name;
    }
  }
  // A player that does not start (a stale path) or is not installed: no confirmation.
  platform.startWorks = false;
  // When the start fails or the program path is gone, -1 is returned and no process line is
  // recorded.
  EXPECT_EQ(Run("opentab", ArgumentList{"Mix"}), -1);
  platform.startWorks = true;
  UninstallAudio();
  EXPECT_EQ(Run("opentab", ArgumentList{"Mix"}), -1);
  EXPECT_TRUE(platform.processes.empty());
}

// A window that never appears costs the whole wait budget, kLaunchWaitMs, after which the launch
// gives up waiting.
TEST_F(AudioFixture, LaunchWaitsAtMostThreeSecondsForTheWindow) {
  platform.startedClass = kAudioClass;
  platform.windowAfterLooks = 0;  // never appears
  Run("run");
  // Phone value 0 selects the plain flag.
  EXPECT_EQ(platform.processes, (std::vector<std::string>{"\"" + kAudioExe + "\" /duvodedov2 "}));
  EXPECT_EQ(platform.slept, kLaunchWaitMs);
  PlayerRuns();
  Run("run");  // now it closes the player
  EXPECT_TRUE(platform.processes.empty());
  // With the player running, run posts one close message to its window and starts nothing.
  ASSERT_EQ(platform.posted.size(), 1u);
  EXPECT_EQ(platform.posted[0].message, WM_CLOSE_MESSAGE);
  EXPECT_EQ(platform.posted[0].to, kAudioWindow);
  EXPECT_EQ(audio->Launch(), 1);  // with its window there at once: no wait
  platform.startWorks = false;
  // A failed start makes Launch return 0.
  EXPECT_EQ(audio->Launch(), 0);
}

TEST_F(AudioFixture, PlayWithPlaylistWritesTheExactPls) {
  // Phone value 2 selects the _ios flag, and the playlist path is passed quoted after it.
  phone = 2;
  const ArgumentList paths{"C:\\Music\\Tom & Jerry.mp3", "D:\\\xEC\x9D\x8C\xEC\x95\x85\\b.flac", "E:\\c.ogg"};
  Run("playwithplaylist", paths);
  // The playlist is written beside a reserved temporary name, with ".pls" appended to it.
  const std::string pls = "C:\\Temp\\NV1.tmp.pls";
  ASSERT_EQ(platform.processes, (std::vector<std::string>{"\"" + kAudioExe + "\" /duvodedov2_ios \"" + pls + "\""}));
  // The text has CRLF lines, a header with the entry count and Version=2, and then a numbered
  // File, Title and Length=-1 for each path. The title is the part after the last backslash, and
  // the ampersand is written as is.
  const std::string text =
      "[playlist]\r\nNumberOfEntries=3\r\nVersion=2\r\n"
      "File1=C:\\Music\\Tom & Jerry.mp3\r\nTitle1=Tom & Jerry.mp3\r\nLength1=-1\r\n"
      "File2=D:\\\xEC\x9D\x8C\xEC\x95\x85\\b.flac\r\nTitle2=b.flac\r\nLength2=-1\r\n"
      "File3=E:\\c.ogg\r\nTitle3=c.ogg\r\nLength3=-1\r\n";
  // The file is written as the FF FE byte-order mark followed by the UTF-16LE text.
  EXPECT_EQ(platform.written.at(pls), std::string("\xFF\xFE", 2) + VuzErurid::ToUtf16Le(text));
  // A playlist started from the phone starts a new lyric wait.
  EXPECT_TRUE(audio->LyricWanted());
  // Every step is checked: nothing is launched after a failure, and nothing written for a bad path.
  const struct {
    const char* name;
    bool temp;
    bool write;
    ArgumentList paths;
  } failures[] = {
      {"no temporary file", false, true, paths},
      {"write fails", true, false, paths},
      {"a line break in a path", true, true, {"C:\\a.mp3\r\nFile2=C:\\evil.exe"}},
      {"an empty path", true, true, {"C:\\a.mp3", ""}},
  };
  // A missing temporary name, a failed write, a path with a line break and an empty path each stop
  // the launch. The two path checks also stop before anything is written.
  for (const auto& f : failures) {
    platform.written.clear();
    platform.tempWorks = f.temp;
    platform.writeWorks = f.write;
    Run("playwithplaylist", f.paths);
    EXPECT_TRUE(platform.processes.empty()) << f.name;
    EXPECT_TRUE(platform.written.empty()) << f.name;
  }
  platform.tempWorks = platform.writeWorks = true;
  // With the player uninstalled no playlist is written at all.
  UninstallAudio();
  Run("playwithplaylist", paths);
  EXPECT_TRUE(platform.processes.empty());
  EXPECT_TRUE(platform.written.empty());
}

// A playlist stays while its player takes it up (a minute after the launch), then goes with the .tmp file
// that reserved its name; one that no player took goes at once.
TEST_F(AudioFixture, PlaylistFilesGoOnceThePlayerHadThem) {
  constexpr std::int64_t kSecond = 10000000;  // the platform's time unit is 100 ns
  const std::string pls = "C:\\Temp\\NV1.tmp.pls";
  const std::string tmp = "C:\\Temp\\NV1.tmp";
  platform.now = 100 * kSecond;
  // Launching with a playlist writes both the reserved .tmp file and its .pls.
  Run("playwithplaylist", ArgumentList{"C:\\a.mp3"});
  ASSERT_EQ(platform.processes.size(), 1u);
  EXPECT_EQ(platform.written.count(pls) + platform.written.count(tmp), 2u);
  platform.now += 59 * kSecond;
  // 59 seconds after the launch nothing is removed yet.
  audio->OnTimer(POLL_TIMER_AUDIO);
  EXPECT_TRUE(platform.removed.empty());
  platform.now += kSecond;
  audio->OnTimer(POLL_TIMER_AUDIO);
  // At 60 seconds both go, the .tmp first and then the .pls.
  EXPECT_EQ(platform.removed, (std::vector<std::string>{tmp, pls}));
  EXPECT_TRUE(platform.written.empty());
  // The player could not be started: nothing waits for it.
  platform.removed.clear();
  platform.startWorks = false;
  Run("playwithplaylist", ArgumentList{"C:\\a.mp3"});
  // A failed start removes both files at once.
  EXPECT_EQ(platform.removed, (std::vector<std::string>{tmp, pls}));
  EXPECT_TRUE(platform.written.empty());
}

// Start clears temporary files from earlier runs. It deletes a file only when its name has the
// prefix and .tmp form used for playlists, it is more than a minute old, and it holds a playlist
// text or is the empty name file of a .pls beside it.
TEST(PlaylistFiles, WhatAnEarlierRunLeftGoesAtTheNextStartAndNothingElse) {
  constexpr std::int64_t kSecond = 10000000;
  FakePlatform platform;
  // Playlist files are compared as their exact bytes, a byte-order mark followed by UTF-16LE text.
  const auto utf16 = [](const std::string& text) { return std::string("\xFF\xFE", 2) + VuzErurid::ToUtf16Le(text); };
  const std::string asx = utf16(AsxPlaylistText({"C:\\a.mp4"}));
  const std::string pls = utf16(PlsPlaylistText({"C:\\a.mp3"}));
  const struct {
    const char* path;
    std::string bytes;
    bool old;
    bool goes;
  } files[] = {
      {"C:\\Temp\\NV2A.tmp", asx, true, true},
      {"C:\\Temp\\NV2B.tmp", "", true, true},  // the name of the .pls beside it
      {"C:\\Temp\\NV2B.tmp.pls", pls, true, true},
      {"C:\\Temp\\NV2C.tmp", "Protocol : V1.6\r\nDate : 20170602", true, false},  // not a playlist
      {"C:\\Temp\\NV2D.tmp", "", true, false},                                     // nobody's .pls
      {"C:\\Temp\\NV2E.tmp", asx, false, false},  // a playlist of the last minute: a player may read it
      {"C:\\Temp\\NV2F.txt", asx, true, false},
      {"C:\\Temp\\AB2G.tmp", asx, true, false},
      {"C:\\Temp\\NV2H.tmp", utf16("[playlist]\r\nother=1"), true, false},
  };
  platform.now = 1000 * kSecond;
  for (const auto& f : files) {
    platform.written[f.path] = f.bytes;
    // Old files were written 61 seconds before now, just past the minute; recent ones 30 seconds
    // before.
    platform.writtenAt[f.path] = f.old ? platform.now - 61 * kSecond : platform.now - 30 * kSecond;
  }
  RecordingHandler handler;
  // The controller is built with no phone pointer; only its Start is needed for the cleanup.
  CZunA2Controller audio(&handler, platform, nullptr);
  audio.Start();  // the poll's start clears what is left
  for (const auto& f : files) EXPECT_EQ(platform.written.count(f.path), f.goes ? 0u : 1u) << f.path;
}

// LaunchPlayer tells a player that is not there from one that is installed but cannot be started; the
// video player's "run" tries the older edition only when the Plus edition is not installed at all.
TEST(PlayerLaunch, AStaleProgramPathEndsTheVideoRunThere) {
  const std::string plus = "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\";
  const std::string old = "SOFTWARE\\NORVALE\\DIREZIRAZ\\";
  using VuzErurid::RegistryRoot;
  // Both editions' program paths are written, and the Plus one is later marked as a program whose
  // start fails.
  VuzErurid::WriteRegistryText(RegistryRoot::LocalMachine, plus, "ProgramPath", "C:\\gone\\plus.exe");
  VuzErurid::WriteRegistryText(RegistryRoot::LocalMachine, old, "ProgramPath", "C:\\Old Player\\old.exe");
  FakePlatform platform;
  RecordingHandler handler;
  {
    CZunP2Controller video(&handler, platform, nullptr);
    platform.brokenPrograms.insert("C:\\gone\\plus.exe");
    // A Plus path that is present but cannot be started gives kLaunchFailed, not
    // kLaunchNotInstalled.
    EXPECT_EQ(LaunchPlayer(platform, kVideoPlus, true, nullptr, false, {}, 0), kLaunchFailed);
    EXPECT_EQ(platform.slept, 0u);  // nothing started: no wait for a window
    EXPECT_TRUE(platform.shown.empty());
    // The older edition, present and startable, gives kLaunchStarted; the audio player has no path
    // in this test and gives kLaunchNotInstalled.
    EXPECT_EQ(LaunchPlayer(platform, kVideoOld, true, nullptr, false, {}, 0), kLaunchStarted);
    EXPECT_EQ(LaunchPlayer(platform, kAudio, true, nullptr, false, {}, 0), kLaunchNotInstalled);
    EXPECT_EQ(LaunchPlayer(platform, kVideoOld, false, nullptr, true, "a\"b", 0), kLaunchNotInstalled);
    platform.programs.clear();
    platform.processes.clear();
    // run stops at the failed Plus start and returns 0; the programs record shows the older
    // edition was not tried.
    EXPECT_EQ(video.Launch(), 0);
    EXPECT_EQ(platform.programs, (std::vector<std::string>{"C:\\gone\\plus.exe"}));
    // Without the Plus edition the older one is started.
    VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, plus, "ProgramPath");
    EXPECT_EQ(video.Launch(), 1);
    // The older edition is started with /fullscreen before the flag.
    EXPECT_EQ(platform.processes.back(), "\"C:\\Old Player\\old.exe\" /fullscreen /duvodedov2 ");
    platform.brokenPrograms.insert("C:\\Old Player\\old.exe");
    EXPECT_EQ(video.Launch(), 0);
  }
  VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, plus, "ProgramPath");
  VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, old, "ProgramPath");
}

TEST(PlayerLaunch, ArgumentsAreQuotedSoTheyStayWhole) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"C:\\Program Files\\P\\p.exe", "\"C:\\Program Files\\P\\p.exe\""},
               {"Mix", "\"Mix\""},
               {"a\\", "\"a\\\\\""},
               {"a\\\\", "\"a\\\\\\\\\""},
               {"a\\b", "\"a\\b\""},
               {"", "\"\""}};
  for (const auto& c : cases) EXPECT_EQ(QuotedArgument(c.in), c.out) << c.in;
  // A quote or a control character makes a tab name invalid.
  for (const char* bad : {"a\"", "\x01", "x\x7F", "\r"}) EXPECT_FALSE(IsValidTabName(bad)) << bad;
  // Spaces, apostrophes, ampersands, bytes above ASCII and the empty name are all accepted.
  for (const char* good : {"Mix", "My 'Tab' & more", "\xED\x95\x9C", ""}) EXPECT_TRUE(IsValidTabName(good)) << good;
}
