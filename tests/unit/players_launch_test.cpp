// Installing and launching the players: what counts as installed, the launch arguments, starting a player
// (with a playlist, on a tab), waiting for its window, and the playlist files made for it.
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

// Both keys are removed first because the registry is shared by every test; an empty ProgramPath
// does not count as installed, though GetPlayerPaths still succeeds because the key exists, while
// kind 3 has neither.
TEST(PlayerInstall, InstalledMeansANonEmptyProgramPath) {
  Uninstall(kPlusKey);
  Uninstall(kOldKey);
  EXPECT_FALSE(IsPlayerInstalled(kVideoPlus));
  Install(kPlusKey, "");
  EXPECT_FALSE(IsPlayerInstalled(kVideoPlus));
  PlayerPaths paths;
  EXPECT_TRUE(GetPlayerPaths(kVideoPlus, paths));  // the key is there
  Install(kPlusKey, "C:\\Program Files\\Player\\p.exe");
  EXPECT_TRUE(IsPlayerInstalled(kVideoPlus));
  EXPECT_FALSE(IsPlayerInstalled(3));
  EXPECT_FALSE(GetPlayerPaths(3, paths));
  // The version comes from the Plus edition when it is installed, else from the older one.
  const auto versions = [](const std::string& path) {
    return path.find("old") != std::string::npos ? std::string("2, 3, 3, 100") : std::string("2, 3, 5, 5258");
  };
  // With the Plus edition installed and 3 passed, "2, 3, 5, 5258" is expected as "2. 3. 5", while
  // at the next check the older edition with 0 keeps all four parts, "2. 3. 3. 100"; with neither
  // key the result is empty.
  EXPECT_EQ(GetLaunchedVersion(Player::Video, 3, versions), "2. 3. 5");
  Uninstall(kPlusKey);
  Install(kOldKey, "C:\\old\\p.exe");
  EXPECT_EQ(GetLaunchedVersion(Player::Video, 0, versions), "2. 3. 3. 100");
  Uninstall(kOldKey);
  EXPECT_EQ(GetLaunchedVersion(Player::Video, 3, versions), "");
  EXPECT_EQ(GetRequiredVersion(Player::Video), "2.3.3");
  EXPECT_EQ(GetRequiredVersion(Player::Audio), "2.1.2");
}

// The phone value picks the switch's suffix: 0 gives plain /duvodedov2, 1 gives _android and 2
// gives _ios; /fullscreen comes first, and the line keeps a trailing space unless the extra
// argument ends it.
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
  // The expected text doubles as the failure label, so a failing case names itself.
  for (const auto& c : cases) {
    EXPECT_EQ(LaunchArguments(c.kind, c.fullscreen, c.phone, c.extra, c.openTab, c.tab), c.out) << c.out;
  }
}

// Each title is the file name without its folder, an ampersand in a path becomes &amp; in the
// href, and every line ends in CRLF.
TEST(PlayerInstall, AsxPlaylistListsEveryFileInOrderEscaped) {
  EXPECT_EQ(AsxPlaylistText({"C:\\v\\a.mp4", "D:\\x&y\\b.mkv"}),
            "<asx version=\"3.1\" select=\"0\">\r\n"
            "<entry>\r\n<title>a.mp4</title>\r\n<ref href=\"C:\\v\\a.mp4\"/>\r\n</entry>\r\n"
            "<entry>\r\n<title>b.mkv</title>\r\n<ref href=\"D:\\x&amp;y\\b.mkv\"/>\r\n</entry>\r\n"
            "</asx>\r\n");
}

