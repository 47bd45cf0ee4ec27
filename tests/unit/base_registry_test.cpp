/*
 * Checks the registry helpers against a per-user test key. Raw writes put exact bytes and a type
 * number in place, and text reads must accept only type 1 with an even byte count, stop at the
 * first NUL and respect a size bound. Text writes with and without a terminator, number round
 * trips, value kinds and repeated deletes are checked after that. The fixture deletes every value
 * name the tests use, so each test starts from writes of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/registry.h"

using namespace VuzErurid;

namespace {

const std::string kKey = "SOFTWARE\\DuvOdedov2UnitTest";

// Encodes each UTF-16 unit little-endian, low byte first, with no terminator: u"ab" gives the four
// bytes a, 0, b, 0.
std::string Utf16(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

class Registry : public ::testing::Test {
 protected:
  void TearDown() override {
    // Runs after every test, passed or failed, so no value lingers in the key for the next one.
    for (const char* name : {"text", "raw", "number"}) DeleteRegistryValue(RegistryRoot::CurrentUser, kKey, name);
  }
};

}  // namespace

TEST_F(Registry, TextReadFollowsTheStoredBytesAndType) {
  const struct {
    const char* what;
    RegistryRaw raw;
    std::optional<std::string> expected;
  } cases[] = {
      {"terminated", {1, Utf16(u"abc") + std::string(2, '\0')}, "abc"},
      {"without terminator", {1, Utf16(u"abc")}, "abc"},
      {"NUL inside ends the text", {1, Utf16(u"ab") + std::string(2, '\0') + Utf16(u"cd")}, "ab"},
      {"empty", {1, ""}, ""},
      {"odd byte count", {1, Utf16(u"ab") + "x"}, std::nullopt},
      {"another type", {3, Utf16(u"abc")}, std::nullopt},
      {"a number", {4, std::string("\x01\0\0\0", 4)}, std::nullopt},
      {"non-ASCII", {1, Utf16(u"\uD55C\uAE00")}, "\xED\x95\x9C\xEA\xB8\x80"},
  };
  for (const auto& c : cases) {
    // Every case overwrites the same value, so the type and bytes of one case never mix with
    // another's.
    ASSERT_TRUE(WriteRegistryRaw(RegistryRoot::CurrentUser, kKey, "raw", c.raw)) << c.what;
    EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, kKey, "raw"), c.expected) << c.what;
  }
  // 100 units plus a two-byte terminator make 202 bytes.
  WriteRegistryRaw(RegistryRoot::CurrentUser, kKey, "raw",
                   {1, Utf16(std::u16string(100, u'x')) + std::string(2, '\0')});
  // The last argument caps the value's size: at 200 the 202 stored bytes give no text, while a cap
  // of exactly 202 returns all 100 characters.
  EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, kKey, "raw", RegistryView::Default, 200), std::nullopt);
  EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, kKey, "raw", RegistryView::Default, 202),
            std::string(100, 'x'));
}

TEST_F(Registry, WritesTextWithOrWithoutTerminatorAndNumbers) {
  ASSERT_TRUE(WriteRegistryText(RegistryRoot::CurrentUser, kKey, "text", "C:\\a b", false));
  auto raw = ReadRegistryRaw(RegistryRoot::CurrentUser, kKey, "text");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, 1u);
  EXPECT_EQ(raw->bytes, Utf16(u"C:\\a b"));  // exactly the characters x 2, no terminator
  ASSERT_TRUE(WriteRegistryText(RegistryRoot::CurrentUser, kKey, "text", "x", true));
  EXPECT_EQ(ReadRegistryRaw(RegistryRoot::CurrentUser, kKey, "text")->bytes, Utf16(u"x") + std::string(2, '\0'));
  EXPECT_EQ(QueryRegistryValueKind(RegistryRoot::CurrentUser, kKey, "text"), RegistryValueKind::Text);

  ASSERT_TRUE(WriteRegistryNumber(RegistryRoot::CurrentUser, kKey, "number", 0x01020304));
  EXPECT_EQ(ReadRegistryNumber(RegistryRoot::CurrentUser, kKey, "number"), 0x01020304u);
  EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, kKey, "number"), std::nullopt);
  EXPECT_EQ(QueryRegistryValueKind(RegistryRoot::CurrentUser, kKey, "number"), RegistryValueKind::Number);

  EXPECT_TRUE(DeleteRegistryValue(RegistryRoot::CurrentUser, kKey, "number"));
  // A second delete of a value that is already gone still reports true.
  EXPECT_TRUE(DeleteRegistryValue(RegistryRoot::CurrentUser, kKey, "number"));
  EXPECT_EQ(QueryRegistryValueKind(RegistryRoot::CurrentUser, kKey, "number"), RegistryValueKind::Absent);
  EXPECT_EQ(ReadRegistryNumber(RegistryRoot::CurrentUser, kKey, "number"), std::nullopt);
}
