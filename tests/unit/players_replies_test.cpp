// The players' replies and events as the phone hears of them: state, settings and files converted to
// messages, and a player's coming and going reported once.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/digest.h"
#include "base/registry.h"
#include "base/text.h"
#include "base/xml_document.h"
#include "net/remote_packet.h"
#include "players/audio_controller.h"
#include "players/monitor_geometry.h"
#include "players/player_install.h"
#include "players/player_xml.h"
#include "players/video_controller.h"
#include "players_fake_platform.h"
#include "players_fixtures.h"

using namespace VuzErurid::AppController;
using namespace VuzErurid::AppController::Testing;
using VuzErurid::XmlDocument;
using VuzErurid::Controller::RemotePacket;

// Drives the video and audio controllers against a fake platform and checks what they hand to the
// test handler: presence events, JSON messages built from the players' XML replies, and "file"
// lines for captured images, playlists and album art. Each test makes a player appear (PlayerRuns,
// Appear, OnPlayerAppeared), feeds it replies through Reply or phone commands through Run, then
// drains handler.Take() so the next check sees only new output. Poll ticks on the controller's own
// timer id find the player and, with Flush, put getstate actions on platform.Actions(). Reported
// flags stay remembered until ResetReportedState or the player's disappearance, and a file reply
// counts only against an open request made by Run.
TEST_F(VideoFixture, PollReportsAppearanceAndDisappearanceOnce) {
  // Constructing the controller has already recorded one hidden window class with the platform,
  // before Start is called.
  EXPECT_EQ(platform.hiddenClasses, (std::vector<std::string>{"DuvOdedov2_DirEzirazController"}));
  video->Start();
  // Start arms the poll timer at 1000; Stop at the end must remove it again.
  EXPECT_EQ(platform.timers[POLL_TIMER_VIDEO], 1000u);
  // Start reports presence at once, here as "started absent" because the fake has no player window
  // yet.
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"started absent"}));
  // A tick while the player is absent sends no action and raises no event.
  video->OnTimer(POLL_TIMER_VIDEO);
  video->Flush();
  EXPECT_TRUE(platform.sent.empty());
  EXPECT_TRUE(handler.Take().empty());
  PlayerRuns();
  // Three ticks with the player present must give a single "running" event, so appearance is
  // reported on a change and not on every poll.
  for (int i = 0; i < 3; ++i) {
    video->OnTimer(POLL_TIMER_VIDEO);
    video->Flush();
  }
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"running"}));
  // NewFeatures is 1 after this appearance, so the fixture's installed version is at or above the
  // video feature threshold.
  EXPECT_EQ(video->NewFeatures(), 1);
  // Each of the three ticks sends one getstate; it carries mobile="off" because phoneConnected is
  // still false.
  ASSERT_EQ(platform.Actions().size(), 3u);
  EXPECT_EQ(platform.Actions()[0], "<action command=\"getstate\" mobile=\"off\"/>");
  // Setting phoneConnected changes the same request to mobile="on" on the next tick.
  video->phoneConnected = true;
  platform.Clear();
  video->OnTimer(POLL_TIMER_VIDEO);
  video->Flush();
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"getstate\" mobile=\"on\"/>"}));
  // Clearing the windows makes the player vanish; two ticks must give one "closed", so
  // disappearance is also reported once.
  platform.windows.clear();
  video->OnTimer(POLL_TIMER_VIDEO);
  video->OnTimer(POLL_TIMER_VIDEO);
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"closed"}));
  video->Stop();
  EXPECT_EQ(platform.timers.count(POLL_TIMER_VIDEO), 0u);
}

TEST_F(VideoFixture, StartWithThePlayerRunningReportsItOnce) {
  PlayerRuns();
  // With the player already running before Start, Start and one tick together yield exactly
  // "running" and "started running", with no duplicate.
  video->Start();
  video->OnTimer(POLL_TIMER_VIDEO);
  video->Flush();
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"running", "started running"}));
}

TEST_F(VideoFixture, FeaturesFollowTheInstalledVersion) {
  const struct {
    const char* version;
    int features;
  } cases[] = {{"2, 3, 5, 5258", 1}, {"2.3.5.5258", 1}, {"2.3.5.5257", 0}, {"2, 3, 5, 5257", 0}, {"2.4", 1}, {"", 0}};
  for (const auto& c : cases) {
    platform.versions[kPlayerExe] = c.version;
    // OnPlayerAppeared reads the version again on each call, which lets one fixture check every
    // case in turn.
    video->OnPlayerAppeared();
    EXPECT_EQ(video->NewFeatures(), c.features) << c.version;
  }
}

