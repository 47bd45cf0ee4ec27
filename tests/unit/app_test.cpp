// The program's portable rules: switches, pipe records, the update decision and the launcher texts, and
// the network wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/command_switches.h"
#include "app/network_wait.h"
#include "app/pipe_record.h"
#include "app/update_rules.h"

using namespace VuzErurid::App;

// Each tail must equal one switch exactly. A trailing or leading blank, a tab, quotes, a second
// switch, a missing slash, a dash or a different letter case all give None rather than a partial
// match.
TEST(CommandSwitches, WholeTailExactAndCaseSensitive) {
  struct Case {
    const char* tail;
    CommandSwitch expected;
  } cases[] = {
      {"/reg", CommandSwitch::Reg},
      {"/unreg", CommandSwitch::Unreg},
      {"/anyreg", CommandSwitch::AnyReg},
      {"/tcpreg", CommandSwitch::TcpReg},
      {"/udpreg", CommandSwitch::UdpReg},
      {"/tray", CommandSwitch::Tray},
      {"/direziraz", CommandSwitch::Video},
      {"/dazorodi", CommandSwitch::Audio},
      {"/buildinfo", CommandSwitch::BuildInfo},
      {"", CommandSwitch::None},
      {"/TRAY", CommandSwitch::None},
      {"/tray ", CommandSwitch::None},
      {" /tray", CommandSwitch::None},
      {"/tray /reg", CommandSwitch::None},
      {"/reg /tray", CommandSwitch::None},
      {"tray", CommandSwitch::None},
      {"-tray", CommandSwitch::None},
      {"/Reg", CommandSwitch::None},
      {"/buildinfo\t", CommandSwitch::None},
      {"\"/tray\"", CommandSwitch::None},
  };
  // The tail is streamed inside quotes so that blanks and tabs show in the failure message.
  for (const auto& c : cases) EXPECT_EQ(ParseCommandSwitch(c.tail), c.expected) << '"' << c.tail << '"';
}

// One-shot switches are Reg, Unreg, BuildInfo and UdpReg here, while Tray, Video and None are not.
// Reg carries the same protocol value, 256, as AnyReg. TcpReg and UdpReg carry 6 and 17, and Unreg
// carries 0.
TEST(CommandSwitches, OneShotsProtocolsAndAnnouncements) {
  EXPECT_TRUE(IsOneShot(CommandSwitch::Reg));
  EXPECT_TRUE(IsOneShot(CommandSwitch::Unreg));
  EXPECT_TRUE(IsOneShot(CommandSwitch::BuildInfo));
  EXPECT_TRUE(IsOneShot(CommandSwitch::UdpReg));
  EXPECT_FALSE(IsOneShot(CommandSwitch::Tray));
  EXPECT_FALSE(IsOneShot(CommandSwitch::Video));
  EXPECT_FALSE(IsOneShot(CommandSwitch::None));
  EXPECT_EQ(FirewallProtocolOf(CommandSwitch::Reg), 256);
  EXPECT_EQ(FirewallProtocolOf(CommandSwitch::AnyReg), 256);
  EXPECT_EQ(FirewallProtocolOf(CommandSwitch::TcpReg), 6);
  EXPECT_EQ(FirewallProtocolOf(CommandSwitch::UdpReg), 17);
  EXPECT_EQ(FirewallProtocolOf(CommandSwitch::Unreg), 0);
  // Only the three protocol switches print a line, and each line ends in a newline.
  EXPECT_EQ(AnnouncementOf(CommandSwitch::TcpReg), "try firewall reg for tcp protocol ....\n");
  EXPECT_EQ(AnnouncementOf(CommandSwitch::AnyReg), "try firewall reg for any protocol ....\n");
  EXPECT_EQ(AnnouncementOf(CommandSwitch::UdpReg), "try firewall reg for udp protocol ....\n");
  // Plain Reg shares AnyReg's protocol but announces nothing.
  EXPECT_EQ(AnnouncementOf(CommandSwitch::Reg), "");
}