// Both editions are installed and phone 2 asks for the _ios switch, yet only the Plus edition is
// started, with the reserved temporary name quoted last on the command line.
TEST_F(VideoFixture, PlayWithPlaylistWritesTheAsxAndStartsThePlusEdition) {
  Install(kOldKey, "C:\\old\\p.exe");
  phone = 2;
  Run("playwithplaylist", ArgumentList{"C:\\a.mp4", "C:\\b.mp4"});
  ASSERT_EQ(platform.processes.size(), 1u);
  EXPECT_EQ(platform.processes[0], "\"" + kPlayerExe + "\" /duvodedov2_ios \"C:\\Temp\\NV1.tmp\"");
  const std::string file = platform.written.at("C:\\Temp\\NV1.tmp");
  // The playlist file is the two byte-order bytes FF FE followed by the UTF-16LE form of exactly
  // the ASX text for the same paths.
  EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(VuzErurid::Utf16LeToUtf8(file.data() + 2, file.size() - 2), AsxPlaylistText({"C:\\a.mp4", "C:\\b.mp4"}));
  // Prefix check: rfind at position 0 returns 0 only when the command line starts with the older
  // edition's quoted path and switch.
  Uninstall(kPlusKey);
  Run("playwithplaylist", ArgumentList{"C:\\a.mp4"});
  EXPECT_EQ(platform.processes.at(0).rfind("\"C:\\old\\p.exe\" /duvodedov2_ios ", 0), 0u);
  Uninstall(kOldKey);
  // The map is cleared so that an empty result also shows that no temporary name was reserved once
  // neither edition is installed.
  platform.written.clear();
  Run("playwithplaylist", ArgumentList{"C:\\a.mp4"});
  EXPECT_TRUE(platform.processes.empty());
  EXPECT_TRUE(platform.written.empty());
  // With no argument list nothing is started.
  Run("playwithplaylist");
  EXPECT_TRUE(platform.processes.empty());
}

// With no player window, "run" starts the Plus edition full screen and tells the handler "before
// fullscreen"; once the window exists it posts one message, 0x0010, to that window and starts
// nothing.
TEST_F(VideoFixture, RunStartsThePlayerFullScreenOrClosesIt) {
  Run("run");
  EXPECT_EQ(platform.processes, (std::vector<std::string>{"\"" + kPlayerExe + "\" /fullscreen /duvodedov2 "}));
  EXPECT_EQ(handler.Take(), (std::vector<std::string>{"before fullscreen"}));
  PlayerRuns();
  Run("run");
  EXPECT_TRUE(platform.processes.empty());
  ASSERT_EQ(platform.posted.size(), 1u);
  EXPECT_EQ(platform.posted[0].message, 0x0010u);
  EXPECT_EQ(platform.posted[0].to, kPlayerWindow);
}

// The started window shows on the third FindWindowByClass after StartProcess, because each look
// counts pendingWindow down from 3.
TEST_F(AudioFixture, OpenTabStartsThePlayerWithAQuotedTabAndRefusesWhatCannotBeCarried) {
  phone = 1;
  platform.startedClass = kAudioClass;
  platform.windowAfterLooks = 3;
  EXPECT_EQ(Run("opentab", ArgumentList{"Mix"}), 0);
  EXPECT_EQ(platform.programs, (std::vector<std::string>{kAudioExe}));
  EXPECT_EQ(platform.processes,
            (std::vector<std::string>{"\"" + kAudioExe + "\" /duvodedov2_android /opentab \"Mix\" "}));
  // Two looks miss, each followed by one poll sleep, and the third finds the window, so exactly
  // two poll periods are slept.
  EXPECT_EQ(platform.slept, 2 * kLaunchPollMs);  // waited for the window, not longer
  EXPECT_EQ(platform.shown, (std::vector<std::string>{kAudioClass}));
  // A trailing backslash is doubled so the closing quote stays a quote, and a multibyte name
  // passes unchanged; a quote, tab or line break makes the command return -1 and start nothing.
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
  EXPECT_EQ(Run("opentab", ArgumentList{"Mix"}), -1);
  platform.startWorks = true;
  UninstallAudio();
  EXPECT_EQ(Run("opentab", ArgumentList{"Mix"}), -1);
  EXPECT_TRUE(platform.processes.empty());
}

TEST_F(AudioFixture, LaunchWaitsAtMostThreeSecondsForTheWindow) {
  platform.startedClass = kAudioClass;
  // With zero looks pendingWindow never counts down, so the wait runs to its cap, kLaunchWaitMs,
  // in poll steps.
  platform.windowAfterLooks = 0;  // never appears
  Run("run");
  EXPECT_EQ(platform.processes, (std::vector<std::string>{"\"" + kAudioExe + "\" /duvodedov2 "}));
  EXPECT_EQ(platform.slept, kLaunchWaitMs);
  PlayerRuns();
  Run("run");  // now it closes the player
  EXPECT_TRUE(platform.processes.empty());
  ASSERT_EQ(platform.posted.size(), 1u);
  EXPECT_EQ(platform.posted[0].message, WM_CLOSE_MESSAGE);
  EXPECT_EQ(platform.posted[0].to, kAudioWindow);
  // Launch calls StartProcess even with the window present: it returns 1 without sleeping, and 0
  // once the start fails.
  EXPECT_EQ(audio->Launch(), 1);  // with its window there at once: no wait
  platform.startWorks = false;
  EXPECT_EQ(audio->Launch(), 0);
}