TEST_F(VideoFixture, StateRepliesAskForSettingsOncePerFileAndThePlaylistAfterAReset) {
  PlayerRuns();
  platform.versions[kPlayerExe] = "2.3.5.5257";  // no screen flags
  video->OnPlayerAppeared();
  // Drains the appearance event so the following checks see only messages caused by state replies.
  handler.Take();
  const auto state = [&](const char* path) {
    // Clearing the platform first makes the returned actions exactly those caused by this one
    // state reply.
    platform.Clear();
    Reply(Result(std::string("<result command=\"getstate\"><title>T</title><state>play</state><duration>90</duration>"
                             "<time>5</time><filepath>") +
                 path + "</filepath><fullscreen>1</fullscreen><minimized>0</minimized><mute>0</mute></result>"));
    return platform.Actions();
  };
  // The first state for a file asks the player for setting_info; the state JSON has sorted keys
  // and the backslash escaped as "\\\\".
  EXPECT_EQ(state("C:\\a.mp4"), (std::vector<std::string>{"<action command=\"setting_info\" />"}));
  EXPECT_EQ(handler.Take(),
            (std::vector<std::string>{
                "{\"cmd\":\"state\",\"param\":{\"duration\":\"90\",\"playstate\":\"play\",\"pos\":\"5\","
                "\"ppath\":\"C:\\\\a.mp4\",\"title\":\"T\"},\"targetapp\":\"direziraz\"}\n"}));
  // A second state for the same file asks for nothing, so settings are requested once per file
  // path.
  EXPECT_TRUE(state("C:\\a.mp4").empty());
  // A different file path asks for settings again.
  EXPECT_EQ(state("C:\\b.mp4"), (std::vector<std::string>{"<action command=\"setting_info\" />"}));
  handler.Take();
  // After ResetReportedState the same file again requests settings and, in addition, the playlist.
  video->ResetReportedState();
  EXPECT_EQ(state("C:\\b.mp4"),
            (std::vector<std::string>{"<action command=\"setting_info\" />", "<action command=\"playlist\" />"}));
  EXPECT_EQ(handler.Take().size(), 1u);  // the state only: no screen flags below the feature version
  // "play" now pauses.
  Run("play");
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"pause\" />"}));
}

// Screen flags are reported only once all of fullscreen, minimized and mute are known, and then
// only when one of them changes.
TEST_F(VideoFixture, ScreenFlagsAndABRepeatAreReportedWhenTheyChange) {
  PlayerRuns();
  video->OnPlayerAppeared();
  handler.Take();
  // Each reply's messages are filtered so that only those other than the state message are
  // returned.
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
  // With all three flags known, one remoconinfo carries them as "on" or "off".
  EXPECT_EQ(state(all),
            (std::vector<std::string>{"{\"cmd\":\"remoconinfo\",\"param\":{\"fullscreen\":\"on\",\"minimized\":\"off\","
                                      "\"mute\":\"off\"},\"targetapp\":\"direziraz\"}\n"}));
  // The same flags again produce nothing.
  EXPECT_TRUE(state(all).empty());
  // Two flags changing at once still give one remoconinfo with the whole set.
  EXPECT_EQ(state("<fullscreen>0</fullscreen><mute>1</mute>").size(), 1u);
  // AB repeat is reported lowercased, with the A and B points as given.
  EXPECT_EQ(state("<AB_repeat>ON</AB_repeat><A>1000</A><B>5000</B>"),
            (std::vector<std::string>{"{\"cmd\":\"abrepeat\",\"param\":{\"a\":\"1000\",\"abrepeat\":\"on\","
                                      "\"b\":\"5000\"},\"targetapp\":\"direziraz\"}\n"}));
  // "on" after "ON" is no change, so the comparison is made on the lowercased value.
  EXPECT_TRUE(state("<AB_repeat>on</AB_repeat><A>1000</A><B>5000</B>").empty());
  video->ResetReportedState();
  // After a reset both the screen flags and the AB repeat are reported again: two extra messages.
  EXPECT_EQ(state(all + "<AB_repeat>on</AB_repeat><A>1000</A><B>5000</B>").size(), 2u);
  video->OnPlayerDisappeared();
  handler.Take();
  EXPECT_EQ(state(all).size(), 1u);  // forgotten when the player went away
}