// The tail starts after the program path. A quoted path ends at its closing quote, even with no
// blank after it. An unquoted path ends at the first blank. Blanks and tabs between the path and
// the tail are dropped, but trailing ones are kept. An unterminated quote leaves no tail.
// Everything after the path stays, so "/tray /reg" is later parsed as None.
TEST(CommandSwitches, TailAfterTheProgramPath) {
  struct Case {
    const char* line;
    const char* tail;
  } cases[] = {
      {"\"C:\\Program Files\\D\\DuvOdedov2.exe\" /tray", "/tray"},
      {"\"C:\\Program Files\\D\\DuvOdedov2.exe\"  \t/tray ", "/tray "},
      {"C:\\D\\DuvOdedov2.exe /reg", "/reg"},
      {"DuvOdedov2.exe", ""},
      {"\"C:\\a b\\x.exe\"", ""},
      {"\"C:\\a b\\x.exe\"/tray", "/tray"},
      {"\"unterminated /tray", ""},
      {"x.exe /tray /reg", "/tray /reg"},
      {"", ""},
  };
  // The whole line is streamed so a failing case names its input.
  for (const auto& c : cases) EXPECT_EQ(CommandLineTail(c.line), c.tail) << c.line;
}

// A record is 136 bytes, with the type in the first four bytes and zeros after. The value
// 0x01020304 shows the byte order: byte 0 holds 4 and byte 3 holds 1. Any length short of 136,
// even by one byte, or a null pointer yields no type at all.
TEST(PipeRecord, OnlyWholeRecordsCount) {
  const PipeRecordBytes activate = MakePipeRecord(PIPE_CMD_ACTIVATE);
  EXPECT_EQ(activate.size(), 136u);
  EXPECT_EQ(activate[0], 2);
  for (std::size_t i = 1; i < activate.size(); ++i) EXPECT_EQ(activate[i], 0) << i;
  EXPECT_EQ(PipeRecordType(activate.data(), activate.size()), 2u);
  EXPECT_EQ(PipeRecordType(activate.data(), 135), std::nullopt);
  EXPECT_EQ(PipeRecordType(activate.data(), 4), std::nullopt);
  EXPECT_EQ(PipeRecordType(nullptr, 136), std::nullopt);
  const PipeRecordBytes big = MakePipeRecord(0x01020304u);
  EXPECT_EQ(big[0], 4);
  EXPECT_EQ(big[3], 1);
  EXPECT_EQ(PipeRecordType(big.data(), big.size()), 0x01020304u);
}

// Type 2 activates whether or not a stop is under way. Type 1 means leave only while our own stop
// runs, and is ignored otherwise, so a quit record outside a stop changes nothing. Every other
// type, and a record with no type, is ignored.
TEST(PipeRecord, QuitOnlyDuringOurOwnStop) {
  EXPECT_EQ(ActionForRecord(2u, false), PipeAction::Activate);
  EXPECT_EQ(ActionForRecord(2u, true), PipeAction::Activate);
  EXPECT_EQ(ActionForRecord(1u, false), PipeAction::Ignore);
  EXPECT_EQ(ActionForRecord(1u, true), PipeAction::Leave);
  EXPECT_EQ(ActionForRecord(0u, false), PipeAction::Ignore);
  EXPECT_EQ(ActionForRecord(3u, true), PipeAction::Ignore);
  EXPECT_EQ(ActionForRecord(std::nullopt, true), PipeAction::Ignore);
}

namespace {

// Builds a version reply. A "-" leaves the element out, while an empty string writes the element
// with no text, so the cases can tell a missing element from an empty one.
std::string VersionDocument(const std::string& maxVer, const std::string& minVer, const std::string& link) {
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>";
  if (maxVer != "-") body += "<max_ver>" + maxVer + "</max_ver>";
  if (minVer != "-") body += "<min_ver>" + minVer + "</min_ver>";
  if (link != "-") body += "<app_link>" + link + "</app_link>";
  return body + "</root>";
}

// A version document whose answer is good but which also holds `depth` nested elements.
std::string DeepVersionDocument(int depth) {
  // The three answer elements come before the nesting, so only the nesting that follows can make
  // such a document fail.
  std::string body = "<root><max_ver>9</max_ver><min_ver>9</min_ver><app_link>https://dl.example.org/v.ini</app_link>";
  for (int i = 0; i < depth; ++i) body += "<x>";
  for (int i = 0; i < depth; ++i) body += "</x>";
  return body + "</root>";
}

}  // namespace

