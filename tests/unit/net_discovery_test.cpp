#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "net/adapters.h"
#include "net/network_finder.h"
#include "net/socket.h"

using namespace VuzErurid::Controller;

namespace {

// Everything here stays on loopback. The finder binds 127.0.0.1 and its fake adapters are 127.x.x.x/8, so
// it announces to 127.255.255.255, where the tests listen on the finder's port (a socket bound to
// 127.0.0.1 does not hear broadcasts).
constexpr std::uint32_t kFinderAddress = sock::kLoopback;  // 127.0.0.1
constexpr std::uint32_t kLoopbackBroadcast = 0x7FFFFFFFu;  // 127.255.255.255
constexpr int kArrivalMs = 5000;  // upper bound for a datagram that must come; passes as soon as it does
constexpr int kSilenceMs = 200;   // how long "nothing came" is watched for

const std::string kUdid = "6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b";
const std::string kName = "B\xC3\xBCro-PC";  // UTF-8 goes out unchanged
constexpr int kTcpPort = 16003;

const std::string kAwake = "{\"cmd\":\"awake\",\"name\":\"" + kName +
                           "\",\"platform\":\"windows\",\"port\":\"16003\",\"udid\":\"" + kUdid + "\"}\n";
const std::string kClose = "{\"cmd\":\"close\",\"platform\":\"windows\",\"udid\":\"" + kUdid + "\"}\n";
const std::string kAck = "{\"cmd\":\"ack\",\"name\":\"" + kName +
                         "\",\"platform\":\"windows\",\"port\":\"16003\",\"udid\":\"" + kUdid + "\"}\n";
const std::string kFindHost = "{\"cmd\":\"find\",\"target\":\"host\"}\n";

struct Received {
  std::string text;
  std::uint16_t fromPort = 0;
};

enum class Share { No, Reuse, Exclusive };

class Udp {
 public:
  explicit Udp(std::uint32_t address, std::uint16_t port = 0, Share share = Share::No) {
    sock::Startup();
    s.Reset(sock::CreateUdp());
    if (share == Share::Reuse) sock::SetReuseAddr(s.Get());
    if (share == Share::Exclusive) sock::SetExclusiveAddrUse(s.Get());
    if (!s.IsValid() || !sock::Bind(s.Get(), address, port)) {
      throw std::runtime_error("cannot bind a loopback UDP socket");
    }
  }
  Udp(const Udp&) = delete;
  Udp& operator=(const Udp&) = delete;

  SocketHandle handle() const { return s.Get(); }
  std::uint16_t port() const { return sock::LocalPort(s.Get()); }

  void SendTo(const std::string& bytes, std::uint32_t address, std::uint16_t port) const {
    ASSERT_EQ(sock::SendTo(s.Get(), bytes.data(), bytes.size(), address, port), static_cast<long>(bytes.size()));
  }

  std::optional<Received> Receive(int timeoutMs) const {
    for (;;) {
      if (sock::WaitReadable(s.Get(), timeoutMs) != 1) return std::nullopt;
      char buffer[2048];
      std::uint32_t address = 0;
      Received r;
      const long n = sock::RecvFrom(s.Get(), buffer, sizeof buffer, address, r.fromPort);
      // Winsock reports an earlier datagram to a closed port on the next receive; that is not an answer.
      if (n < 0 && sock::Classify(sock::LastError()) == SockError::ConnReset) continue;
      if (n < 0) return std::nullopt;
      r.text.assign(buffer, static_cast<std::size_t>(n));
      return r;
    }
  }

  std::string Text(int timeoutMs = kArrivalMs) const {
    const auto r = Receive(timeoutMs);
    return r ? r->text : "<nothing>";
  }

  bool Quiet(int timeoutMs = kSilenceMs) const { return sock::WaitReadable(s.Get(), timeoutMs) == 0; }