// The .pls name is the reserved .tmp name plus ".pls"; entries are numbered from 1, Length is
// always -1, and an ampersand stays as it is, unlike in ASX.
TEST_F(AudioFixture, PlayWithPlaylistWritesTheExactPls) {
  phone = 2;
  const ArgumentList paths{"C:\\Music\\Tom & Jerry.mp3", "D:\\\xEC\x9D\x8C\xEC\x95\x85\\b.flac", "E:\\c.ogg"};
  Run("playwithplaylist", paths);
  const std::string pls = "C:\\Temp\\NV1.tmp.pls";
  ASSERT_EQ(platform.processes, (std::vector<std::string>{"\"" + kAudioExe + "\" /duvodedov2_ios \"" + pls + "\""}));
  const std::string text =
      "[playlist]\r\nNumberOfEntries=3\r\nVersion=2\r\n"
      "File1=C:\\Music\\Tom & Jerry.mp3\r\nTitle1=Tom & Jerry.mp3\r\nLength1=-1\r\n"
      "File2=D:\\\xEC\x9D\x8C\xEC\x95\x85\\b.flac\r\nTitle2=b.flac\r\nLength2=-1\r\n"
      "File3=E:\\c.ogg\r\nTitle3=c.ogg\r\nLength3=-1\r\n";
  // As with the ASX file, the bytes are FF FE followed by UTF-16LE, and a playlist play leaves
  // LyricWanted true.
  EXPECT_EQ(platform.written.at(pls), std::string("\xFF\xFE", 2) + VuzErurid::ToUtf16Le(text));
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
  for (const auto& f : failures) {
    platform.written.clear();
    platform.tempWorks = f.temp;
    platform.writeWorks = f.write;
    Run("playwithplaylist", f.paths);
    EXPECT_TRUE(platform.processes.empty()) << f.name;
    EXPECT_TRUE(platform.written.empty()) << f.name;
  }
  // Both flags are restored so that the last run fails only because the player is not installed.
  platform.tempWorks = platform.writeWorks = true;
  UninstallAudio();
  Run("playwithplaylist", paths);
  EXPECT_TRUE(platform.processes.empty());
  EXPECT_TRUE(platform.written.empty());
}

// A playlist stays while its player takes it up (a minute after the launch), then goes with the .tmp file
// that reserved its name; one that no player took goes at once.
TEST_F(AudioFixture, PlaylistFilesGoOnceThePlayerHadThem) {
  // Trace: the files are written at 100 s; at 159 s the poll keeps them, and at 160 s, 60 s after
  // the launch, it removes the .tmp first and then the .pls.
  constexpr std::int64_t kSecond = 10000000;  // the platform's time unit is 100 ns
  const std::string pls = "C:\\Temp\\NV1.tmp.pls";
  const std::string tmp = "C:\\Temp\\NV1.tmp";
  platform.now = 100 * kSecond;
  Run("playwithplaylist", ArgumentList{"C:\\a.mp3"});
  ASSERT_EQ(platform.processes.size(), 1u);
  EXPECT_EQ(platform.written.count(pls) + platform.written.count(tmp), 2u);
  platform.now += 59 * kSecond;
  audio->OnTimer(POLL_TIMER_AUDIO);
  EXPECT_TRUE(platform.removed.empty());
  platform.now += kSecond;
  audio->OnTimer(POLL_TIMER_AUDIO);
  EXPECT_EQ(platform.removed, (std::vector<std::string>{tmp, pls}));
  EXPECT_TRUE(platform.written.empty());
  // The player could not be started: nothing waits for it.
  platform.removed.clear();
  platform.startWorks = false;
  Run("playwithplaylist", ArgumentList{"C:\\a.mp3"});
  EXPECT_EQ(platform.removed, (std::vector<std::string>{tmp, pls}));
  EXPECT_TRUE(platform.written.empty());
}

