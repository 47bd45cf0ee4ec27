// The pairing key's count-down, apart from its window.
#include <gtest/gtest.h>

#include <string>

#include "ui/pairing_key.h"

using VuzErurid::View::FormatCountdown;
using VuzErurid::View::PairingKeyState;

// Minutes and seconds are each padded to two digits, negative input shows "00:00", and minutes may
// grow past two digits, as 6000 seconds gives "100:00".
TEST(PairingKey, CountdownText) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{125, "02:05"}, {124, "02:04"}, {60, "01:00"},  {59, "00:59"},   {1, "00:01"},
               {0, "00:00"},   {-5, "00:00"},  {300, "05:00"}, {6000, "100:00"}};
  for (const auto& item : cases) EXPECT_EQ(FormatCountdown(item.seconds), item.text) << item.seconds;
}

// A fresh state shows asterisks and is not counting. SetKey shows the key and starts the count,
// and each Tick removes one second. The tick that reaches zero returns true once; after it the
// tiles show dashes, Key is empty, and Initial still holds the seconds first given.
TEST(PairingKey, CountsDownAndExpiresAfterItsSeconds) {
  PairingKeyState key;
  EXPECT_EQ(key.Tiles(), "****");
  EXPECT_EQ(key.Countdown(), "00:00");
  EXPECT_FALSE(key.Counting());

  ASSERT_TRUE(key.SetKey("0042", 125));
  EXPECT_EQ(key.Tiles(), "0042");
  EXPECT_EQ(key.Key(), "0042");
  EXPECT_EQ(key.Countdown(), "02:05");
  EXPECT_FALSE(key.Tick());
  EXPECT_EQ(key.Countdown(), "02:04");
  for (int i = 2; i < 125; ++i) ASSERT_FALSE(key.Tick()) << i;
  EXPECT_EQ(key.Countdown(), "00:01");
  EXPECT_EQ(key.Tiles(), "0042");
  EXPECT_TRUE(key.Tick());  // the 125th second
  EXPECT_TRUE(key.Expired());
  EXPECT_EQ(key.Tiles(), "----");
  EXPECT_EQ(key.Countdown(), "00:00");
  EXPECT_EQ(key.Key(), "") << "an expired key is nobody's to cancel";
  EXPECT_FALSE(key.Tick()) << "expires once";
  EXPECT_EQ(key.Initial(), 125);

  // a new key after the old one expired (Retry)
  ASSERT_TRUE(key.SetKey("7310", 2));
  EXPECT_FALSE(key.Expired());
  EXPECT_EQ(key.Countdown(), "00:02");
  // Reset brings back the fresh state, neither expired nor counting, so Tick reports nothing.
  key.Reset();
  EXPECT_EQ(key.Tiles(), "****");
  EXPECT_EQ(key.Countdown(), "00:00");
  EXPECT_FALSE(key.Expired());
  EXPECT_FALSE(key.Tick());
}

// SetKey with zero or negative seconds returns false and expires the key at once, without ever
// counting.
TEST(PairingKey, AKeyOfNoTimeIsExpiredAtOnce) {
  for (int seconds : {0, -1, -300}) {
    PairingKeyState key;
    EXPECT_FALSE(key.SetKey("1234", seconds)) << seconds;
    EXPECT_TRUE(key.Expired());
    EXPECT_EQ(key.Tiles(), "----");
    EXPECT_EQ(key.Countdown(), "00:00");
    EXPECT_FALSE(key.Counting());
  }
}

TEST(PairingKey, TilesCarryTheKeyTextAsGiven) {
  // the key row shows the first four characters of whatever it is given (fewer when shorter)
  for (const char* text : {"12", "123456", ""}) {
    // A fresh state for each text, so tiles from an earlier key cannot leak into the next check.
    PairingKeyState key;
    key.SetKey(text, 10);
    EXPECT_EQ(key.Tiles(), text);
  }
}
