/*
 * Checks how identity values are made and kept. The pure rules are tested with fixed inputs: the
 * installation id from a UUID, lower-case hex digests, Windows description text and file-version
 * text. The stateful getters are tested on a reset profile. The Identity fixture clears both the
 * stored profile and the in-process identity cache before and after each test. A call to
 * ForgetIdentity inside a test therefore stands for a new program start that still sees whatever
 * was persisted.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/local_platform.h"
#include "store/local_settings.h"
#include "base/registry.h"
#include "base/text.h"
#include "store/identity.h"
#include "tests/unit/clean_profile.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace VuzErurid;
using namespace VuzErurid::Testing;

namespace {

// regex_match must match the whole string, so an upper-case letter, a wrong length or any extra
// character fails. The 32-character pattern fits installation ids and the 64-character one fits PC
// identifiers.
const std::regex kHex32("[0-9a-f]{32}");
const std::regex kHex64("[0-9a-f]{64}");

class Identity : public ::testing::Test {
 protected:
  // Resetting on both sides keeps a failed test from leaving a stored id or a cached value for the
  // next test.
  void SetUp() override {
    ResetProfile();
    ForgetIdentity();
  }
  void TearDown() override {
    ResetProfile();
    ForgetIdentity();
  }
};

}  // namespace

TEST(IdentityRules, InstallationIdIsMd5OfTheUpperCaseUuidWithSalt) {
  // MD5 of UTF-16LE "0F8FAD5B-D9CB-469F-A165-70867728950E" + "wqpzmxvlcnbtyrukjsoia".
  EXPECT_EQ(InstallationIdFor("0f8fad5b-d9cb-469f-a165-70867728950e"), "a2b71d63ce7c41c82d848a3528103a3a");
  // The upper-case and lower-case spellings of one UUID must give the same digest, so letter case
  // in the input cannot change the result.
  EXPECT_EQ(InstallationIdFor("0F8FAD5B-D9CB-469F-A165-70867728950E"), "a2b71d63ce7c41c82d848a3528103a3a");
}

TEST(IdentityRules, DigestsAreLowerCaseHex) {
  EXPECT_EQ(Sha256Hex("0f8fad5b-d9cb-469f-a165-70867728950e"),
            "c812e1edb64417d6090dcfbaf16c21cd8e8665c04396e1edb472fecfb2797c6a");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // Building the string with an explicit length of 3 keeps the NUL and the byte after it. The
  // digest must be stable across two calls and must differ from the digest of "a" alone.
  EXPECT_EQ(Md5Hex(std::string("a\0b", 3)), Md5Hex(std::string("a\0b", 3)));
  EXPECT_NE(Md5Hex(std::string("a\0b", 3)), Md5Hex("a"));
}

// Each row gives major, minor, architecture and the 8.1 confirmation flag together with the
// expected text; empty text means no description. For example, 6.2 with the flag set gives
// "windows 8.1", while 6.3 gives 8.1 whatever the flag says. For 5.1 and 5.2 the bitness comes
// from the version alone: 5.1 with x64 is "32bit" and 5.2 with x86 is "64bit".
TEST(IdentityRules, WindowsDescriptions) {
  const int x64 = kArchitectureAmd64;
  const int x86 = kArchitectureX86;
  // This value matches neither named architecture constant. It shows which versions need a known
  // architecture (6.1, 10.0) and which ignore it (5.1).
  const int arm = 12;
  const struct {
    int major, minor, arch;
    bool confirms81;
    const char* text;
  } cases[] = {
      {5, 0, x86, false, "windows 2000"},
      {5, 1, x64, false, "windows XP 32bit"},
      {5, 2, x86, false, "windows XP 64bit"},
      {5, 3, x86, false, ""},
      {6, 0, x64, false, "windows vista 64bit"},
      {6, 0, x86, false, "windows vista 32bit"},
      {6, 1, x64, false, "windows 7 64bit"},
      {6, 1, x86, false, "windows 7 32bit"},
      {6, 2, x64, false, "windows 8 64bit"},
      {6, 2, x86, true, "windows 8.1 32bit"},
      {6, 2, x64, true, "windows 8.1 64bit"},
      {6, 3, x86, false, "windows 8.1 32bit"},
      {6, 3, x64, false, "windows 8.1 64bit"},
      {6, 4, x64, false, ""},
      {10, 0, x64, false, "windows 10 64bit"},
      {10, 0, x86, false, "windows 10 32bit"},
      {6, 1, arm, false, ""},
      {10, 0, arm, false, ""},
      {5, 1, arm, false, "windows XP 32bit"},
      {4, 0, x86, false, ""},
      {11, 0, x64, false, ""},
  };
  for (const auto& c : cases) {
    // The streamed version and architecture name the failing row, because the loop reports every
    // row under one test.
    EXPECT_EQ(DescribeWindows(c.major, c.minor, c.arch, c.confirms81), c.text)
        << c.major << "." << c.minor << " arch " << c.arch;
  }
}

TEST(IdentityRules, FileVersionText) {
  // The first argument holds the first two parts in its high and low 16 bits and the second
  // argument holds the last two. So 0xFFFF0001 gives "65535.1", which shows each part is printed
  // unsigned.
  EXPECT_EQ(FormatFileVersion(0x00020000, 0x00000001), "2.0.0.1");
  EXPECT_EQ(FormatFileVersion(0xFFFF0001, 0x00020003), "65535.1.2.3");
}

// The PC identifier must equal the SHA-256 hex of the GUID text. After the cache is dropped it
// must come back unchanged from the persisted GUID.
TEST_F(Identity, PcIdentifierIsTheDigestOfTheGuidTextAndLasts) {
  const std::string id = GetPcIdentifier();
  EXPECT_TRUE(std::regex_match(id, kHex64)) << id;
  const std::string guid = GetGuidText();
  EXPECT_EQ(id, Sha256Hex(guid));
  ForgetIdentity();  // as at the next start
  EXPECT_EQ(GetPcIdentifier(), id);
}

TEST_F(Identity, InstallationIdIsMadeOnceAndKept) {
  const std::string id = GetInstallationId();
  EXPECT_TRUE(std::regex_match(id, kHex32)) << id;
  // The id is kept under the current user as a type-1 registry value, encoded without a
  // terminator.
  const auto raw = ReadRegistryRaw(RegistryRoot::CurrentUser, kInstallationKey, kInstallationValue);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, 1u);
  EXPECT_EQ(raw->bytes, EncodeRegistryText(id, false));  // 64 bytes, no terminator
  ForgetIdentity();
  EXPECT_EQ(GetInstallationId(), id);

  // Another user (a clean registry) gets another identifier.
  DeleteRegistryValue(RegistryRoot::CurrentUser, kInstallationKey, kInstallationValue);
  ForgetIdentity();
  // With both the stored value and the cache gone, a new id is generated and it differs from the
  // old one.
  EXPECT_NE(GetInstallationId(), id);
}

// Each case writes a raw registry value and then reads the id. Text of type 1 is returned as it
// is, even when it is short or not hex, and a stored terminator is dropped. Empty data, another
// type, or an odd byte count makes a new 32-hex id, which is then written back as text.
TEST_F(Identity, StoredInstallationIdIsUsedUnchanged) {
  struct Case {
    const char* what;
    std::uint32_t type;
    std::string bytes;
    std::string expected;  // empty: a new one is made
  };
  const std::vector<Case> cases = {
      {"short text", 1, EncodeRegistryText("abc", false), "abc"},
      {"with terminator", 1, EncodeRegistryText("Not-Hex Text", true), "Not-Hex Text"},
      {"empty", 1, "", ""},
      {"a number", 4, std::string("\x01\0\0\0", 4), ""},
      {"odd byte count", 1, EncodeRegistryText("abc", false) + "x", ""},
  };
  for (const auto& c : cases) {
    ForgetIdentity();
    ASSERT_TRUE(
        WriteRegistryRaw(RegistryRoot::CurrentUser, kInstallationKey, kInstallationValue, RegistryRaw{c.type, c.bytes}))
        << c.what;
    const std::string id = GetInstallationId();
    if (c.expected.empty()) {
      EXPECT_TRUE(std::regex_match(id, kHex32)) << c.what << ": " << id;
      EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, kInstallationKey, kInstallationValue), id) << c.what;
    } else {
      EXPECT_EQ(id, c.expected) << c.what;
    }
  }
}

// The expected version comes from a build-time macro. RecordProperty puts the OS description into
// the test report, and the description must start with "windows " only when running on Windows.
TEST_F(Identity, OsDescriptionAndOwnVersion) {
  // The test program carries the same version resource as the programs.
  EXPECT_EQ(GetOwnVersion(), DUV_TEST_VERSION);
  RecordProperty("os", DescribeOs());
  if (LocalPlatform::RunsOnWindows()) {
    EXPECT_EQ(DescribeOs().rfind("windows ", 0), 0u) << DescribeOs();
  } else {
    EXPECT_EQ(DescribeOs(), "");
  }
}

#ifdef _WIN32
// Reads this test program's own version resource in three steps: ask the size, fetch the block
// into a buffer of that size, then query inside it. The string-table path uses language 0009 with
// code page 04b0, and the translation table must list that same pair. Requiring at least 4 bytes
// makes the two WORDs readable.
TEST(VersionResource, StringTableAndTranslation) {
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  wchar_t* text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\000904b0\\FileVersion", reinterpret_cast<void**>(&text),
                             &length));
  EXPECT_EQ(ToUtf8(text), DUV_TEST_VERSION);
  WORD* translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0009);
  EXPECT_EQ(translation[1], 0x04b0);
}
#endif
