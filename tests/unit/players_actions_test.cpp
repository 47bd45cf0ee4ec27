// What the phone's player commands become: the exact actions sent to the player's window, the rules that
// refuse a command without sending, the keys, and the window moved to the next display.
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

// NextMonitorPlacements moves a window to the next display in list order, wrapping from the last
// to the first. It keeps the window's size and its share of the free room: 480 of 960 spare pixels
// across the first display becomes 1920 + 480 = 2400 on the second. A full-screen window gets the
// whole target twice, first with fullscreen 0 and then with 1. A window larger than the target is
// fitted to it, and one display gives no placement. A window on no display, or with no displays at
// all, is put at 0,0 with its size, not full screen.
TEST(MonitorGeometry, TheWindowKeepsItsSizeAndRelativePlace) {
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
  for (const auto& c : cases) {
    EXPECT_EQ(NextMonitorPlacements(c.displays, c.x, c.y, c.w, c.h, c.fs), c.out) << c.name;
  }
}

TEST_F(VideoFixture, CommandsBecomeTheirExactActions) {
  PlayerRuns();
  // Arguments become XML attributes or filepath elements with &, quotes and angle brackets
  // escaped, so the injected quote and tag in setcaptionlang stay inside one attribute. playrate
  // passes its text as given, while setplayrate writes 1.5 as 1.500000. changeplayorder keeps the
  // leading digits of 3x, seta at 0 is sent as pos 1, and caption with two arguments sends no
  // caption attribute. A null action means nothing is sent although Run still returns 0, as for a
  // setb of -4000000000, setb without a position, and removeplayitem with no list.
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
      {"setcaptionlang", ArgumentList{"1\"/><x y=\""},
       "<action command=\"set_caption_lang\" lcid=\"1&quot;/&gt;&lt;x y=&quot;\"/>"},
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
    const FakePlatform::Sent* sent =
        ExpectOneAction(platform, c.action, kPlayerWindow, video->HiddenWindow(), c.command);
    if (sent == nullptr) continue;
    // The byte count is the document's wide-character length plus one for the terminator, two
    // bytes each, so a 100-character document gives 202.
    EXPECT_EQ(sent->bytes, (VuzErurid::ToWide(sent->document).size() + 1) * 2);
  }
  // setpos carries the position as the document's id too.
  Run("setpos", ArgumentList{"-5"});
  EXPECT_NE(platform.sent.at(0).document.find("<zunplayer id=\"-5\">"), std::string::npos);
  // capture sends the fixed id cap1 instead of a position.
  Run("capture");
  EXPECT_NE(platform.sent.at(0).document.find("<zunplayer id=\"cap1\">\n<action command=\"capture\" />"),
            std::string::npos);
}

TEST_F(VideoFixture, ArgumentRulesRefuseWithoutSending) {
  PlayerRuns();
  // Each case returns its result and sends nothing. A missing list, a wrong count, an empty or
  // unknown choice, or an empty or unknown command gives -1. For addtoplaylist, an absent list and
  // an empty list are both refused.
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
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.command, c.args), c.result) << c.command;
    EXPECT_TRUE(platform.sent.empty()) << c.command;
  }
}

TEST_F(VideoFixture, WithoutAPlayerNothingIsSentAndKeysAreRefused) {
  // With no player found, mute returns -1 while stop and aspectratio return 0, and nothing is sent
  // or posted.
  EXPECT_EQ(Run("mute"), -1);
  EXPECT_EQ(Run("stop"), 0);
  EXPECT_EQ(Run("aspectratio"), 0);
  EXPECT_TRUE(platform.sent.empty());
  EXPECT_TRUE(platform.posted.empty());
  // The key and query entry points refuse too.
  EXPECT_EQ(video->SendKey(9), -1);
  EXPECT_EQ(video->SendQuery(7, 0, 0), -1);
}