 private:
  ScopedSocket s;  // closed with the object, also when the constructor throws
};

std::uint16_t FreeLoopbackPort() { return Udp(kFinderAddress).port(); }

// `count` adapters 127.0.0.1/8, 127.0.0.2/8, ...: each one's directed broadcast is 127.255.255.255.
// `reads` counts the enumerations, one per announcement.
DiscoveryNetwork OnLoopback(int count, std::atomic<int>* reads = nullptr) {
  DiscoveryNetwork n;
  n.bindAddress = kFinderAddress;
  n.sharePort = true;
  n.adapters = [count, reads](std::vector<_NetworkAdapter>& out) {
    if (reads != nullptr) ++*reads;
    for (int i = 1; i <= count; ++i) {
      _NetworkAdapter a;
      const AdapterRecord record{
          "lo", "test", "127.0.0." + std::to_string(i), "255.0.0.0", {0x00, 0x16, 0x3E, 0, 0, 1}};
      if (!MakeNetworkAdapter(record, a)) throw std::logic_error("test adapter refused");
      out.push_back(a);
    }
    return static_cast<int>(out.size());
  };
  return n;
}

// Hears what the finder announces on `port`.
struct Listener : Udp {
  explicit Listener(std::uint16_t port) : Udp(kLoopbackBroadcast, port, Share::Reuse) {}
};

std::string Dotted(const Ipv4Bytes& b) {
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

std::string FindWithPort(const std::string& port) {
  return "{\"cmd\":\"find\",\"port\":\"" + port + "\",\"target\":\"host\"}\n";
}

// A valid "find" for the host of exactly `size` bytes, padded with white space inside the object.
std::string PaddedFind(std::size_t size) {
  const std::string head = "{\"cmd\":\"find\",";
  const std::string tail = "\"target\":\"host\"}\n";
  return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

// True when a fresh UDP socket can bind 127.0.0.1:`port`, that is when no open socket holds the port.
bool LoopbackPortFree(std::uint16_t port) {
  const ScopedSocket probe(sock::CreateUdp());
  sock::SetExclusiveAddrUse(probe.Get());
  return probe.IsValid() && sock::Bind(probe.Get(), sock::kLoopback, port);
}

}  // namespace

// ---- adapters ----

TEST(ScopedSocket, ClosesItsSocketOnceAndNeverAfterHandingItOn) {
  sock::Startup();
  ScopedSocket first(sock::CreateUdp());
  ASSERT_TRUE(first.IsValid());
  ASSERT_TRUE(sock::Bind(first.Get(), sock::kLoopback, 0));
  const SocketHandle handle = first.Get();
  const std::uint16_t port = sock::LocalPort(handle);
  ASSERT_NE(port, 0);
  EXPECT_FALSE(LoopbackPortFree(port));

  // A move hands the socket on open; the source no longer owns it.
  ScopedSocket second(std::move(first));
  EXPECT_FALSE(first.IsValid());
  EXPECT_EQ(second.Get(), handle);
  EXPECT_FALSE(LoopbackPortFree(port));

  // Release gives it up without closing it.
  const SocketHandle released = second.Release();
  EXPECT_EQ(released, handle);
  EXPECT_FALSE(second.IsValid());
  EXPECT_FALSE(LoopbackPortFree(port));

  // A new owner closes it when it goes out of scope.
  { const ScopedSocket owner(released); }
  EXPECT_TRUE(LoopbackPortFree(port));

  // Reset closes what is held at once; move assignment closes the target's own socket first.
  ScopedSocket third(sock::CreateUdp());
  ASSERT_TRUE(sock::Bind(third.Get(), sock::kLoopback, port));
  EXPECT_FALSE(LoopbackPortFree(port));
  third.Reset();
  EXPECT_FALSE(third.IsValid());
  EXPECT_TRUE(LoopbackPortFree(port));

  ScopedSocket fourth(sock::CreateUdp());
  ASSERT_TRUE(sock::Bind(fourth.Get(), sock::kLoopback, port));
  fourth = ScopedSocket(sock::CreateUdp());
  EXPECT_TRUE(fourth.IsValid());
  EXPECT_TRUE(LoopbackPortFree(port));
}

TEST(Adapters, UsableAdaptersGetTheirAddressArithmeticAndTexts) {
  struct Row {
    std::string address, mask;
    std::vector<std::uint8_t> mac;
    std::string macText, network, host, broadcast;
    int isPrivate;
  };
  const Row rows[] = {
      {"192.168.1.20",
       "255.255.255.0",
       {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E},
       "00.1A.2B.3C.4D.5E",
       "192.168.1.0",
       "0.0.0.20",
       "192.168.1.255",
       1},
      {"10.1.2.3",
       "255.0.0.0",
       {0x00, 0x16, 0x3E, 0x00, 0x00, 0x01},
       "00.16.3E.00.00.01",
       "10.0.0.0",
       "0.1.2.3",
       "10.255.255.255",
       1},
      {"172.16.5.4",
       "255.240.0.0",
       {0x08, 0, 0, 0, 0, 1},
       "08.00.00.00.00.01",
       "172.16.0.0",
       "0.0.5.4",
       "172.31.255.255",
       1},
      {"172.31.200.1",
       "255.255.0.0",
       {0x00, 0x50, 0x57, 1, 2, 3},
       "00.50.57.01.02.03",
       "172.31.0.0",
       "0.0.200.1",
       "172.31.255.255",
       1},
      {"172.32.0.9",
       "255.255.0.0",
       {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03},
       "AB.CD.EF.01.02.03",
       "172.32.0.0",
       "0.0.0.9",
       "172.32.255.255",
       0},
      {"172.15.0.9",
       "255.255.255.0",
       {0x00, 0x0C, 0x28, 0, 0, 1},
       "00.0C.28.00.00.01",
       "172.15.0.0",
       "0.0.0.9",
       "172.15.0.255",
       0},
      {"192.169.0.1",
       "255.255.0.0",
       {0x01, 0, 0, 0, 0, 1},
       "01.00.00.00.00.01",
       "192.169.0.0",
       "0.0.0.1",
       "192.169.255.255",
       0},
      {"203.0.113.77", "255.255.255.192", {}, "00.00.00.00.00.00", "203.0.113.64", "0.0.0.13", "203.0.113.127", 0},
      {"11.0.0.1",
       "255.255.255.255",
       {0x00, 0x05, 0x68, 9, 9, 9},
       "00.05.68.09.09.09",
       "11.0.0.1",
       "0.0.0.0",
       "11.0.0.1",
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + "/" + row.mask);
    _NetworkAdapter a;
    ASSERT_TRUE(MakeNetworkAdapter({"{GUID-1}", "Ethernet \xC3\xA9", row.address, row.mask, row.mac}, a));
    EXPECT_EQ(a.adapterName, "{GUID-1}");
    EXPECT_EQ(a.description, "Ethernet \xC3\xA9");
    EXPECT_EQ(a.address, row.address);
    EXPECT_EQ(a.mac, row.macText);
    EXPECT_EQ(Dotted(a.addressBytes), row.address);
    EXPECT_EQ(Dotted(a.maskBytes), row.mask);
    EXPECT_EQ(Dotted(a.networkBytes), row.network);
    EXPECT_EQ(Dotted(a.hostBytes), row.host);
    EXPECT_EQ(a.broadcast, row.broadcast);
    EXPECT_EQ(a.isPrivate, row.isPrivate);
  }
}

TEST(Adapters, LinkLocalUnsetLocallyAdministeredAndVirtualAdaptersAreSkipped) {
  const std::vector<std::uint8_t> physical = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const struct {
    const char* why;
    std::string address;
    std::vector<std::uint8_t> mac;
  } rows[] = {
      {"link-local", "169.254.10.20", physical},
      {"no address", "0.0.0.0", physical},
      {"locally administered 02", "192.168.1.20", {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"locally administered 06", "192.168.1.20", {0x06, 0, 0, 0, 0, 1}},
      {"locally administered 0A", "192.168.1.20", {0x0A, 0, 0, 0, 0, 1}},
      {"locally administered 0E", "192.168.1.20", {0x0E, 0, 0, 0, 0, 1}},
      {"locally administered F2", "192.168.1.20", {0xF2, 0, 0, 0, 0, 1}},
      {"VMware 00:1C:14", "192.168.1.20", {0x00, 0x1C, 0x14, 1, 2, 3}},
      {"VMware 00:0C:29", "192.168.1.20", {0x00, 0x0C, 0x29, 1, 2, 3}},
      {"VMware 00:50:56", "192.168.1.20", {0x00, 0x50, 0x56, 0xAA, 0xBB, 0xCC}},
      {"VMware 00:05:69", "192.168.1.20", {0x00, 0x05, 0x69, 1, 2, 3}},
      {"not an address", "192.168.1", physical},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    _NetworkAdapter a;
    a.address = "untouched";
    EXPECT_FALSE(MakeNetworkAdapter({"n", "d", row.address, "255.255.0.0", row.mac}, a));
    EXPECT_EQ(a.address, "untouched");
  }
}

TEST(Adapters, Ipv4TextIsStrictDottedDecimal) {
  const struct {
    const char* text;
    bool ok;
    std::uint32_t value;
  } rows[] = {
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFFu},
      {"192.168.1.20", true, 0xC0A80114u},
      {"256.0.0.1", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1..3.4", false, 0},
      {"1.2.3.4 ", false, 0},
      {"", false, 0},
      {"1.2.3.1000", false, 0},
      {"a.b.c.d", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::uint32_t value = 12345;
    EXPECT_EQ(ParseIpv4(row.text, value), row.ok);
    if (row.ok) {
      EXPECT_EQ(value, row.value);
      EXPECT_EQ(FormatIpv4(value), row.text);
    }
  }
}

TEST(Adapters, EnumerationAppendsUsableAdaptersAndCountsTheWholeArray) {
  // Only reads the machine's list; nothing is sent.
  std::vector<_NetworkAdapter> list(1);
  list[0].adapterName = "kept";
  const int count = EnumerateAdapters(list);
  EXPECT_EQ(list[0].adapterName, "kept");
  if (count == -1) {
    // No list at all (Windows reports "no data" when there is no adapter): nothing is appended.
    EXPECT_EQ(list.size(), 1u);
    return;
  }
  EXPECT_EQ(count, static_cast<int>(list.size()));
  for (std::size_t i = 1; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].adapterName);
    EXPECT_NE(list[i].addressBytes[0], 127) << "loopback listed";
    _NetworkAdapter again;
    // Whatever is listed passes the rules again from its own fields.
    std::vector<std::uint8_t> mac;
    for (std::size_t k = 0; k < list[i].mac.size(); k += 3) {
      mac.push_back(static_cast<std::uint8_t>(std::stoul(list[i].mac.substr(k, 2), nullptr, 16)));
    }
    ASSERT_TRUE(MakeNetworkAdapter(
        {list[i].adapterName, list[i].description, list[i].address, Dotted(list[i].maskBytes), mac}, again));
    EXPECT_EQ(again.broadcast, list[i].broadcast);
    EXPECT_EQ(again.mac, list[i].mac);
  }
}

TEST(Discovery, AnswerPortIsReadLikeAtoiAndTruncatedTo16Bits) {
  const struct {
    const char* text;
    std::uint16_t port;
  } rows[] = {
      {"", 0},
      {"0", 0},
      {"52000", 52000},
      {"  52000", 52000},
      {"\t+52000", 52000},
      {"52000x9", 52000},
      {"117536", 52000},
      {"-1", 65535},
      {"abc", 0},
      {"- 5", 0},
      {"65536", 0},
      {"99999999999999999999", 65535},  // 10^20 - 1: past int, the low 16 bits still count
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseAnswerPort(row.text), row.port);
  }
}

TEST(Discovery, DatagramTextEndsAtTheFirstNulAndOverLongDatagramsGiveNothing) {
  const std::string longest(CNetworkFinder::kMaxDatagram, 'x');
  const struct {
    std::string bytes;
    std::string text;
  } rows[] = {
      {"", ""},
      {"{\"cmd\":\"find\"}\n", "{\"cmd\":\"find\"}\n"},
      {std::string("{\"cmd\"\0:\"find\"}", 15), "{\"cmd\""},
      {std::string("\0rest", 5), ""},
      {longest, longest},
      {longest + "y", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes.size());
    EXPECT_EQ(DatagramText(row.bytes.data(), row.bytes.size()), row.text);
  }
}

// What the handler answers, for datagrams malformed in every way it must survive.
TEST(Discovery, OnlyAFindForTheHostIsAnsweredAndNothingThrows) {
  const std::string deep(3000, '[');
  const struct {
    std::string text;
    int port;  // -1: no answer
  } rows[] = {
      {"{\"cmd\":\"find\",\"target\":\"host\"}\n", 40001},
      {"{\"cmd\":\"find\",\"port\":\"52000\",\"target\":\"host\"}", 52000},
      {"{\"cmd\":\"find\",\"port\":\"0\",\"target\":\"host\"}", 40001},
      {"{\"cmd\":\"find\",\"port\":\"junk\",\"target\":\"host\"}", 40001},
      {"{\"cmd\":\"find\",\"port\":\"99999999999999999999\",\"target\":\"host\"}", 65535},
      {"{\"cmd\":\"find\",\"port\":52000,\"target\":\"host\"}", 40001},  // not a string: absent
      {"{\"cmd\":\"find\",\"target\":\"guest\"}", -1},
      {"{\"cmd\":\"find\",\"target\":\"udid\"}", -1},
      {"{\"cmd\":\"find\",\"target\":\"Host\"}", -1},
      {"{\"cmd\":\"find\"}", -1},
      {"{\"cmd\":\"find\",\"target\":[\"host\"]}", -1},
      {"{\"cmd\":\"ack\",\"target\":\"host\"}", -1},
      {"{\"cmd\":\"find\",\"target\":\"host\"", -1},
      {"", -1},
      {"find", -1},
      {deep, -1},
      {"{\"cmd\":\"find\",\"target\":\"host\",\"x\":" + deep + "}", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 60));
    std::uint16_t port = 0;
    bool answered = false;
    EXPECT_NO_THROW(answered = FindAnswerPort(row.text, 40001, port));
    EXPECT_EQ(answered, row.port >= 0);
    if (answered) {
      EXPECT_EQ(port, row.port);
    }
  }
}