// The own version is compared part by part as numbers with max_ver and min_ver, so 2.10 is newer
// than 2.9. A newer max alone offers the update, and a newer min requires it. The check fails on
// any status other than 200, a missing or empty element, a root not named root, broken or cut-off
// XML, nesting that is too deep, or an empty own version.
TEST(UpdateDecision, FromTheReply) {
  const std::string link = "https://dl.example.org/remotetray/NvVersion.ini";
  struct Case {
    const char* own;
    int status;
    std::string body;
    int result;
  } cases[] = {
      {"2.1.1.4", 200, VersionDocument("2.1.1.5", "2.1.1.4", link), kUpdateOffered},
      {"2.1.1.4", 200, VersionDocument("2.1.1.5", "2.1.1.5", link), kUpdateRequired},
      {"2.1.1.4", 200, VersionDocument("2.1.1.4", "2.1.1.4", link), kUpToDate},
      {"2.1.1.4", 200, VersionDocument("2.1.1.3", "1.0", link), kUpToDate},
      {"2.10", 200, VersionDocument("2.9", "2.9", link), kUpToDate},
      {"2.1.1.4", 404, VersionDocument("2.1.1.5", "2.1.1.5", link), kCheckFailed},
      {"2.1.1.4", 500, VersionDocument("2.1.1.5", "2.1.1.5", link), kCheckFailed},
      {"2.1.1.4", 200, "", kCheckFailed},
      {"2.1.1.4", 200, VersionDocument("2.1.1.5", "2.1.1.5", "-"), kCheckFailed},
      {"2.1.1.4", 200, VersionDocument("2.1.1.5", "2.1.1.5", ""), kCheckFailed},
      {"2.1.1.4", 200, VersionDocument("-", "2.1.1.5", link), kCheckFailed},
      {"2.1.1.4", 200, VersionDocument("2.1.1.5", "", link), kCheckFailed},
      {"2.1.1.4", 200, "<other><max_ver>3</max_ver><min_ver>3</min_ver><app_link>x</app_link></other>", kCheckFailed},
      {"2.1.1.4", 200, "<root><max_ver>3</max_ver>", kCheckFailed},
      {"2.1.1.4", 200, "not xml at all", kCheckFailed},
      {"2.1.1.4", 200, DeepVersionDocument(60000), kCheckFailed},  // refused whole, before any recursion
      {"2.1.1.4", 200, DeepVersionDocument(10), kUpdateRequired},
      {"", 200, VersionDocument("2.1.1.5", "2.1.1.5", link), kCheckFailed},
  };
  // Each case is decided afresh from the own version, the status and the body.
  for (const auto& c : cases) {
    const UpdateDecision decision = DecideUpdate(c.own, c.status, c.body);
    EXPECT_EQ(decision.result, c.result) << c.own << " " << c.status << " " << c.body;
    // Only an offer or a requirement carries a link. It is the link of the plain documents, or the
    // one inside the deep document when the body lacks the plain link. Every other result leaves
    // the link empty.
    if (c.result == kUpdateOffered || c.result == kUpdateRequired) {
      EXPECT_EQ(decision.appLink, c.body.find(link) != std::string::npos ? link : "https://dl.example.org/v.ini");
    } else {
      EXPECT_EQ(decision.appLink, "");
    }
  }
}