TEST_F(VideoFixture, KeysAndFrontFollowTheTables) {
  PlayerRuns();
  // events holds what the last Run did: front before reaching the player, send for an action
  // document, and down and up with virtual-key codes.
  Run("volume", ArgumentList{"up"});
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "send"}));
  Run("caption_sync_forward");  // Alt+Page Up
  // Modifiers go down first and come up last, around the main key: 18 then 33 for Alt+Page Up.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "down 18", "down 33", "up 33", "up 18"}));
  Run("open");  // Ctrl+I
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "down 17", "down 73", "up 73", "up 17"}));
  // speed_up is one key, 67, with no modifier.
  Run("speed_up");
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "down 67", "up 67"}));
  // With a phone connected, marked commands bring the player forward after their action.
  video->phoneConnected = true;
  // Once a phone is connected, no front comes before the send, and foreground follows only marked
  // commands such as captionsize, not settinginfo.
  Run("captionsize", ArgumentList{"+"});
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send", "foreground"}));
  Run("settinginfo");
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send"}));
  Run("play");  // then the Ctrl key once
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send", "foreground", "down 17", "up 17"}));
}

TEST_F(VideoFixture, AspectRatioCyclesThroughFiveCommands) {
  PlayerRuns();
  std::vector<std::uintptr_t> posted;
  for (int i = 0; i < 6; ++i) {
    // Each aspectratio posts WM_COMMAND (0x0111) with the next of five ids: 32851 to 32854, then
    // 32850, then back to 32851 on the sixth call.
    Run("aspectratio");
    ASSERT_EQ(platform.posted.size(), 1u);
    EXPECT_EQ(platform.posted[0].message, 0x0111u);
    posted.push_back(platform.posted[0].wParam);
  }
  EXPECT_EQ(posted, (std::vector<std::uintptr_t>{32851, 32852, 32853, 32854, 32850, 32851}));
}

TEST_F(VideoFixture, TheOlderEditionIsUsedUntilItsWindowIsGone) {
  // While the older edition's window class is present, its handle 0x99 receives the actions and
  // PlayerKind reports kVideoOld.
  platform.windows[kVideoOldClass] = 0x99;
  Run("stop");
  EXPECT_EQ(platform.sent.at(0).to, 0x99u);
  EXPECT_EQ(video->PlayerKind(), kVideoOld);
  PlayerRuns();  // the Plus edition starts too: the cached window stays in use
  // The window found first is kept even while the newer player runs; only once it disappears do
  // actions go to kPlayerWindow and PlayerKind turn to kVideoPlus.
  Run("stop");
  EXPECT_EQ(platform.sent.at(0).to, 0x99u);
  platform.windows.erase(kVideoOldClass);
  Run("stop");
  EXPECT_EQ(platform.sent.at(0).to, kPlayerWindow);
  EXPECT_EQ(video->PlayerKind(), kVideoPlus);
}

TEST_F(VideoFixture, ChangeMonitorMovesThePlayerToTheNextDisplay) {
  PlayerRuns();
  platform.displays = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
  platform.Clear();
  // The getwindowpos reply tagged changemonitor becomes setwindowpos actions: the full-screen
  // window at 480,270, 960 by 540, moves to 2400,270 on the second display, sent first with
  // fullscreen 0 and then with 1.
  Reply(
      Result("<result command=\"getwindowpos\" related=\"changemonitor\"><x>480</x><y>270</y><width>960</width>"
             "<height>540</height><fullscreen>1</fullscreen></result>"));
  EXPECT_EQ(
      platform.Actions(),
      (std::vector<std::string>{
          "<action command=\"setwindowpos\" x=\"2400\" y=\"270\" width=\"960\" height=\"540\" fullscreen=\"0\"/>",
          "<action command=\"setwindowpos\" x=\"2400\" y=\"270\" width=\"960\" height=\"540\" fullscreen=\"1\"/>"}));
  // The reply is handled here and nothing reaches the handler.
  EXPECT_TRUE(handler.Take().empty());
  platform.displays.resize(1);
  platform.Clear();
  // With one display there is nowhere to move, so no action is sent.
  Reply(Result("<result command=\"getwindowpos\" related=\"changemonitor\"><x>10</x><y>10</y></result>"));
  EXPECT_TRUE(platform.Actions().empty());
}