// Every reply needs the feature version and a running player, which the first lines set up; each
// case then yields one JSON line or none.
TEST_F(VideoFixture, RepliesConvertToTheirMessages) {
  PlayerRuns();
  video->OnPlayerAppeared();  // feature version
  handler.Take();
  // Worked cases: the id attribute of the root becomes setpos' pos, "-1" without it; caption delay
  // -5000000 becomes sync "0.5", dropping the sign and dividing by 10000000; ff from 10000 by 10 s
  // is 20000, capped at duration 15000; rew from 5000 by 10 s is -5000, floored to 0; a zero
  // duration gives nothing; caption_info prepends an "All" entry with lcid 0 and drops the lang
  // with an empty lcid.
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
      {"ff capped",
       Result("<result command=\"ff\" duration_m=\"15000\" time_m=\"10000\" seekvalue=\"10\" type=\"s\"/>"),
       R"({"cmd":"ff","param":{"duration_m":"15000","pos_m":"15000","seekvalue":"10","type":"s"},"targetapp":"direziraz"})"},
      {"rew floored",
       Result("<result command=\"rew\" duration_m=\"15000\" time_m=\"5000\" seekvalue=\"10\" type=\"s\"/>"),
       R"({"cmd":"rew","param":{"duration_m":"15000","pos_m":"0","seekvalue":"10","type":"s"},"targetapp":"direziraz"})"},
      {"ff invalid", Result("<result command=\"ff\" duration_m=\"0\" time_m=\"0\" seekvalue=\"10\" type=\"s\"/>"),
       nullptr},
      {"caption lang", Result("<result command=\"set_caption_lang\" lcid=\"1042\">ok</result>"),
       R"({"cmd":"setcaptionlang","param":{"lcid":"1042","resultmsg":"success"},"targetapp":"direziraz"})"},
      {"setting info",
       Result(
           "<result command=\"setting_info\"><play_rate><cur>1.0</cur></play_rate><sub_sync><cur>0</cur><min>-9</min>"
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
  // A converted reply must give exactly one message ending in a newline; a null json means the
  // handler gets nothing at all.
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
  // The raw bytes of the UTF-8 text go straight to OnCopyData under this tag, and must still give
  // the one stop message.
  video->OnCopyData(0x10000000, utf8.data(), utf8.size());
  EXPECT_EQ(handler.Take().size(), 1u);
}

TEST_F(VideoFixture, OnlyAFileMadeForOurRequestIsSentAndOnlyThatIsDeleted) {
  PlayerRuns();
  const std::string shot = "C:\\Users\\me\\AppData\\Local\\Temp\\cap1.png";
  const std::string elsewhere = "C:\\Users\\me\\Documents\\thesis.docx";
  // The clock starts at 1000 * 10000000; both files are written 5 units later, so they are newer
  // than a request made now.
  platform.now = 1000 * 10000000LL;
  // The third FileFacts value is true only for the file in the temporary folder, and the expected
  // delete or keep follows it.
  platform.files[shot] = FileFacts{true, platform.now + 5, true};
  platform.files[elsewhere] = FileFacts{true, platform.now + 5, false};
  // The binid is the SHA-256 hex of "file" followed by the path, so the same path always gets the
  // same binid.
  const std::string binid = VuzErurid::Sha256Hex("file" + shot);
  const auto capture = [&](const std::string& path) {
    Reply(Result("<result command=\"capture\">" + path + "</result>"));
    const auto calls = handler.Take();
    // Returns the first message for the reply, or an empty string when nothing was sent.
    return calls.empty() ? std::string() : calls[0];
  };
  // Replies come from any local process: without a request of ours nothing is sent, nor deleted.
  EXPECT_EQ(capture(shot), "");
  EXPECT_EQ(capture(elsewhere), "");
  // Run("capture") opens one request, so the next capture reply naming a fresh file is sent.
  Run("capture");
  const std::string sent = capture(shot);
  // The message starts with "file", the path, the binid, "delete" and the app name, then the JSON
  // whose param carries the same binid.
  EXPECT_EQ(
      sent.rfind(
          "file " + shot + " " + binid + " delete direziraz {\"cmd\":\"capture\",\"param\":{\"binid\":\"" + binid, 0),
      0u)
      << sent;
  EXPECT_EQ(capture(shot), "");  // that request is used up
  // Made for our request outside the temporary folder: sent, and kept.
  Run("capture");
  EXPECT_NE(capture(elsewhere).find(" keep direziraz "), std::string::npos);
  // A file older than the request is not the one the player made for it.
  Run("capture");
  // Setting the write time 60 * 10000000 before now makes the file older than the request just
  // opened.
  platform.files[shot].writeTime = platform.now - 60 * 10000000LL;
  EXPECT_EQ(capture(shot), "");
  // A path with no file behind it, and an empty path, send nothing either.
  EXPECT_TRUE(capture("C:\\missing.png").empty());
  EXPECT_TRUE(capture("").empty());
  // A request left unanswered lapses.
  platform.now += kFileRequestLifetime + 10000000LL;
  platform.files[shot].writeTime = platform.now;
  EXPECT_EQ(capture(shot), "");
  // Playlists: the quotes around the path go.
  Run("playlist");
  // The player puts quotes around the playlist path; the binid matches the unquoted path, so the
  // quotes are removed before hashing.
  Reply(Result("<result command=\"playlist\"><filepath>\"" + shot + "\"</filepath></result>"));
  const auto calls = handler.Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("file " + shot + " " + binid + " delete direziraz {\"cmd\":\"playlist\"", 0), 0u);
  // The same reply again sends nothing, because the playlist request was used by the first reply.
  Reply(Result("<result command=\"playlist\"><filepath>\"" + shot + "\"</filepath></result>"));
  EXPECT_TRUE(handler.Take().empty());
}

TEST_F(VideoFixture, ASessionOpenedBeforeThePollSawThePlayerStillHearsItsExit) {
  // Start here reports "started absent", which is drained before the player appears.
  video->Start();
  handler.Take();
  PlayerRuns();
  bool reported = false;
  // UpdatePresence returns 1 while the player runs and sets reported when this call is the one
  // that reports the start, raising "running" itself.
  EXPECT_EQ(video->UpdatePresence(reported), 1);  // what a new session is told
  EXPECT_TRUE(reported);
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"running"}));
  video->OnTimer(POLL_TIMER_VIDEO);
  video->Flush();
  // The poll already knows of the start through UpdatePresence and so does not report it again.
  EXPECT_TRUE(handler.Take().empty());  // the poll does not report the start again
  EXPECT_EQ(video->UpdatePresence(reported), 1);
  // A second call still returns 1 but leaves reported false, since the start was already reported.
  EXPECT_FALSE(reported);
  platform.windows.clear();
  video->OnTimer(POLL_TIMER_VIDEO);
  // The poll still reports the exit, although the start was reported through UpdatePresence.
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"closed"}));
  EXPECT_EQ(video->UpdatePresence(reported), 0);
  EXPECT_FALSE(reported);
}