TEST(UpdateDecision, AppLinkOnlyWhenSafe) {
  const std::string fallback = "https://vendor.example.org/remotetray/NvVersion.ini";
  struct Case {
    const char* link;
    bool used;
  } cases[] = {
      {"https://dl.example.org/remotetray/NvVersion.ini", true},
      {"https://dl.example.org/remotetray/NVVERSION.INI", true},
      {"HTTPS://dl.example.org/v.Ini", true},
      {"https://dl.example.org/setup.exe", false},
      {"http://dl.example.org/NvVersion.ini", false},
      {"file:///C:/NvVersion.ini", false},
      {"https://dl.example.org/a'b.ini", false},
      {"https://dl.example.org/a\"b.ini", false},
      {"https://dl.example.org/a<b.ini", false},
      {"https://dl.example.org/a>b.ini", false},
      {"https://dl.example.org/a&b.ini", false},
      {"https://dl.example.org/a b.ini", false},
      {"https://dl.example.org/a\nb.ini", false},
      {"https://dl.example.org/a\x7f.ini", false},
      {"https://.ini", false},
      {"", false},
  };
  // Both functions run on each case, so the chooser is shown to follow IsUsableAppLink exactly.
  for (const auto& c : cases) {
    EXPECT_EQ(IsUsableAppLink(c.link), c.used) << c.link;
    EXPECT_EQ(ChooseVersionFile(c.link, fallback), c.used ? std::string(c.link) : fallback) << c.link;
  }
}

// The language "ko" takes the brand site and the global market, while "en" takes the vendor site,
// the zuntv market and the Global launcher ini. The brand site's trailing slash is not doubled
// when the path is joined to it.
TEST(AppInformation, AddressesByPackageAndLanguage) {
  const DownloadSites sites{"https://brand.example.org/", "https://vendor.example.org"};
  const AppInfo plain = MakeAppInfo("", "https://api.example.org", sites);
  EXPECT_FALSE(plain.netcafe);
  EXPECT_EQ(plain.mainWindowOffset.y, 0);
  EXPECT_EQ(AuthUrlFor(plain, "ko"),
            "https://api.example.org/auth/auth.zun?apptype=3&ostype=2&market=global&devicemodel=window");
  EXPECT_EQ(AuthUrlFor(plain, "en"),
            "https://api.example.org/auth/auth.zun?apptype=3&ostype=2&market=zuntv&devicemodel=window");
  // Letter case matters for the language: "KO" is not treated as "ko", and it yields the brand
  // auth address stored in the AppInfo.
  EXPECT_EQ(AuthUrlFor(plain, "KO"), plain.authUrlBrand);
  EXPECT_EQ(VersionIniUrlFor(plain, "ko"), "https://brand.example.org/remotetray/NvVersion.ini");
  EXPECT_EQ(VersionIniUrlFor(plain, "en"), "https://vendor.example.org/remotetray/NvVersion.ini");
  EXPECT_EQ(LauncherIniNameFor("ko"), "ReRiruroda.ini");
  EXPECT_EQ(LauncherIniNameFor("en"), "ReRiruroda_Global.ini");

  // The package name matches netcafe in any letter case. Such a package moves the main window up
  // by 145 without moving it sideways. For every language it uses the netcafe market and the
  // netcafe version file on the vendor site.
  for (const char* name : {"netcafe", "NetCafe", "NETCAFE"}) {
    const AppInfo cafe = MakeAppInfo(name, "https://api.example.org", sites);
    EXPECT_TRUE(cafe.netcafe) << name;
    EXPECT_EQ(cafe.mainWindowOffset.x, 0);
    EXPECT_EQ(cafe.mainWindowOffset.y, -145);
    const std::string auth =
        "https://api.example.org/auth/auth.zun?apptype=3&ostype=2&market=netcafe&devicemodel=window";
    EXPECT_EQ(AuthUrlFor(cafe, "ko"), auth);
    EXPECT_EQ(AuthUrlFor(cafe, "en"), auth);
    EXPECT_EQ(VersionIniUrlFor(cafe, "ko"), "https://vendor.example.org/remotetray/NvVersionnetcafe.ini");
    EXPECT_EQ(VersionIniUrlFor(cafe, "en"), "https://vendor.example.org/remotetray/NvVersionnetcafe.ini");
  }
  // Plain http only on loopback: a server on the network that anyone on the path could answer for is
  // never asked, and never handed to the launcher.
  const AppInfo open = MakeAppInfo("", "http://api.example.org", {"http://brand.example.org", "http://10.0.0.2"});
  // With plain http to any network host, every address comes out empty, whatever the language.
  EXPECT_EQ(AuthUrlFor(open, "ko"), "");
  EXPECT_EQ(AuthUrlFor(open, "en"), "");
  EXPECT_EQ(VersionIniUrlFor(open, "ko"), "");
  EXPECT_EQ(VersionIniUrlFor(open, "en"), "");
  // Loopback over plain http is kept, with its port, for both IPv4 and bracketed IPv6.
  const AppInfo local = MakeAppInfo("", "http://127.0.0.1:8080", {"http://127.0.0.1:81", "http://[::1]:82"});
  EXPECT_EQ(AuthUrlFor(local, "en"),
            "http://127.0.0.1:8080/auth/auth.zun?apptype=3&ostype=2&market=zuntv&devicemodel=window");
  EXPECT_EQ(VersionIniUrlFor(local, "ko"), "http://127.0.0.1:81/remotetray/NvVersion.ini");
  EXPECT_EQ(VersionIniUrlFor(local, "en"), "http://[::1]:82/remotetray/NvVersion.ini");
  // A name that only begins with netcafe is not netcafe. With no sites given, the version address
  // is empty too.
  const AppInfo other = MakeAppInfo("netcafe2", "", DownloadSites{});
  EXPECT_FALSE(other.netcafe);
  EXPECT_EQ(AuthUrlFor(other, "en"), "");  // no web API: nothing is asked
  EXPECT_EQ(VersionIniUrlFor(other, "en"), "");
}