TEST_F(VideoFixture, FullscreenAsksForNoticeOnlyWhenNotFullScreen) {
  PlayerRuns();
  platform.displays = {{0, 0, 1920, 1080}};
  // A window from 10,10 to 600,400 is smaller than the 1920 by 1080 display, so the handler hears
  // before fullscreen before the action goes out; a window filling the display gives no such
  // notice.
  platform.windowRect = {10, 10, 600, 400};
  Run("fullscreen");
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"before fullscreen"}));
  EXPECT_EQ(platform.Actions(), (std::vector<std::string>{"<action command=\"fullscreen\" />"}));
  platform.windowRect = {0, 0, 1920, 1080};
  Run("fullscreen");
  EXPECT_TRUE(handler.Take().empty());
}

TEST_F(AudioFixture, CommandsBecomeTheirExactActions) {
  PlayerRuns();
  const std::string tabs = "0,2";
  // Audio differs from video: rates stay as given in a value attribute, seta 0 is sent as 0,
  // cancel ignores an extra argument, and the index passed to Run becomes playlist or tab_index.
  // removeplayitem sends that index as both list_index and list_to_index. addtoplaylist needs the
  // extra tab list and sends nothing without it. A null action means nothing is sent although Run
  // returns 0, as for volume mute, an empty rate, and seta without a position.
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
      {"seteqpreset", ArgumentList{"-1", "off"}, 0, nullptr,
       "<action command=\"set_eq_preset\" index=\"-1\" name=\"off\"/>"},
      {"seteqpreset", ArgumentList{"3", "Rock & Roll"}, 0, nullptr,
       "<action command=\"set_eq_preset\" index=\"3\" name=\"Rock &amp; Roll\"/>"},
      {"playrate", ArgumentList{"1.5"}, 0, nullptr, "<action command=\"set_play_rate\" value=\"1.5\"/>"},
      {"setplayrate", ArgumentList{"1.5"}, 0, nullptr, "<action command=\"set_play_rate\" value=\"1.5\"/>"},
      {"setplayrate", ArgumentList{""}, 0, nullptr, nullptr},
      {"abrepeat", ArgumentList{"seta", "0"}, 0, nullptr, "<action command=\"AB_repeat\" type=\"A\" pos=\"0\"/>"},
      {"abrepeat", ArgumentList{"setb", "12000"}, 0, nullptr,
       "<action command=\"AB_repeat\" type=\"B\" pos=\"12000\"/>"},
      {"abrepeat", ArgumentList{"seta"}, 0, nullptr, nullptr},
      {"abrepeat", ArgumentList{"cancel", "5"}, 0, nullptr, "<action command=\"cancel_AB_repeat\" />"},
      {"setpos", ArgumentList{"61000"}, 0, nullptr, "<action command=\"setpos\" pos=\"61000\"/>"},
      {"playplayitem", ArgumentList{"4"}, 2, nullptr,
       "<action command=\"playasonginlist\" playlist=\"2\" songindex=\"4\"/>"},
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
    const FakePlatform::Sent* sent =
        ExpectOneAction(platform, c.action, kAudioWindow, audio->HiddenWindow(), c.command);
    if (sent == nullptr) continue;
    // rfind from position 0 can only match at the start, so this checks that the document opens
    // with the XML declaration and the root element's id attribute.
    EXPECT_EQ(sent->document.rfind("<?xml version=\"1.0\" encoding=\"UNICODE\"?>\n<zunaudio id=\"", 0), 0u);
    // The last 12 bytes must be the fixed closing line.
    EXPECT_EQ(sent->document.substr(sent->document.size() - 12), "</dazorodi>\n");
  }
  // As with video, a setpos position also becomes the document's id.
  Run("setpos", ArgumentList{"-5"});
  EXPECT_NE(platform.sent.at(0).document.find("<zunaudio id=\"-5\">"), std::string::npos);
  EXPECT_EQ(platform.hiddenClasses.back(), "DuvOdedov2_DazOrodiController");
}