// Audio replies follow the same pattern, tagged "dazorodi"; replies rooted at the other player's
// tag are ignored.
TEST_F(AudioFixture, RepliesConvertToTheirMessages) {
  PlayerRuns();
  // Worked cases: play without a state, or stop whose state is not stop, gives "err"; rew with an
  // empty time_m omits pos_m; ff without a seekvalue gives nothing; setpos "ok" takes pos from the
  // root's id and "fail" gives "-1"; eq_preset skips unnamed eq entries and non-eq elements;
  // setting_info keeps a nested playrate as an object, keeps an empty min as "", and drops an
  // empty volume and unknown elements.
  const struct {
    std::string reply;
    const char* json;  // null: nothing
  } cases[] = {
      {Result("<result command=\"play\"><state>pause</state></result>"),
       "{\"cmd\":\"play\",\"param\":{\"state\":\"pause\"},\"targetapp\":\"dazorodi\"}\n"},
      {Result("<result command=\"play\"/>"),
       "{\"cmd\":\"play\",\"param\":{\"state\":\"err\"},\"targetapp\":\"dazorodi\"}\n"},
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
  // Each json here already ends in a newline, so it is compared as it stands.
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

// State messages add networkdelay, which is "42" in every case; tabindex comes from playlist and
// playindex from songindex.
TEST_F(AudioFixture, StateCarriesSyncPositionAndNetworkDelay) {
  PlayerRuns();
  const struct {
    const char* inner;
    // Worked: time 125 without time_m gives syncpos 125000; with time_m 125480 that value is used
    // instead; an empty time gives no syncpos, even though a time_m of 9 is present.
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
    // State wraps the inner elements into a getstate reply.
    Reply(State(c.inner));
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{std::string("{\"cmd\":\"state\",\"param\":") + c.params +
                                                        ",\"targetapp\":\"dazorodi\"}\n"}))
        << c.inner;
  }
}