// Both texts are compared byte for byte, spacing and attribute order included. The two requests
// order their attributes differently. The check line quotes the launcher path and the whole
// request, and writes the window handle in decimal.
TEST(Launcher, ParameterTextsExactly) {
  EXPECT_EQ(LauncherRunParameters("install", "https://v.example.org/NvVersion.ini", "C:\\P\\ReRiruroda_Global.ini"),
            " <RERIRURODA_PARAM Command='install' ProgramID='DUVODEDOV2' SilentInstall='0' ForceCheck='1'"
            "VersionFileURL='https://v.example.org/NvVersion.ini' CheckMinorVersion='1' "
            "IniFileName='C:\\P\\ReRiruroda_Global.ini' />");
  EXPECT_EQ(LauncherCheckCommandLine("C:\\Program Files\\D\\ReRiruroda.exe", "https://v/N.ini", "C:\\D\\R.ini", 4660),
            "\"C:\\Program Files\\D\\ReRiruroda.exe\" \"<RERIRURODA_PARAM Command='checkversion' "
            "ProgramID='DUVODEDOV2' SilentInstall='0' VersionFileURL='https://v/N.ini' ForceCheck='1' "
            "CheckMinorVersion='1' IniFileName='C:\\D\\R.ini' RetWindowHandle='4660'/>\"");
}

// An apostrophe, angle brackets, an ampersand and a double quote in a path each become an XML
// entity. So the single-quoted attribute, and the quoted command-line argument, cannot be closed
// from inside.
TEST(Launcher, PathsInAttributesAreEscaped) {
  const std::string params = LauncherRunParameters("run", "https://v/N.ini", "C:\\it's <a> & \"b\"\\R.ini");
  EXPECT_NE(params.find("IniFileName='C:\\it&apos;s &lt;a&gt; &amp; &quot;b&quot;\\R.ini'"), std::string::npos)
      << params;
  // The search starts two bytes past the blank and quote that open the request, so the next quote
  // found must be the line's last byte.
  const std::string line = LauncherCheckCommandLine("C:\\L.exe", "u", "C:\\a\"b\\R.ini", 1);
  // One opening and one closing quote around the request: nothing inside can end it early.
  EXPECT_EQ(line.find('"', line.find(" \"") + 2), line.size() - 1) << line;
}