TEST_F(AudioFixture, ArgumentRulesRefuseWithoutSending) {
  PlayerRuns();
  // Missing or surplus arguments and unknown commands give -1, and these cases neither send nor
  // start a program. aspectratio and capture, which the video player accepts, are refused here
  // like unknown commands, while playwithplaylist returns 0 with no list or an empty one.
  const struct {
    const char* command;
    std::optional<ArgumentList> args;
    int result;
  } cases[] = {
      {"volume", {}, -1},
      {"volume", ArgumentList{"up", "up"}, -1},
      {"removeplayitem", {}, -1},
      {"changeplayorder", ArgumentList{"1"}, -1},
      {"renametab", {}, -1},
      {"opentab", {}, -1},
      {"seteqpreset", ArgumentList{"3"}, -1},
      {"playrate", {}, -1},
      {"setplayrate", {}, -1},
      {"abrepeat", {}, -1},
      {"abrepeat", ArgumentList{""}, -1},
      {"abrepeat", ArgumentList{"x"}, -1},
      {"setpos", {}, -1},
      {"playplayitem", {}, -1},
      {"playwithplaylist", {}, 0},
      {"playwithplaylist", ArgumentList{}, 0},
      {"", {}, -1},
      {"nosuchcommand", {}, -1},
      {"aspectratio", {}, -1},
      {"capture", {}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.command, c.args), c.result) << c.command;
    EXPECT_TRUE(platform.sent.empty()) << c.command;
    // processes shows that none of these commands started a program either.
    EXPECT_TRUE(platform.processes.empty()) << c.command;
  }
}

TEST_F(AudioFixture, KeysGoOnlyToThePlayerInFront) {
  EXPECT_EQ(Run("mute"), -1);  // no player: keys are refused, actions not sent
  EXPECT_EQ(Run("stop"), 0);
  EXPECT_TRUE(platform.sent.empty());
  PlayerRuns();
  Run("open");  // Ctrl+I after the player was brought forward twice
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "front", "down 17", "down 73", "up 73", "up 17"}));
  // enter is the single key 13, again after two fronts.
  Run("enter");
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "front", "down 13", "up 13"}));
  Run("mute");
  // For the audio player, mute is an action once the player runs: one front, then the send.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "send"}));
  Run("stop");  // straight to the player
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send"}));
  // Another program stays in front (the user is typing there): no key reaches it.
  platform.playerInFront = false;
  Run("up");
  // Two front attempts show and no key is sent, so nothing is typed into the other program.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "front"}));
  Run("play");  // an action, not a key: still sent
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "send"}));
  // With a phone connected, marked commands bring the player forward after their action.
  audio->phoneConnected = true;
  Run("seteqpreset", ArgumentList{"1", "Pop"});
  // seteqpreset is marked and gets foreground after its send; eqpresetlist is not.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send", "foreground"}));
  Run("eqpresetlist");
  EXPECT_EQ(platform.events, (std::vector<std::string>{"send"}));
  // In this state, SendKey and SendQuery return -1.
  EXPECT_EQ(audio->SendKey(6), -1);
  EXPECT_EQ(audio->SendQuery(4, 0, 0), -1);
}

TEST_F(AudioFixture, VideoKeysToo) {
  // The video player's keys follow the same rule.
  VuzErurid::WriteRegistryText(VuzErurid::RegistryRoot::LocalMachine, "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\",
                               "ProgramPath", "C:\\v.exe");
  CZunP2Controller video(&handler, platform, &phone);
  platform.windows[kVideoPlusClass] = 0x1111;
  platform.playerInFront = false;
  platform.Clear();
  video.Execute("speed_up", nullptr, 0, nullptr);
  video.phoneConnected = true;
  video.Execute("play", nullptr, 0, nullptr);
  video.Flush();
  // speed_up leaves a lone front with its key held back, and play with the phone connected is sent
  // and then followed by foreground; Flush runs before the events are read.
  EXPECT_EQ(platform.events, (std::vector<std::string>{"front", "send", "foreground"}));
  // The registry value is removed again so later tests start without it.
  VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\",
                                 "ProgramPath");
}