// ---- the finder ----

TEST(NetworkFinder, SaysAwakeOnEveryAdapterAtStartAndCloseAtStop) {
  const std::uint16_t port = FreeLoopbackPort();
  const Listener listener(port);
  CNetworkFinder finder(kUdid, port, kName, kTcpPort, OnLoopback(2));
  EXPECT_EQ(finder.GetUdpPort(), port);
  EXPECT_EQ(finder.GetTcpPortText(), "16003");

  ASSERT_EQ(finder.Start(), 0);
  EXPECT_EQ(finder.Start(), 0);  // already running: no second socket, no second announcement
  for (int adapter = 0; adapter < 2; ++adapter) {
    const auto r = listener.Receive(kArrivalMs);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, kAwake);
    EXPECT_EQ(r->fromPort, port);  // sent from the discovery socket itself
  }

  finder.Stop();
  EXPECT_EQ(listener.Text(), kClose);
  EXPECT_EQ(listener.Text(), kClose);
  finder.Stop();  // stopped already: says nothing more
  EXPECT_TRUE(listener.Quiet());
}

TEST(NetworkFinder, AnswersFindForTheHostOnTheAskedPort) {
  const std::uint16_t port = FreeLoopbackPort();
  CNetworkFinder finder(kUdid, port, kName, kTcpPort, OnLoopback(0));
  ASSERT_EQ(finder.Start(), 0);
  const Udp phone(kFinderAddress), other(kFinderAddress);
  const std::string otherPort = std::to_string(other.port());

  const struct {
    const char* what;
    std::string datagram;
    const Udp* answeredOn;
  } rows[] = {
      {"no port member", kFindHost, &phone},
      {"port 0", FindWithPort("0"), &phone},
      {"port given", FindWithPort(otherPort), &other},
      {"port beyond 16 bits", FindWithPort(std::to_string(other.port() + 65536)), &other},
      {"text ends at the first NUL", kFindHost + std::string(1, '\0') + "{\"cmd\":", &phone},
      {"exactly 255 bytes", PaddedFind(255), &phone},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    phone.SendTo(row.datagram, kFinderAddress, port);
    const auto r = row.answeredOn->Receive(kArrivalMs);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, kAck);
    EXPECT_EQ(r->fromPort, port);
  }
  EXPECT_TRUE(phone.Quiet(0));
  EXPECT_TRUE(other.Quiet(0));
}

