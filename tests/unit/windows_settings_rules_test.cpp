// The settings page's rules: what the port edit may hold, the fixed code, the order of the checks made
// when the page is left, and the record the page's values make.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "windows/settings_rules.h"
#include "ui/language_ids.h"

using namespace VuzErurid::App;
using VuzErurid::Controller::SettingsRecord;

// The table fixes the accepted range at 1024 to 49151 inclusive: both ends pass, while 1023 and
// 49152 are refused. Surrounding blanks are trimmed, so " 12000 " gives 12000. "01024" is accepted
// but "000001024" is not. Signs, inner blanks, letters, empty text and values beyond the range are
// all refused.
TEST(SettingsRules, PortTextIsDigitsWithinTheUserRange) {
  struct Case {
    const char* text;
    int port;  // 0: refused
  } const cases[] = {
      {"9999", 9999}, {"1024", 1024}, {"49151", 49151}, {" 12000 ", 12000}, {"01024", 1024},
      {"1023", 0},    {"49152", 0},   {"80", 0},        {"50000", 0},       {"0", 0},
      {"", 0},        {"   ", 0},     {"12a", 0},       {"a12000", 0},      {"-2000", 0},
      {"+2000", 0},   {"12 000", 0},  {"99999999", 0},  {"000001024", 0},   {"65536", 0},
  };
  // Each case prints its text in quotes, so a failing blank or empty input can still be seen in
  // the output.
  for (const Case& c : cases) {
    const auto port = ParseUdpPort(c.text);
    if (c.port == 0) {
      EXPECT_FALSE(port.has_value()) << '"' << c.text << '"';
    } else {
      // ASSERT ends the whole test, not just this case, so *port is never read when a parse that
      // should succeed fails.
      ASSERT_TRUE(port.has_value()) << '"' << c.text << '"';
      EXPECT_EQ(*port, c.port) << '"' << c.text << '"';
    }
  }
}

// The rule counts characters, not bytes. Six bytes that form two multi-byte characters are
// refused. One multi-byte character followed by three digits passes.
TEST(SettingsRules, FixedCodeHasExactlyFourCharacters) {
  EXPECT_TRUE(IsCompleteFixedCode("1234"));
  EXPECT_TRUE(IsCompleteFixedCode("0000"));
  EXPECT_TRUE(
      IsCompleteFixedCode("\xEA\xB0\x80"
                          "123"));  // four characters, six bytes
  EXPECT_FALSE(IsCompleteFixedCode(""));
  EXPECT_FALSE(IsCompleteFixedCode("123"));
  EXPECT_FALSE(IsCompleteFixedCode("12345"));
  EXPECT_FALSE(IsCompleteFixedCode("\xEA\xB0\x80\xEA\xB0\x80"));  // six bytes, two characters
  // Six bytes in three characters give 3, which shows CharacterCount reads the bytes as UTF-8
  // rather than measuring the string's length.
  EXPECT_EQ(CharacterCount("\xEA\xB0\x80"
                           "a\xC3\xA9"),
            3u);
}

namespace {

// A page as the user left it, the folders that exist, the ports that are free.
struct Fixture {
  // Default-constructed. Every test sets portText itself before calling Check.
  SettingsPageValues values;
  // To the probe, only these two exact paths exist. Any other path, empty text included, counts as
  // a missing folder.
  std::set<std::string> folders{"C:\\Videos", "C:\\Music"};
  // 30000 is the only port the probe reports as taken.
  std::set<int> busy{30000};
  // Counts isPortFree calls, so a test can tell whether the port was probed at all.
  int probedPorts = 0;

  // current is the port already in use. Its default, 9999, equals the portText the table test
  // sets, so an unchanged port needs no probe there.
  SettingsProblem Check(std::uint16_t current = 9999) {
    SettingsProbes probes;
    // The probes capture this, so they read folders and busy as they stand when Check runs, and
    // the Fixture must outlive the call.
    probes.isDirectory = [this](const std::string& path) { return folders.count(path) != 0; };
    probes.isPortFree = [this](std::uint16_t port) {
      ++probedPorts;
      return busy.count(port) == 0;
    };
    return CheckSettingsPage(values, current, probes);
  }
};

}  // namespace