TEST_F(AudioFixture, LyricUpdatesAreForwardedUntilTheServerAnswersAndAgainAfterATrackChange) {
  PlayerRuns();
  const std::string waiting =
      Result("<result command=\"lyricsync_new\"><url>u1</url><serverflag></serverflag></result>");
  const std::string found =
      Result("<result command=\"lyricsync_new\"><url>u2</url><serverflag>new</serverflag></result>");
  const std::string waitingJson =
      "{\"cmd\":\"lyricsyncupdate\",\"param\":{\"serverflag\":\"\",\"url\":\"u1\"},\"targetapp\":\"dazorodi\"}\n";
  const std::string foundJson =
      "{\"cmd\":\"lyricsyncupdate\",\"param\":{\"serverflag\":\"new\",\"url\":\"u2\"},\"targetapp\":\"dazorodi\"}\n";
  EXPECT_TRUE(audio->LyricWanted());  // the first update after start is forwarded
  Reply(waiting);
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{waitingJson}));
  Reply(found);  // still waiting: forwarded, and the server's answer ends the wait
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{foundJson}));
  // The non-empty serverflag ends the wait, so LyricWanted turns false.
  EXPECT_FALSE(audio->LyricWanted());
  Reply(waiting);
  // Once the wait has ended, further lyric updates are not forwarded.
  EXPECT_TRUE(handler.Take().empty());
  Run("lyricsyncupdate");  // the phone asks again: the remembered message
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{foundJson}));

  const std::string track = "<title>A</title><playlist>0</playlist><songindex>1</songindex>";
  // A playlist and song index not seen before is a new track, which starts a new wait.
  Reply(State(track));
  EXPECT_TRUE(audio->LyricWanted());  // a new track
  handler.Take();
  Run("lyricsyncupdate");  // the lyric of the old track is forgotten
  EXPECT_TRUE(handler.Take().empty());
  Reply(found);
  // Drains the forwarded update; its non-empty serverflag ends the wait again.
  handler.Take();
  EXPECT_FALSE(audio->LyricWanted());
  Reply(State(track));  // the same track: no new wait
  EXPECT_FALSE(audio->LyricWanted());
  // Only the song index changes here, which already counts as a new track.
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

TEST_F(AudioFixture, EqualiserMuteAndABRepeatAreReportedFromTheFeatureVersionOn) {
  const std::string flags = "<eq>ON</eq><mute>off</mute><AB_repeat>on</AB_repeat><A>1000</A><B>5000</B>";
  const std::string remocon =
      "{\"cmd\":\"remoconinfo\",\"param\":{\"eq\":\"on\",\"mute\":\"off\"},\"targetapp\":\"dazorodi\"}\n";
  const std::string ab =
      "{\"cmd\":\"abrepeat\",\"param\":{\"a\":\"1000\",\"abrepeat\":\"on\",\"b\":\"5000\"},\"targetapp\":\"dazorodi\"}"
      "\n";
  for (const char* version : {"2, 1, 9, 9", "2.2.0.0", "2, 3, 0, 1"}) {
    platform.versions[kAudioExe] = version;
    platform.windows.clear();
    // Clearing the windows and ticking makes the player go away, so Appear reads the version set
    // just above.
    audio->OnTimer(POLL_TIMER_AUDIO);  // gone
    Appear();
    const bool features = std::string(version) != "2, 1, 9, 9";
    EXPECT_EQ(audio->NewFeatures(), features ? 1 : 0) << version;
    Reply(State(flags));
    auto calls = handler.Take();
    // With features a state gives remoconinfo, abrepeat and the state itself, in that order;
    // without them only the state.
    ASSERT_EQ(calls.size(), features ? 3u : 1u) << version;
    if (features) {
      EXPECT_EQ(calls[0], remocon);
      EXPECT_EQ(calls[1], ab);
    }
    Reply(State(flags));  // nothing changed
    // Unchanged flags leave only the state message.
    EXPECT_EQ(handler.Take().size(), 1u) << version;
    if (!features) continue;
    // "On" becomes "on"; eq keeps its last value, so remoconinfo carries both flags.
    Reply(State("<mute>On</mute>"));  // one flag changes
    calls = handler.Take();
    // Two messages: the changed remoconinfo and the state; AB repeat did not change.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0],
              "{\"cmd\":\"remoconinfo\",\"param\":{\"eq\":\"on\",\"mute\":\"on\"},\"targetapp\":\"dazorodi\"}\n");
    audio->ResetReportedState();  // a new phone hears everything again
    Reply(State(flags));
    // All three come again after the reset.
    EXPECT_EQ(handler.Take().size(), 3u);
  }
}

