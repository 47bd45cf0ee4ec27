// The portable rules of the HTTP client, the relay's web API and the usage record, without a network:
// the web API calls run against a stand-in for HttpGet that records what it was asked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/local_settings.h"
#include "base/registry.h"
#include "store/http_client.h"
#include "store/identity.h"
#include "store/usage_log.h"
#include "store/web_api.h"

using namespace VuzErurid::Controller;

namespace {

// One URL with its expected split. The part fields are compared only when valid is true; refused
// rows leave them empty or zero.
struct UrlCase {
  const char* url;
  bool valid;
  bool secure;
  const char* host;
  int port;
  const char* target;
};

TEST(HttpUrl, SplitsOrRefuses) {
  const UrlCase cases[] = {
      {"http://127.0.0.1/", true, false, "127.0.0.1", 80, "/"},
      {"https://api.example.org", true, true, "api.example.org", 443, "/"},
      {"HTTPS://Api.Example.org:8443/remote/findRelay.php", true, true, "Api.Example.org", 8443,
       "/remote/findRelay.php"},
      {"http://h:65535/p?udid=ab&pincode=42", true, false, "h", 65535, "/p?udid=ab&pincode=42"},
      {"http://h?x=1", true, false, "h", 80, "/?x=1"},
      {"http://h/p#fragment", true, false, "h", 80, "/p"},
      {"http://[::1]:8080/x", true, false, "[::1]", 8080, "/x"},
      {"ftp://h/file", false, false, "", 0, ""},
      {"file:///etc/passwd", false, false, "", 0, ""},
      {"http://", false, false, "", 0, ""},
      {"http:///path", false, false, "", 0, ""},
      {"http://h:0/", false, false, "", 0, ""},
      {"http://h:65536/", false, false, "", 0, ""},
      {"http://h:99999999999/", false, false, "", 0, ""},
      {"http://h:/", false, false, "", 0, ""},
      {"http://h:8a/", false, false, "", 0, ""},
      {"http://user:pw@h/", false, false, "", 0, ""},
      {"http://h/a b", false, false, "", 0, ""},
      {"http://h/a\r\nHost: other", false, false, "", 0, ""},
      {"http://h\xC3\xA9/", false, false, "", 0, ""},
      {"http://[::1/", false, false, "", 0, ""},
      {"http://[zz]/", false, false, "", 0, ""},
      {"http://h!/", false, false, "", 0, ""},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    HttpUrl parts;
    // ASSERT stops the whole test at the first row whose validity differs, so parts are never
    // compared for a row with the wrong outcome.
    ASSERT_EQ(ParseHttpUrl(c.url, parts), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(parts.secure, c.secure);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.target, c.target);
  }
}

// An URL that cannot be split gives an empty body and status 0. This holds whether the timeout is
// 1000 or 0.
TEST(HttpUrl, OtherSchemesFailWithoutAnyRequest) {
  // "ftp" cannot even be split, so HttpGet returns before any connection is tried.
  int status = 123;
  EXPECT_EQ(HttpGet("ftp://127.0.0.1:21/file", status, 1000), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(HttpGet("", status, 0), "");
  EXPECT_EQ(status, 0);
}

// IsTextContentType accepts, in any case, a type starting with "text/" or "application/json", with
// or without parameters after ';'. A bare "text", a leading space, other application types and an
// empty value are refused.
TEST(HttpContentType, TextAndJsonAreRead) {
  const std::pair<const char*, bool> cases[] = {
      {"text/xml", true},
      {"Text/xml", true},
      {"TEXT/HTML; charset=utf-8", true},
      {"text/", true},
      {"application/json", true},
      {"application/json; charset=UTF-8", true},
      {"Application/JSON", true},
      {"application/xml", false},
      {"application/javascript", false},
      {"image/png", false},
      {"text", false},
      {" text/xml", false},
      {"", false},
  };
  for (const auto& [type, read] : cases) {
    EXPECT_EQ(IsTextContentType(type), read) << type;
  }
}

// RedirectTarget returns the full URL to follow, or an empty string to refuse. Only an https
// Location is taken, with surrounding spaces trimmed. An absolute path from an https origin is
// rebuilt on the same host and port. Plain http in any case, scheme-relative "//", relative paths
// and other schemes are refused. From a plain http origin even an absolute path is refused,
// because it would stay on http.
TEST(HttpRedirect, OnlyToHttps) {
  HttpUrl secure;
  ASSERT_TRUE(ParseHttpUrl("https://api.example.org:8443/remote/a", secure));
  HttpUrl plain;
  ASSERT_TRUE(ParseHttpUrl("http://api.example.org/remote/a", plain));
  struct Case {
    const HttpUrl* from;
    const char* location;
    const char* target;
  };
  const Case cases[] = {
      {&secure, "https://other.example.org/x", "https://other.example.org/x"},
      {&secure, " https://other.example.org/x ", "https://other.example.org/x"},
      {&secure, "/remote/b?q=1", "https://api.example.org:8443/remote/b?q=1"},
      {&secure, "http://other.example.org/x", ""},
      {&secure, "HTTP://other.example.org/x", ""},
      {&secure, "//other.example.org/x", ""},
      {&secure, "relative/x", ""},
      {&secure, "ftp://other.example.org/x", ""},
      {&secure, "", ""},
      {&plain, "https://api.example.org/x", "https://api.example.org/x"},
      {&plain, "/remote/b", ""},
      {&plain, "http://api.example.org/x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedirectTarget(*c.from, c.location), c.target) << c.location;
  }
  HttpUrl standardPort;
  ASSERT_TRUE(ParseHttpUrl("https://h/a", standardPort));
  EXPECT_EQ(RedirectTarget(standardPort, "/b"), "https://h/b");
}

// Only A-Z, a-z, 0-9 and "-._~" pass through. Every other byte becomes %XX in upper-case hex, one
// escape per byte, so a three-byte sequence gives three escapes. "+" becomes %2B and so is never
// read back as a space.
TEST(PercentEncoding, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(PercentEncode("a b&c=d?e/f#g%h+i"), "a%20b%26c%3Dd%3Fe%2Ff%23g%25h%2Bi");
  EXPECT_EQ(PercentEncode("\xED\x95\x9C"), "%ED%95%9C");
  // The explicit length of 3 keeps the embedded NUL, which a plain literal would end at.
  EXPECT_EQ(PercentEncode(std::string("\0\r\n", 3)), "%00%0D%0A");
  EXPECT_EQ(PercentEncode(""), "");
}

// IsUnicastIpv4 wants exactly four decimal parts of 0..255, with no leading zeros, signs, spaces
// or empty parts. The first part must lie in 1..223, which refuses 0.x.x.x, 224-239, 240 and
// above, and the broadcast address.
TEST(RelayReplies, Ipv4UnicastAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},
      {"10.1.2.3", true},
      {"1.0.0.0", true},
      {"223.255.255.255", true},
      {"0.0.0.0", false},
      {"0.1.2.3", false},
      {"224.0.0.1", false},
      {"239.1.1.1", false},
      {"240.0.0.1", false},
      {"255.255.255.255", false},
      {"256.1.1.1", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"1.2.3.", false},
      {".1.2.3", false},
      {"01.2.3.4", false},
      {"1.2.3.04", false},
      {"1.2.3.4 ", false},
      {"+1.2.3.4", false},
      {"1..3.4", false},
      {"relay.example.org", false},
      {"::1", false},
      {"", false},
      {"1234.1.1.1", false},
  };
  for (const auto& [text, unicast] : cases) {
    EXPECT_EQ(IsUnicastIpv4(text), unicast) << text;
  }
}

// Wraps the inner elements in an XML declaration and a <root> element; the reply parsers read the
// children of root.
std::string Xml(const std::string& inner) { return "<?xml version=\"1.0\"?><root>" + inner + "</root>"; }

// A reply needs both ip and port under root, in either order, and other elements are ignored. The
// port must be plain decimal text in 1..65535, and the ip must pass IsUnicastIpv4.
TEST(RelayReplies, FindRelay) {
  const auto ok = ParseFindRelayReply(Xml("<ip>10.0.0.7</ip><port>7000</port>"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->address, "10.0.0.7");
  EXPECT_EQ(ok->port, 7000);
  const auto highest = ParseFindRelayReply(Xml("<port>65535</port><ip>1.2.3.4</ip><extra/>"));
  ASSERT_TRUE(highest);
  EXPECT_EQ(highest->port, 65535);

  const char* const refused[] = {
      "<ip>10.0.0.7</ip><port></port>",  // empty port, though ip is there
      "<ip>10.0.0.7</ip><port/>",
      "<ip>10.0.0.7</ip>",
      "<port>7000</port>",
      "<ip></ip><port>7000</port>",
      "<ip>10.0.0.7</ip><port>65536</port>",  // would wrap to 0 in 16 bits
      "<ip>10.0.0.7</ip><port>72535</port>",  // would wrap to 7000
      "<ip>10.0.0.7</ip><port>0</port>",
      "<ip>10.0.0.7</ip><port>-1</port>",
      "<ip>10.0.0.7</ip><port>70a</port>",
      "<ip>10.0.0.7</ip><port><b>7000</b></port>",
      "<ip>255.255.255.255</ip><port>7000</port>",
      "<ip>relay.example.org</ip><port>7000</port>",
  };
  for (const char* inner : refused) {
    EXPECT_FALSE(ParseFindRelayReply(Xml(inner))) << inner;
  }
  // The outer element must be named root and must be closed. Text that is not XML, and an empty
  // body, are refused.
  EXPECT_FALSE(ParseFindRelayReply("<other><ip>10.0.0.7</ip><port>7000</port></other>"));
  EXPECT_FALSE(ParseFindRelayReply("<root><ip>10.0.0.7</ip><port>7000</port>"));
  EXPECT_FALSE(ParseFindRelayReply("not xml at all"));
  EXPECT_FALSE(ParseFindRelayReply(""));
  // A good answer inside a document nested far too deep is refused whole, before any recursion.
  std::string deep = "<root><ip>10.0.0.7</ip><port>7000</port>";
  // Appends 60000 open <x> elements after the answer.
  for (int i = 0; i < 60000; ++i) deep += "<x>";
  EXPECT_FALSE(ParseFindRelayReply(deep + "</root>"));
}

// The pincode is read as decimal 0..9999 and padded with zeros to four digits: "7" gives "0007"
// and "0" gives "0000". More than four digits, a sign, letters or empty text are refused. The
// alivetime must be non-negative decimal, and 0 is allowed; an empty value, "5m", "-1" and
// "1234567890" are refused.
TEST(RelayReplies, GetPincode) {
  struct Case {
    const char* pincode;
    const char* alivetime;
    // nullopt means the reply is refused, and life is then not checked.
    std::optional<std::string> text;
    int life;
  };
  const Case cases[] = {
      {"7", "300", "0007", 300},
      {"42", "60", "0042", 60},
      {"0042", "1", "0042", 1},
      {"9999", "0", "9999", 0},
      {"0", "300", "0000", 300},
      {"12345", "300", std::nullopt, 0},
      {"-7", "300", std::nullopt, 0},
      {"7a", "300", std::nullopt, 0},
      {"", "300", std::nullopt, 0},
      {"7", "", std::nullopt, 0},
      {"7", "5m", std::nullopt, 0},
      {"7", "-1", std::nullopt, 0},
      {"7", "1234567890", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::string body =
        Xml(std::string("<pincode>") + c.pincode + "</pincode><alivetime>" + c.alivetime + "</alivetime>");
    SCOPED_TRACE(body);
    const auto grant = ParseGetPincodeReply(body);
    ASSERT_EQ(grant.has_value(), c.text.has_value());
    if (!grant) continue;
    EXPECT_EQ(grant->pincode, *c.text);
    EXPECT_EQ(grant->lifeSeconds, c.life);
  }
  // A reply without alivetime is refused even though its pincode is good.
  EXPECT_FALSE(ParseGetPincodeReply(Xml("<pincode>7</pincode>")));
}

// Only retVal text of exactly "0" counts as success. "00", an empty value, a differently cased
// element name, padded text and a root with no retVal all fail.
TEST(RelayReplies, DeletePincode) {
  EXPECT_TRUE(ParseDeletePincodeReply(Xml("<retVal>0</retVal>")));
  for (const char* inner : {"<retVal>1</retVal>", "<retVal>00</retVal>", "<retVal></retVal>", "<retval>0</retval>",
                            "<retVal> 0x</retVal>", ""}) {
    EXPECT_FALSE(ParseDeletePincodeReply(Xml(inner))) << inner;
  }
}

// A stand-in for HttpGet: answers every request with one reply and records the requests.
struct FakeWeb {
  // The status handed back for every request.
  int status = 200;
  std::string body;
  // Each request's URL and timeout, in call order.
  std::vector<std::pair<std::string, int>> asked;

  // The lambda captures this, so the FakeWeb must outlive every RelayWebApi holding the fetch. It
  // reads status and body at call time, so changes between calls apply to the next request.
  HttpFetch Fetch() {
    return [this](const std::string& url, int& replyStatus, int timeoutMs) {
      asked.emplace_back(url, timeoutMs);
      replyStatus = status;
      return body;
    };
  }
};

// A 64-character PC id, sent as the udid query value.
const std::string kPcId(64, 'c');

// The base address has a trailing slash, yet the expected URLs have no double slash before
// "remote". The pincode "0042" goes out as "42", with its leading zeros dropped. All three calls
// use a 1000 ms timeout.
TEST(RelayWebApi, RequestsAndResults) {
  FakeWeb web;
  const RelayWebApi api("https://api.example.org/", web.Fetch());

  web.body = Xml("<ip>10.9.8.7</ip><port>7100</port>");
  std::string address;
  std::uint16_t port = 0;
  ASSERT_TRUE(api.FindRelay(address, port));
  EXPECT_EQ(address, "10.9.8.7");
  EXPECT_EQ(port, 7100);

  web.body = Xml("<pincode>7</pincode><alivetime>300</alivetime>");
  std::string pincode;
  int life = 0;
  ASSERT_TRUE(api.GetPincode(kPcId, pincode, life));
  EXPECT_EQ(pincode, "0007");
  EXPECT_EQ(life, 300);

  web.body = Xml("<retVal>0</retVal>");
  EXPECT_TRUE(api.DeletePincode(kPcId, "0042"));

  const std::vector<std::pair<std::string, int>> expected = {
      {"https://api.example.org/remote/findRelay.php", 1000},
      {"https://api.example.org/remote/getPincode.php?udid=" + kPcId, 1000},
      {"https://api.example.org/remote/delPincode.php?udid=" + kPcId + "&pincode=42", 1000},
  };
  EXPECT_EQ(web.asked, expected);
}

// The base address has no trailing slash here.
TEST(RelayWebApi, FailuresLeaveResultsAlone) {
  FakeWeb web;
  const RelayWebApi api("https://api.example.org", web.Fetch());
  std::string address = "unchanged";
  std::uint16_t port = 1;
  std::string pincode = "unchanged";
  int life = -1;

  // Even with a good body, a status other than 200 makes each call fail.
  web.status = 404;  // a good body with another status is not used
  web.body = Xml("<ip>10.9.8.7</ip><port>7100</port>");
  EXPECT_FALSE(api.FindRelay(address, port));
  web.body = Xml("<pincode>7</pincode><alivetime>300</alivetime>");
  EXPECT_FALSE(api.GetPincode(kPcId, pincode, life));
  web.body = Xml("<retVal>0</retVal>");
  EXPECT_FALSE(api.DeletePincode(kPcId, "1234"));

  // With status 200 and an empty body, parsing fails. The outputs keep the values set before the
  // calls.
  web.status = 200;
  web.body = "";
  EXPECT_FALSE(api.FindRelay(address, port));
  EXPECT_FALSE(api.GetPincode(kPcId, pincode, life));
  EXPECT_EQ(address, "unchanged");
  EXPECT_EQ(port, 1);
  EXPECT_EQ(pincode, "unchanged");
  EXPECT_EQ(life, -1);
  // Five requests were made: the three with status 404 plus FindRelay and GetPincode with the
  // empty body. A failing reply is therefore still a request that was sent.
  EXPECT_EQ(web.asked.size(), 5u);
}

// Covers an empty base address, a base of "/", plain http bases and malformed pincodes. The final
// check on an empty asked list proves none of these cases reached the fetch.
TEST(RelayWebApi, NothingIsSentWithoutAnAddressOrWithABadPincode) {
  FakeWeb web;
  web.body = Xml("<retVal>0</retVal>");
  const RelayWebApi none("", web.Fetch());
  std::string address;
  std::uint16_t port = 0;
  std::string pincode;
  int life = 0;
  EXPECT_FALSE(none.FindRelay(address, port));
  EXPECT_FALSE(none.GetPincode(kPcId, pincode, life));
  EXPECT_FALSE(none.DeletePincode(kPcId, "1234"));
  EXPECT_FALSE(RelayWebApi("/", web.Fetch()).FindRelay(address, port));

  // A plain http web API on the network is never asked: anyone on the path could name the relay.
  for (const char* open : {"http://api.example.org", "http://10.0.0.7:8080", "http://localhost"}) {
    const RelayWebApi plain(open, web.Fetch());
    EXPECT_FALSE(plain.FindRelay(address, port)) << open;
    EXPECT_FALSE(plain.GetPincode(kPcId, pincode, life)) << open;
    EXPECT_FALSE(plain.DeletePincode(kPcId, "1234")) << open;
  }

  const RelayWebApi api("https://api.example.org", web.Fetch());
  // A pincode must be one to four digits: empty text, five digits, a letter, a sign or a leading
  // space stop DeletePincode before any request.
  for (const char* bad : {"", "12345", "12a4", "-1", " 123"}) {
    EXPECT_FALSE(api.DeletePincode(kPcId, bad)) << bad;
  }
  EXPECT_TRUE(web.asked.empty());
}

// An exception from the fetch turns into a false return; it does not propagate out of FindRelay.
TEST(RelayWebApi, AFetchThatThrowsIsAFailure) {
  const RelayWebApi api("https://api.example.org",
                        [](const std::string&, int&, int) -> std::string { throw std::runtime_error("no network"); });
  std::string address;
  std::uint16_t port = 0;
  EXPECT_FALSE(api.FindRelay(address, port));
}

// A null lookup leaves both built-in addresses. The lookup is asked for "WebApiUrl" first and then
// "UsageLogUrl". Only a non-empty value replaces the built-in address; an empty string or nullopt
// keeps it. A plain http usage-log address is taken as given at this step.
TEST(WebServiceAddresses, SettingsReplaceTheBuiltInAddresses) {
  const WebServiceAddresses builtIn = BuiltInWebServiceAddresses();
  const WebServiceAddresses unchanged = ResolveWebServiceAddresses(nullptr);
  EXPECT_EQ(unchanged.webApi, builtIn.webApi);
  EXPECT_EQ(unchanged.usageLog, builtIn.usageLog);

  std::vector<std::string> names;
  const WebServiceAddresses own =
      ResolveWebServiceAddresses([&](const std::string& name) -> std::optional<std::string> {
        names.push_back(name);
        if (name == "WebApiUrl") return std::string("https://relay.home.test");
        return std::string();  // an empty setting keeps the built-in address
      });
  EXPECT_EQ(own.webApi, "https://relay.home.test");
  EXPECT_EQ(own.usageLog, builtIn.usageLog);
  EXPECT_EQ(names, (std::vector<std::string>{"WebApiUrl", "UsageLogUrl"}));

  const WebServiceAddresses log = ResolveWebServiceAddresses([](const std::string& name) -> std::optional<std::string> {
    if (name == "UsageLogUrl") return std::string("http://log.home.test/remote");
    return std::nullopt;
  });
  EXPECT_EQ(log.webApi, builtIn.webApi);
  EXPECT_EQ(log.usageLog, "http://log.home.test/remote");
}

// The temporary folder is emptied first, so a leftover from an earlier run cannot change the
// result. The setting is written through the local settings file in that folder, and
// ConfiguredWebServiceAddresses is expected to read it back.
TEST(WebServiceAddresses, TheSettingsFileAndThisPcFillTheRequests) {
  const auto folder = std::filesystem::temp_directory_path() / "duv-web-settings-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  VuzErurid::UseDataFolder(folder.string());
  VuzErurid::WriteLocalSetting("WebApiUrl", "https://relay.home.test");
  EXPECT_EQ(ConfiguredWebServiceAddresses().webApi, "https://relay.home.test");

  const char* key = "SOFTWARE\\NORVALE\\DuvOdedov2";
  ASSERT_TRUE(VuzErurid::WriteRegistryText(VuzErurid::RegistryRoot::LocalMachine, key, "packagename", "netcafe"));
  const UsageRecord record = MakeUsageRecord("ko");
  // The registry value is deleted right after the record is made and before any check, so a failed
  // expectation cannot leave it in LocalMachine.
  VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, key, "packagename");
  EXPECT_EQ(record.packageName, "netcafe");
  EXPECT_EQ(record.language, "ko");
  EXPECT_EQ(record.version, VuzErurid::GetOwnVersion());
  EXPECT_EQ(record.installationId, VuzErurid::GetInstallationId());
  // The installation id is 32 characters long.
  EXPECT_EQ(record.installationId.size(), 32u);

  // The data folder is set to an empty path before the folder is removed.
  VuzErurid::UseDataFolder("");
  std::filesystem::remove_all(folder);
}

// The URL is the base plus "/playing?", then guid, build, version, os and lang, in that order. A
// trailing slash on the base gives the same URL, and an empty base gives an empty URL. Spaces are
// removed from os ("windows 7 64bit" becomes "windows764bit").
TEST(UsageLog, Url) {
  const UsageRecord record{"0123456789abcdef0123456789abcdef", "", "2.0.1.7", "windows 7 64bit", "en"};
  EXPECT_EQ(BuildUsageLogUrl("http://log.example.org/remote", record),
            "http://log.example.org/remote/playing?guid=0123456789abcdef0123456789abcdef&build=&version=2.0.1.7"
            "&os=windows764bit&lang=en");
  EXPECT_EQ(BuildUsageLogUrl("http://log.example.org/remote/", record),
            BuildUsageLogUrl("http://log.example.org/remote", record));
  EXPECT_EQ(BuildUsageLogUrl("", record), "");

  // Spaces are removed from build ("net cafe" becomes "netcafe") but percent-encoded in version
  // ("1.0 beta" becomes "1.0%20beta"). "&", "=" and "#" are encoded, so a value cannot start a new
  // parameter or a fragment.
  const UsageRecord odd{"g&x=1", "net cafe", "1.0 beta", "windows 10 32bit", "ko#x"};
  EXPECT_EQ(BuildUsageLogUrl("http://h/remote", odd),
            "http://h/remote/playing?guid=g%26x%3D1&build=netcafe&version=1.0%20beta&os=windows1032bit&lang=ko%23x");
}

// SendUsageLog returns true once the send is started, and the fetch runs elsewhere. The test waits
// up to 60 seconds on the promise the fetch fulfils.
TEST(UsageLog, SentOnceInTheBackground) {
  struct Shared {
    std::mutex lock;
    std::vector<std::pair<std::string, int>> asked;
    std::promise<void> done;
  };
  // The lambda copies this shared_ptr, so Shared stays alive as long as any copy of the fetch
  // exists, even after the test returns. The mutex orders the fetch's writes against the test's
  // reads.
  auto shared = std::make_shared<Shared>();
  const UsageRecord record{"id", "", "1.0.0.0", "windows 10 64bit", "ko"};
  ASSERT_TRUE(SendUsageLog("http://log.example.org/remote", record,
                           [shared](const std::string& url, int& status, int timeoutMs) {
                             const std::lock_guard<std::mutex> hold(shared->lock);
                             shared->asked.emplace_back(url, timeoutMs);
                             status = 200;
                             shared->done.set_value();
                             return std::string("ok");
                           }));
  auto done = shared->done.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const std::lock_guard<std::mutex> hold(shared->lock);
  ASSERT_EQ(shared->asked.size(), 1u);
  EXPECT_EQ(shared->asked[0].first, BuildUsageLogUrl("http://log.example.org/remote", record));
  // The fetch was given a timeout of 0 and the URL BuildUsageLogUrl makes from the same base and
  // record.
  EXPECT_EQ(shared->asked[0].second, 0);
}

// With an empty address SendUsageLog returns false, and the fetch has not been called by the time
// it returns.
TEST(UsageLog, NothingStartsWithoutAnAddress) {
  bool called = false;
  EXPECT_FALSE(SendUsageLog("", UsageRecord{}, [&called](const std::string&, int&, int) {
    called = true;
    return std::string();
  }));
  EXPECT_FALSE(called);
}

}  // namespace