// Each case starts from the page defaults with portText "9999" and applies one change. The
// expected enum and the message id that SettingsProblemMessage maps it to are both checked, with 0
// as the message for None.
TEST(SettingsRules, LeavingThePageChecksEachValueInTurn) {
  struct Case {
    const char* what;
    void (*change)(SettingsPageValues&);
    SettingsProblem expected;
    int message;
  } const cases[] = {
      {"defaults", [](SettingsPageValues&) {}, SettingsProblem::None, 0},
      {"fixed code of three",
       [](SettingsPageValues& v) {
         // With the fixed code switched on, three characters fail the rule of exactly four.
         v.useFixedAuthCode = true;
         v.fixedAuthCode = "123";
       },
       SettingsProblem::CodeIncomplete, IDS_SETTING_BAD_CODE},
      {"fixed code empty",
       [](SettingsPageValues& v) {
         v.useFixedAuthCode = true;
         // An empty code counts as incomplete, not as having no code at all.
         v.fixedAuthCode.clear();
       },
       SettingsProblem::CodeIncomplete, IDS_SETTING_BAD_CODE},
      {"fixed code of four",
       [](SettingsPageValues& v) {
         v.useFixedAuthCode = true;
         v.fixedAuthCode = "1234";
       },
       SettingsProblem::None, 0},
      {"short code while off", [](SettingsPageValues& v) { v.fixedAuthCode = "12"; }, SettingsProblem::None, 0},
      {"video folder empty", [](SettingsPageValues& v) { v.videoUseLastFolder = false; }, SettingsProblem::VideoFolder,
       IDS_SETTING_BAD_FOLDER},
      {"video folder missing",
       [](SettingsPageValues& v) {
         // The "video folder empty" case shows that the default path is refused once last-folder
         // is off. A path that does not exist is refused with the same result.
         v.videoUseLastFolder = false;
         v.videoFolder = "C:\\Nope";
       },
       SettingsProblem::VideoFolder, IDS_SETTING_BAD_FOLDER},
      {"video folder exists",
       [](SettingsPageValues& v) {
         // Only with last-folder off is the path checked. An existing folder then passes.
         v.videoUseLastFolder = false;
         v.videoFolder = "C:\\Videos";
       },
       SettingsProblem::None, 0},
      {"missing path with last folder", [](SettingsPageValues& v) { v.videoFolder = "C:\\Nope"; },
       SettingsProblem::None, 0},
      {"audio folder missing",
       [](SettingsPageValues& v) {
         // Audio has its own problem value but shares the folder message with video.
         v.audioUseLastFolder = false;
         v.audioFolder = "C:\\Nope";
       },
       SettingsProblem::AudioFolder, IDS_SETTING_BAD_FOLDER},
      {"port 80", [](SettingsPageValues& v) { v.portText = "80"; }, SettingsProblem::PortInvalid, IDS_SETTING_BAD_PORT},
      {"port 50000", [](SettingsPageValues& v) { v.portText = "50000"; }, SettingsProblem::PortInvalid,
       IDS_SETTING_BAD_PORT},
      {"port empty", [](SettingsPageValues& v) { v.portText.clear(); }, SettingsProblem::PortInvalid,
       IDS_SETTING_BAD_PORT},
      {"port busy", [](SettingsPageValues& v) { v.portText = "30000"; }, SettingsProblem::PortBusy,
       IDS_SETTING_PORT_BUSY},
      {"port free", [](SettingsPageValues& v) { v.portText = "12000"; }, SettingsProblem::None, 0},
      // the first failure wins: code, then video, then audio, then the port
      {"code before folders and port",
       [](SettingsPageValues& v) {
         // Every value is bad here. The code problem is reported because its check comes first.
         v.useFixedAuthCode = true;
         v.videoUseLastFolder = false;
         v.audioUseLastFolder = false;
         v.portText = "1";
       },
       SettingsProblem::CodeIncomplete, IDS_SETTING_BAD_CODE},
      {"video before audio",
       [](SettingsPageValues& v) {
         // Both folders fail, and the video one is reported.
         v.videoUseLastFolder = false;
         v.audioUseLastFolder = false;
       },
       SettingsProblem::VideoFolder, IDS_SETTING_BAD_FOLDER},
      {"audio before the port",
       [](SettingsPageValues& v) {
         // 30000 is busy, yet the missing audio folder is reported before the port is reached.
         v.audioUseLastFolder = false;
         v.portText = "30000";
       },
       SettingsProblem::AudioFolder, IDS_SETTING_BAD_FOLDER},
      {"range before busy", [](SettingsPageValues& v) { v.portText = "65000"; }, SettingsProblem::PortInvalid,
       IDS_SETTING_BAD_PORT},
  };
  // A fresh Fixture for each case keeps folders, busy and the probe count from carrying over
  // between cases.
  for (const Case& c : cases) {
    Fixture f;
    // This matches Check's default current port, so the defaults case passes without any probe.
    f.values.portText = "9999";
    c.change(f.values);
    const SettingsProblem problem = f.Check();
    EXPECT_EQ(problem, c.expected) << c.what;
    EXPECT_EQ(SettingsProblemMessage(problem), c.message) << c.what;
  }
}