TEST_F(AudioFixture, PlaylistAndAlbumArtFilesMadeForOurRequestsAreSentAndKept) {
  PlayerRuns();
  platform.now = 1000 * 10000000LL;
  const std::string art = "C:\\Users\\u\\AppData\\Local\\Player\\art.jpg";
  // The third FileFacts value is false for this file, so it is sent with "keep".
  platform.files[art] = FileFacts{true, platform.now + 5, false};
  const std::string binid = VuzErurid::Sha256Hex("file" + art);
  // Replies come from any local process: a file named without a request of ours is not sent.
  Reply(Result("<result command=\"albumart\">" + art + "</result>"));
  // No request is open yet, so the album art reply is dropped.
  EXPECT_TRUE(handler.Take().empty());
  Run("albumart");
  Reply(Result("<result command=\"albumart\">" + art + "</result>"));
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
  for (const auto& c : changes) {
    // The extra argument is passed only when it is not empty, otherwise null.
    Run(c.command, c.arguments, 0, c.extra.empty() ? nullptr : &c.extra);
    Reply(Result(std::string("<result command=\"") + c.reply + "\">" + art + "</result>"));
    const auto calls = handler.Take();
    ASSERT_EQ(calls.size(), 1u) << c.command;
    EXPECT_NE(calls[0].find(" keep dazorodi {\"cmd\":\"playlist\""), std::string::npos) << c.command;
  }
  // The player's own news of a changed list: the list is asked for, and sent with the answer.
  platform.Clear();
  // list_changed sends nothing to the phone but makes the controller ask the player for the
  // playlist.
  Reply(Result("<result command=\"list_changed\">" + art + "</result>"));
  EXPECT_TRUE(handler.Take().empty());
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"playlist\" />"}));
  // The answer to that request is sent, since the controller's own playlist action counts as a
  // request.
  Reply(Result("<result command=\"playlist\">" + art + "</result>"));
  EXPECT_EQ(handler.Take().size(), 1u);
  // A file older than the request was not made for it.
  Run("albumart");
  // The art file is made older than the new request, so the reply naming it is not sent.
  platform.files[art].writeTime = platform.now - 60 * 10000000LL;
  Reply(Result("<result command=\"albumart\">" + art + "</result>"));
  // A path with no file and an empty reply also send nothing.
  Reply(Result("<result command=\"playlist\">C:\\nowhere.m3u</result>"));
  Reply(Result("<result command=\"albumart\"></result>"));
  EXPECT_TRUE(handler.Take().empty());
}

TEST_F(AudioFixture, PresenceIsReportedOnceAndTheStateRequestAsksEachSecond) {
  audio->Start();
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"started absent"}));
  // The audio poll timer is also armed at 1000.
  EXPECT_EQ(platform.timers.at(POLL_TIMER_AUDIO), 1000u);
  audio->OnTimer(POLL_TIMER_AUDIO);
  audio->Flush();
  EXPECT_TRUE(handler.Take().empty());
  EXPECT_TRUE(platform.sent.empty());
  PlayerRuns();
  // phoneConnected is set before the first tick here, so the first getstate already carries
  // mobile="on".
  audio->phoneConnected = true;
  audio->OnTimer(POLL_TIMER_AUDIO);
  audio->Flush();
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"running"}));
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"getstate\" mobile=\"on\"/>"}));
  audio->OnTimer(POLL_TIMER_VIDEO);  // another timer: nothing
  audio->OnTimer(POLL_TIMER_AUDIO);
  audio->Flush();
  // The next tick of its own timer sends no second "running".
  EXPECT_TRUE(handler.Take().empty());
  platform.windows.clear();
  audio->OnTimer(POLL_TIMER_AUDIO);
  // The exit is reported on the tick itself, without a Flush.
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"closed"}));
  audio->Stop();
  // Stop removes the audio poll timer.
  EXPECT_EQ(platform.timers.count(POLL_TIMER_AUDIO), 0u);
}