// Exit code 0 answers 1, codes 40 and 41 answer 2, and 42 answers 3. Every other code listed, and
// having no code at all, answers 5.
TEST(Launcher, AnswerFromExitCode) {
  struct Case {
    std::optional<unsigned long> code;
    int answer;
  } cases[] = {{0ul, 1}, {40ul, 2}, {41ul, 2}, {42ul, 3}, {1ul, 5}, {43ul, 5}, {259ul, 5}, {std::nullopt, 5}};
  for (const auto& c : cases) EXPECT_EQ(LauncherAnswer(c.code), c.answer);
}

// Exactly one backslash joins the two parts, whether both parts, only the first, or neither brings
// one.
TEST(Launcher, JoinWithOneBackslash) {
  EXPECT_EQ(JoinWithOneBackslash("C:\\Data\\", "\\NORVALE"), "C:\\Data\\NORVALE");
  EXPECT_EQ(JoinWithOneBackslash("C:\\Data", "NORVALE"), "C:\\Data\\NORVALE");
  EXPECT_EQ(JoinWithOneBackslash("C:\\Data\\", "NORVALE"), "C:\\Data\\NORVALE");
}

// The probe is asked until it first reports true, here on the third call. Then the connected
// callback runs once, the grace callback never runs, and the wait ends by itself.
TEST(NetworkWait, ReportsTheConnectionOnce) {
  std::atomic<int> looks{0};
  std::atomic<int> connected{0};
  std::atomic<int> grace{0};
  NetworkWait wait([&] { return ++looks >= 3; }, {[&] { ++connected; }, [&] { ++grace; }}, std::chrono::seconds(30),
                   std::chrono::milliseconds(1));
  ASSERT_TRUE(wait.Start());
  // The loop polls for up to about two seconds for the wait thread to finish.
  for (int i = 0; i < 2000 && wait.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(wait.Running());
  EXPECT_EQ(connected.load(), 1);
  EXPECT_EQ(grace.load(), 0);
  EXPECT_EQ(looks.load(), 3);
}

// With a 20 ms grace and a probe that stays false, the grace callback fires once and the wait
// keeps looking. The extra 50 ms shows that no second grace report follows.
TEST(NetworkWait, WithoutConnectionTheGraceEndsOnceAndTheWaitGoesOn) {
  std::atomic<bool> online{false};
  std::atomic<int> connected{0};
  std::atomic<int> grace{0};
  NetworkWait wait([&] { return online.load(); }, {[&] { ++connected; }, [&] { ++grace; }},
                   std::chrono::milliseconds(20), std::chrono::milliseconds(1));
  ASSERT_TRUE(wait.Start());
  // A second Start while a wait is running is refused.
  EXPECT_FALSE(wait.Start());  // one wait at a time
  for (int i = 0; i < 2000 && grace.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(grace.load(), 1);
  EXPECT_TRUE(wait.Running());
  // Once the probe turns true, the connected callback runs once and the wait ends. After that,
  // Start may be called again, and this time the connection is reported at once.
  online = true;
  for (int i = 0; i < 2000 && wait.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(connected.load(), 1);
  EXPECT_EQ(grace.load(), 1);
  ASSERT_TRUE(wait.Start());  // again after a resume
  for (int i = 0; i < 2000 && wait.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(connected.load(), 2);
}

// The probe never succeeds and the grace lasts 30 s, so no callback is due. Stop must end the wait
// mid-pace, and neither callback may run.
TEST(NetworkWait, StopEndsAQuietWaitWithoutReports) {
  std::atomic<int> reports{0};
  NetworkWait wait([] { return false; }, {[&] { ++reports; }, [&] { ++reports; }}, std::chrono::seconds(30),
                   std::chrono::seconds(10));
  ASSERT_TRUE(wait.Start());
  const auto before = std::chrono::steady_clock::now();
  wait.Stop();
  EXPECT_FALSE(wait.Running());
  EXPECT_EQ(reports.load(), 0);
  // Stop does not sit out the pace between looks (a 10 s pace would show here).
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}