// Files are dated 61 s (old) or 30 s (recent) before 1000 s. Only old NV*.tmp files in C:\Temp go:
// those holding ASX or PLS text, and an empty one with a .pls beside it. Other content, a lone
// empty .tmp, recent files, other extensions and other prefixes stay.
TEST(PlaylistFiles, WhatAnEarlierRunLeftGoesAtTheNextStartAndNothingElse) {
  constexpr std::int64_t kSecond = 10000000;
  FakePlatform platform;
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
      {"C:\\Temp\\NV2D.tmp", "", true, false},                                    // nobody's .pls
      {"C:\\Temp\\NV2E.tmp", asx, false, false},  // a playlist of the last minute: a player may read it
      {"C:\\Temp\\NV2F.txt", asx, true, false},
      {"C:\\Temp\\AB2G.tmp", asx, true, false},
      {"C:\\Temp\\NV2H.tmp", utf16("[playlist]\r\nother=1"), true, false},
  };
  platform.now = 1000 * kSecond;
  for (const auto& f : files) {
    platform.written[f.path] = f.bytes;
    platform.writtenAt[f.path] = f.old ? platform.now - 61 * kSecond : platform.now - 30 * kSecond;
  }
  RecordingHandler handler;
  CZunA2Controller audio(&handler, platform, nullptr);
  // The controller is made with a nullptr phone, and Start alone runs the clearing pass.
  audio.Start();  // the poll's start clears what is left
  for (const auto& f : files) EXPECT_EQ(platform.written.count(f.path), f.goes ? 0u : 1u) << f.path;
}

// LaunchPlayer tells a player that is not there from one that is installed but cannot be started; the
// video player's "run" tries the older edition only when the Plus edition is not installed at all.
TEST(PlayerLaunch, AStaleProgramPathEndsTheVideoRunThere) {
  const std::string plus = "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\";
  const std::string old = "SOFTWARE\\NORVALE\\DIREZIRAZ\\";
  using VuzErurid::RegistryRoot;
  VuzErurid::WriteRegistryText(RegistryRoot::LocalMachine, plus, "ProgramPath", "C:\\gone\\plus.exe");
  VuzErurid::WriteRegistryText(RegistryRoot::LocalMachine, old, "ProgramPath", "C:\\Old Player\\old.exe");
  FakePlatform platform;
  RecordingHandler handler;
  {
    CZunP2Controller video(&handler, platform, nullptr);
    platform.brokenPrograms.insert("C:\\gone\\plus.exe");
    // A stale Plus path gives kLaunchFailed with no window wait and no show; the older edition
    // starts, audio is not installed, and a tab name containing a quote also yields
    // kLaunchNotInstalled.
    EXPECT_EQ(LaunchPlayer(platform, kVideoPlus, true, nullptr, false, {}, 0), kLaunchFailed);
    EXPECT_EQ(platform.slept, 0u);  // nothing started: no wait for a window
    EXPECT_TRUE(platform.shown.empty());
    EXPECT_EQ(LaunchPlayer(platform, kVideoOld, true, nullptr, false, {}, 0), kLaunchStarted);
    EXPECT_EQ(LaunchPlayer(platform, kAudio, true, nullptr, false, {}, 0), kLaunchNotInstalled);
    EXPECT_EQ(LaunchPlayer(platform, kVideoOld, false, nullptr, true, "a\"b", 0), kLaunchNotInstalled);
    platform.programs.clear();
    platform.processes.clear();
    // Launch tries only the stale Plus path and returns 0; it does not fall back to the older
    // edition while Plus's ProgramPath exists.
    EXPECT_EQ(video.Launch(), 0);
    EXPECT_EQ(platform.programs, (std::vector<std::string>{"C:\\gone\\plus.exe"}));
    // Without the Plus edition the older one is started.
    VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, plus, "ProgramPath");
    EXPECT_EQ(video.Launch(), 1);
    EXPECT_EQ(platform.processes.back(), "\"C:\\Old Player\\old.exe\" /fullscreen /duvodedov2 ");
    platform.brokenPrograms.insert("C:\\Old Player\\old.exe");
    EXPECT_EQ(video.Launch(), 0);
  }
  // The scoped controller is gone by now, and both values are deleted because the registry
  // outlives this test.
  VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, plus, "ProgramPath");
  VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, old, "ProgramPath");
}

// QuotedArgument wraps its input in quotes and doubles only the trailing backslashes (one becomes
// two, two become four); an inner backslash stays single and an empty input becomes "".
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
  // IsValidTabName refuses a quote and the control bytes 0x01, 0x7F and CR, and accepts spaces,
  // apostrophes, ampersands, multibyte bytes and an empty name.
  for (const char* bad : {"a\"", "\x01", "x\x7F", "\r"}) EXPECT_FALSE(IsValidTabName(bad)) << bad;
  for (const char* good : {"Mix", "My 'Tab' & more", "\xED\x95\x9C", ""}) EXPECT_TRUE(IsValidTabName(good)) << good;
}