TEST(SettingsRules, TheCurrentPortIsNotProbed) {
  // discovery holds its own port: probing it would find it taken
  Fixture f;
  // 9999 is marked busy, so any probe of it would make the check fail.
  f.busy.insert(9999);
  f.values.portText = "9999";
  EXPECT_EQ(f.Check(9999), SettingsProblem::None);
  // No probe at all shows the unchanged port was accepted without asking.
  EXPECT_EQ(f.probedPorts, 0);
  f.values.portText = "12000";
  EXPECT_EQ(f.Check(9999), SettingsProblem::None);
  // A port that differs from the current one is probed exactly once.
  EXPECT_EQ(f.probedPorts, 1);
}

// A port comes back only when the text parses, differs from the current port and the probe calls
// it free. Each EXPECT_FALSE below breaks one of these conditions.
TEST(SettingsRules, PortAppliedAtOnceOnlyWhenValidChangedAndFree) {
  const auto free = [](std::uint16_t port) { return port != 30000; };
  EXPECT_EQ(PortToApplyAtOnce("12000", 9999, free), std::optional<std::uint16_t>(12000));
  EXPECT_FALSE(PortToApplyAtOnce("9999", 9999, free));   // unchanged
  EXPECT_FALSE(PortToApplyAtOnce("30000", 9999, free));  // taken
  EXPECT_FALSE(PortToApplyAtOnce("80", 9999, free));     // outside the range
  EXPECT_FALSE(PortToApplyAtOnce("", 9999, free));
  EXPECT_FALSE(PortToApplyAtOnce("12000", 9999, {}));  // nobody to ask: not applied
}

// stored supplies the row id and the fixed code that is kept while the page's fixed code is off.
TEST(SettingsRules, CollectedRecordTakesThePageValues) {
  SettingsRecord stored;
  stored.id = 3;
  stored.fixedAuthCode = "4321";
  stored.udpPort = 9999;

  SettingsPageValues values;
  values.autoRun = true;
  values.authOnlyNewDevice = false;
  values.useFixedAuthCode = false;
  values.fixedAuthCode = "12";  // the fixed code is off: the stored code stays
  values.videoUseLastFolder = false;
  values.videoFolder = "C:\\Videos";
  values.audioFolder = "C:\\Music";
  values.portText = "12000";
  SettingsRecord record = CollectSettings(stored, values);
  // The id comes from the stored record, never from the page.
  EXPECT_EQ(record.id, 3);
  EXPECT_TRUE(record.startWithWindows);
  EXPECT_FALSE(record.authOnlyNewDevice);
  EXPECT_FALSE(record.useFixedAuthCode);
  EXPECT_EQ(record.fixedAuthCode, "4321");
  EXPECT_FALSE(record.videoUseLastFolder);
  EXPECT_EQ(record.videoReservedFolderPath, "C:\\Videos");
  EXPECT_TRUE(record.audioUseLastFolder);
  EXPECT_EQ(record.audioReservedFolderPath, "C:\\Music");
  EXPECT_EQ(record.udpPort, 12000);
  // The new port and the other page values make the record differ from stored.
  EXPECT_FALSE(SameSettings(record, stored));

  values.useFixedAuthCode = true;
  values.fixedAuthCode = "5678";
  values.portText = "80";  // invalid: the stored port stays
  record = CollectSettings(stored, values);
  // With the switch on, the page's code replaces the stored "4321".
  EXPECT_TRUE(record.useFixedAuthCode);
  EXPECT_EQ(record.fixedAuthCode, "5678");
  EXPECT_EQ(record.udpPort, 9999);
}

TEST(SettingsRules, SameSettingsComparesEverySettingButTheRowId) {
  // A default record. Only the field values matter to the comparison.
  const SettingsRecord base;
  SettingsRecord other = base;
  other.id = 42;
  // The records differ in id alone and still compare equal.
  EXPECT_TRUE(SameSettings(base, other));
  // One change per compared field, nine in all. Each change alone must make the records differ, so
  // a field that SameSettings skips fails at its index.
  void (*const changes[])(SettingsRecord&) = {
      [](SettingsRecord& r) { r.startWithWindows = !r.startWithWindows; },
      [](SettingsRecord& r) { r.authOnlyNewDevice = !r.authOnlyNewDevice; },
      [](SettingsRecord& r) { r.useFixedAuthCode = !r.useFixedAuthCode; },
      [](SettingsRecord& r) { r.fixedAuthCode = "1111"; },
      [](SettingsRecord& r) { r.videoUseLastFolder = !r.videoUseLastFolder; },
      [](SettingsRecord& r) { r.videoReservedFolderPath = "x"; },
      [](SettingsRecord& r) { r.audioUseLastFolder = !r.audioUseLastFolder; },
      [](SettingsRecord& r) { r.audioReservedFolderPath = "y"; },
      [](SettingsRecord& r) { r.udpPort = 12000; },
  };
  int index = 0;
  for (auto change : changes) {
    SettingsRecord changed = base;
    change(changed);
    EXPECT_FALSE(SameSettings(base, changed)) << "change " << index;
    ++index;
  }
}
