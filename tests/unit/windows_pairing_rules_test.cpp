// The pairing page's notice and the settings page's list of paired phones, apart from their windows: the
// times as the user reads them, the fields filled into the language texts, and the rows of the list.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "windows/pairing_rules.h"
#include "windows/settings_rules.h"
#include "ui/language_ids.h"

using namespace VuzErurid::App;

namespace {

// A language library of the texts the rules ask for.
std::string Text(int id) {
  static const std::map<int, std::string> texts = {
      {IDS_PAIRING_PAUSED_CODES, "paused until {time}: codes"},
      {IDS_PAIRING_PAUSED_PAIRINGS, "paused until {time}: pairings"},
      {IDS_PAIRING_FAILED_COUNT, "failed: {count}"},
      {IDS_SETTING_PAIRED_PHONES, "Paired phones ({count})"},
      {IDS_PHONES_CONFIRM, "Remove {name}? {name} pairs again."},
      {IDS_PHONES_LAN, "LAN"},
      {IDS_PHONES_RELAY, "relay"},
  };
  const auto it = texts.find(id);
  return it == texts.end() ? "?" : it->second;
}

}  // namespace

TEST(PairingRules, ThePauseEndShowsTheDayOnlyWhenItIsAnotherOne) {
  const CivilTime now{2026, 12, 14, 23, 50};
  EXPECT_EQ(FormatPauseEnd(now, {2026, 12, 14, 23, 59}), "23:59");
  EXPECT_EQ(FormatPauseEnd(now, {2026, 12, 15, 7, 5}), "2026-12-15 07:05");
  EXPECT_EQ(FormatPauseEnd(now, {2027, 1, 14, 23, 55}), "2027-01-14 23:55");
  EXPECT_EQ(FormatCivilTime({2026, 3, 4, 5, 6}), "2026-03-04 05:06");
  // A Unix time on the user's clock is the same moment, whatever the zone: one day later is another day.
  const CivilTime a = LocalCivilTime(1800000000);
  const CivilTime b = LocalCivilTime(1800000000 + 86400);
  EXPECT_GT(a.year, 2000);
  EXPECT_EQ(FormatPauseEnd(a, a), FormatCivilTime(a).substr(11));
  EXPECT_EQ(FormatPauseEnd(a, b), FormatCivilTime(b));
}

TEST(PairingRules, FieldsAreFilledEverywhereTheyStand) {
  EXPECT_EQ(FillIn("{a} and {a}", "a", "x{a}"), "x{a} and x{a}");  // the value is not filled again
  EXPECT_EQ(FillIn("no field", "a", "x"), "no field");
  EXPECT_EQ(FillIn("{b}", "a", "x"), "{b}");
}

TEST(PairingRules, TheNoticeSaysWhatThereIsToSay) {
  const struct {
    GuardView guard;
    const char* paused;
    const char* failed;
  } cases[] = {
      {{false, false, 0}, "", ""},
      {{false, false, 3}, "", "failed: 3"},
      {{true, true, 2}, "paused until 06:16: codes", "failed: 2"},
      {{true, false, 5}, "paused until 06:16: pairings", "failed: 5"},
  };
  for (const auto& c : cases) {
    const PairingNotice notice = MakePairingNotice(c.guard, "06:16", Text);
    EXPECT_EQ(notice.paused, c.paused);
    EXPECT_EQ(notice.failed, c.failed);
    EXPECT_EQ(notice.Shown(), c.paused[0] != '\0' || c.failed[0] != '\0');
  }
}

TEST(SettingsRules, PairedPhoneRowsAndTheirTexts) {
  const PairedPhoneRow lan = MakePairedPhoneRow("Sam's Galaxy", false, {2026, 12, 14, 6, 6}, Text);
  EXPECT_EQ(lan.name, "Sam's Galaxy");
  EXPECT_EQ(lan.link, "LAN");
  EXPECT_EQ(lan.paired, "2026-12-14 06:06");
  const PairedPhoneRow relay = MakePairedPhoneRow("", true, {2026, 1, 2, 3, 4}, Text);
  EXPECT_EQ(relay.name, "[Unknown Device]");
  EXPECT_EQ(relay.link, "relay");
  EXPECT_EQ(PairedPhonesLabel(0, Text), "Paired phones (0)");
  EXPECT_EQ(PairedPhonesLabel(12, Text), "Paired phones (12)");
  EXPECT_EQ(RemovePhoneQuestion("Pixel", Text), "Remove Pixel? Pixel pairs again.");
  EXPECT_EQ(RemovePhoneQuestion("", Text), "Remove [Unknown Device]? [Unknown Device] pairs again.");
}