TEST(NetworkFinder, IgnoresAllButFindForTheHostAndKeepsAnswering) {
  const std::uint16_t port = FreeLoopbackPort();
  CNetworkFinder finder(kUdid, port, kName, kTcpPort, OnLoopback(0));
  ASSERT_EQ(finder.Start(), 0);
  const Udp phone(kFinderAddress), next(kFinderAddress);

  const struct {
    const char* what;
    std::string datagram;
  } rows[] = {
      {"target guest", "{\"cmd\":\"find\",\"target\":\"guest\"}\n"},
      {"no target", "{\"cmd\":\"find\"}\n"},
      {"target udid", "{\"cmd\":\"find\",\"target\":\"udid\",\"udid\":\"" + kUdid + "\"}\n"},
      {"target not a string", "{\"cmd\":\"find\",\"target\":1}\n"},
      {"other command", "{\"cmd\":\"awake\",\"target\":\"host\"}\n"},
      {"command in other case", "{\"cmd\":\"Find\",\"target\":\"host\"}\n"},
      {"text ends at a NUL inside a string",
       "{\"cmd\":\"find\",\"target\":\"host\",\"x\":\"a" + std::string(1, '\0') + "b\"}\n"},
      {"not JSON", "find host"},
      {"empty datagram", ""},
      {"256 bytes", PaddedFind(256)},
      {"1000 bytes", PaddedFind(1000)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    phone.SendTo(row.datagram, kFinderAddress, port);
    // Datagrams are handled in arrival order, so once the next valid find is answered, an answer to the
    // one before would already be on its way.
    phone.SendTo(FindWithPort(std::to_string(next.port())), kFinderAddress, port);
    EXPECT_EQ(next.Text(), kAck);
    EXPECT_TRUE(phone.Quiet()) << "answered: " << phone.Text(0);
  }
}

TEST(NetworkFinder, RestartSaysCloseOnTheOldPortBeforeAwakeOnTheNew) {
  const std::uint16_t oldPort = FreeLoopbackPort();
  const std::uint16_t newPort = FreeLoopbackPort();
  ASSERT_NE(oldPort, newPort);
  const Listener oldListener(oldPort), newListener(newPort);

  // The adapters are read afresh for every announcement, just before it goes out. The third read is for
  // "awake" on the new port: by then "close" must be on its way to the old port, and nothing to the new.
  // The test reads the listeners only after that check.
  std::atomic<int> reads{0};
  std::promise<bool> closeCameFirst;
  DiscoveryNetwork network = OnLoopback(1);
  network.adapters = [&, inner = network.adapters](std::vector<_NetworkAdapter>& out) {
    if (++reads == 3) {
      closeCameFirst.set_value(sock::WaitReadable(oldListener.handle(), kArrivalMs) == 1 &&
                               sock::WaitReadable(newListener.handle(), 0) == 0);
    }
    return inner(out);
  };
  CNetworkFinder finder(kUdid, oldPort, kName, kTcpPort, network);
  ASSERT_EQ(finder.Start(), 0);
  ASSERT_EQ(oldListener.Text(), kAwake);

  ASSERT_TRUE(finder.Restart(newPort));
  EXPECT_EQ(finder.GetUdpPort(), newPort);
  auto checked = closeCameFirst.get_future();
  ASSERT_EQ(checked.wait_for(std::chrono::milliseconds(2 * kArrivalMs)), std::future_status::ready);
  EXPECT_TRUE(checked.get());
  EXPECT_EQ(oldListener.Text(), kClose);
  EXPECT_EQ(newListener.Text(), kAwake);

  // Only the new port is served.
  const Udp phone(kFinderAddress);
  phone.SendTo(kFindHost, kFinderAddress, oldPort);
  phone.SendTo(kFindHost, kFinderAddress, newPort);
  const auto r = phone.Receive(kArrivalMs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->fromPort, newPort);
  EXPECT_TRUE(phone.Quiet());
}

TEST(NetworkFinder, BusyPortFailsStartAndRestartWithoutAnnouncing) {
  const std::uint16_t port = FreeLoopbackPort();
  std::atomic<int> reads{0};
  CNetworkFinder finder(kUdid, port, kName, kTcpPort, OnLoopback(1, &reads));
  {
    const Udp blocker(kFinderAddress, port, Share::Exclusive);
    EXPECT_NE(finder.Start(), 0);
    EXPECT_EQ(reads.load(), 0);
  }
  const Listener listener(port);
  ASSERT_EQ(finder.Start(), 0);  // the port is free again
  EXPECT_EQ(listener.Text(), kAwake);

  const std::uint16_t busyPort = FreeLoopbackPort();
  const Udp blocker(kFinderAddress, busyPort, Share::Exclusive);
  EXPECT_FALSE(finder.Restart(busyPort));
  // The move failed: discovery goes on where it was ("close", then "awake" again) and says so.
  EXPECT_EQ(listener.Text(), kClose);
  EXPECT_EQ(listener.Text(), kAwake);
  EXPECT_EQ(finder.GetUdpPort(), port);
  EXPECT_TRUE(finder.IsRunning());
  // "awake", "close", "awake", and nothing announced on the busy port.
  EXPECT_EQ(reads.load(), 3);
  const Udp phone(kFinderAddress);
  phone.SendTo(kFindHost, kFinderAddress, port);
  const auto r = phone.Receive(kArrivalMs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->fromPort, port);
}

TEST(NetworkFinder, NoOtherSocketCanTakeTheDiscoveryPort) {
  // Another program asking to share the port (SO_REUSEADDR) would otherwise hear the phones' "find" on
  // Windows; the finder's port is exclusively its own.
  const std::uint16_t port = FreeLoopbackPort();
  DiscoveryNetwork network = OnLoopback(0);
  network.sharePort = false;
  CNetworkFinder finder(kUdid, port, kName, kTcpPort, network);
  ASSERT_EQ(finder.Start(), 0);
  for (const std::uint32_t address : {kFinderAddress, sock::kAnyAddress}) {
    const SocketHandle thief = sock::CreateUdp();
    ASSERT_TRUE(IsValidSocket(thief));
    sock::SetReuseAddr(thief);
    EXPECT_FALSE(sock::Bind(thief, address, port)) << address;
    sock::Close(thief);
  }
  finder.Stop();
}
