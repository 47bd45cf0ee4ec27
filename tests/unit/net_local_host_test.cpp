#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/deadline_watch.h"
#include "net/frame.h"
#include "net/local_host.h"
#include "net/port_probe.h"
#include "net/remote_packet.h"
#include "test_sockets.h"

using namespace VuzErurid::Controller;
using namespace std::chrono_literals;

namespace {

// Records every callback; a login is accepted when the phone's first frame says "yes".
class RecordingHandler : public CVuzEruridHostHandler {
 public:
  bool IsIdle() override { return idle.load(); }
  bool MayGiveWay() override { return givesWay.load(); }
  bool OnLogin(SocketHandle s, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft, CVuzEruridHost* host,
               const char* first, int) override {
    if (!idle.load()) {
      // Handed over although busy (it may give way): this handler never does, and refuses as a busy PC.
      Note(std::string("login while busy ") + (first != nullptr ? first : ""));
      host->SendTo(s, 1, "busy");
      host->DrainUntilClosed(s, disconnected, guestLeft, 3000);
      return false;
    }
    idle = false;
    Note("login");
    std::uint8_t type = 0;
    std::string text;
    if (first != nullptr && first[0] != '\0') {
      text = first;  // the host read the first message already
    } else if (!host->ReceiveText(s, disconnected, guestLeft, type, text, -1)) {
      idle = true;
      return false;
    }
    // "hold": the dialogue goes on, as a pairing does, until the next frame decides.
    if (text == "hold" && !host->ReceiveText(s, disconnected, guestLeft, type, text, -1)) {
      idle = true;
      return false;
    }
    const bool ok = text == "yes";
    host->SendTo(s, 1, ok ? "welcome" : "refused");
    if (!ok) idle = true;
    return ok;
  }
  void OnBusy(SocketHandle s, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
              CVuzEruridHost* host) override {
    Note("busy");
    host->SendTo(s, 1, "busy");
    host->DrainUntilClosed(s, disconnected, guestLeft, 3000);
  }
  void OnConnected(CVuzEruridHost*) override { Note("connected"); }
  void OnDisconnected(CVuzEruridHost*) override {
    idle = true;
    Note("disconnected");
  }
  void OnReceive(int type, const char* text, CVuzEruridHost* host) override {
    if (answer) answer(text, host);
    Note("recv " + std::to_string(type) + " " + text);
  }
  void OnReceiveString(int, const std::string&, CVuzEruridHost*) override {}
  void OnHostStarted(CVuzEruridHost*) override { Note("started"); }
  void OnHostStopped(CVuzEruridHost*) override { Note("stopped"); }

  void Note(const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex);
    events.push_back(what);
    threads.push_back(std::this_thread::get_id());
    changed.notify_all();
  }
  bool WaitFor(const std::string& what, int times = 1, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return CountLocked(what) >= times; });
  }
  int Count(const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex);
    return CountLocked(what);
  }
  std::thread::id ThreadOf(const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i] == what) return threads[i];
    }
    return {};
  }

  std::atomic<bool> idle{true};
  std::atomic<bool> givesWay{false};
  // Called on the receive thread for every message, before it is recorded (set before the phone sends).
  std::function<void(const std::string& text, CVuzEruridHost* host)> answer;

 private:
  int CountLocked(const std::string& what) {
    int n = 0;
    for (const auto& e : events) n += e == what;
    return n;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
};

struct Phone {
  SocketHandle s = kInvalidSocket;
  explicit Phone(std::uint16_t port) {
    s = sock::CreateTcp();
    EXPECT_TRUE(sock::Connect(s, sock::kLoopback, port));
    sock::SetNoDelay(s);
  }
  ~Phone() { sock::Close(s); }
  std::string Read(int timeoutMs = 5000) {
    bool disconnected = false;
    std::uint8_t type = 0;
    std::string payload;
    if (!RecvFrame(s, disconnected, type, payload, timeoutMs)) return disconnected ? "<closed>" : "<nothing>";
    return payload;
  }
  std::string ReadRaw(std::size_t n) {
    std::string out(n, '\0');
    long length = static_cast<long>(n);
    bool disconnected = false;
    RecvExact(s, out.data(), length, disconnected, 5000);
    out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return out;
  }
  // True when the PC closed the connection within the limit.
  bool ClosedWithin(int ms) {
    sock::SetNonBlocking(s, true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string buffer(64 * 1024, '\0');  // whatever is still on the way is read in large steps
    while (std::chrono::steady_clock::now() < end) {
      if (sock::WaitReadable(s, 50) <= 0) continue;
      const long n = sock::Recv(s, buffer.data(), buffer.size());
      if (n == 0) return true;
      if (n < 0 && sock::Classify(sock::LastError()) != SockError::WouldBlock) return true;
    }
    return false;
  }
};

struct HostFixture : ::testing::Test {
  RecordingHandler handler;
  CLocalHost host{&handler};
  void SetUp() override {
    ASSERT_EQ(host.Start(CLocalHost::kDefaultPort), 0);
    ASSERT_TRUE(handler.WaitFor("started"));
  }
  std::unique_ptr<Phone> LoggedIn() {
    const int before = handler.Count("connected");
    auto phone = std::make_unique<Phone>(host.Port());
    EXPECT_TRUE(SendFrame(phone->s, 1, "yes"));
    EXPECT_EQ(phone->Read(), "welcome");
    EXPECT_TRUE(handler.WaitFor("connected", before + 1));
    return phone;
  }
};

}  // namespace

TEST(PortProbe, BothProtocolsMustBind) {
  sock::Startup();
  const std::uint16_t base = FindFreePort(16000);
  ASSERT_NE(base, 0);
  EXPECT_TRUE(IsPortFree(base));
  for (bool udp : {true, false}) {
    SCOPED_TRACE(udp ? "udp taken" : "tcp taken");
    const SocketHandle taken = udp ? sock::CreateUdp() : sock::CreateTcp();
    ASSERT_TRUE(sock::Bind(taken, sock::kAnyAddress, base));
    EXPECT_FALSE(IsPortFree(base));
    EXPECT_GT(FindFreePort(base), base);
    sock::Close(taken);
  }
}

TEST(LocalHostStart, PortOutsideTheRangeStartsAt16000) {
  RecordingHandler handler;
  for (std::uint16_t requested : {std::uint16_t{80}, std::uint16_t{1024}, std::uint16_t{40000}}) {
    CLocalHost host(&handler);
    ASSERT_EQ(host.Start(requested), 0);
    EXPECT_EQ(host.Port(), FindFreePort(16000) == 0 ? 0 : host.Port());
    EXPECT_GE(host.Port(), 16000);
    EXPECT_LT(host.Port(), 16100);
    host.Stop();
  }
  const std::uint16_t free = FindFreePort(39999);
  if (free == 39999) {
    CLocalHost host(&handler);
    ASSERT_EQ(host.Start(39999), 0);
    EXPECT_EQ(host.Port(), 39999);
  }
}

TEST_F(HostFixture, SessionCarriesMessagesBothWaysInOrder) {
  auto phone = LoggedIn();
  ASSERT_TRUE(SendFrame(phone->s, 1, "hello"));
  ASSERT_TRUE(SendFrame(phone->s, 2, "binary"));
  EXPECT_TRUE(handler.WaitFor("recv 1 hello"));
  EXPECT_TRUE(handler.WaitFor("recv 2 binary"));

  EXPECT_FALSE(host.QueueMessage(3, "x"));
  EXPECT_FALSE(host.QueueMessage(1, ""));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(host.QueueMessage(1, "m" + std::to_string(i)));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(phone->Read(), "m" + std::to_string(i));
}

TEST_F(HostFixture, FinalMessageIsTheLastOneSent) {
  auto phone = LoggedIn();
  host.SendFinalMessage(1, "bye");
  EXPECT_TRUE(host.QueueMessage(1, "after"));  // accepted, but dropped
  EXPECT_EQ(phone->Read(), "bye");
  EXPECT_EQ(phone->Read(300), "<nothing>");
  host.Disconnect();
  EXPECT_TRUE(phone->ClosedWithin(2000));
  EXPECT_TRUE(handler.WaitFor("disconnected"));
  EXPECT_EQ(handler.Count("disconnected"), 1);
}

TEST_F(HostFixture, WithoutAPhoneFinalMessageAndDisconnectDoNothing) {
  host.SendFinalMessage(1, "bye");
  host.Disconnect();
  EXPECT_FALSE(host.IsClosing());
  auto phone = LoggedIn();  // the next phone is served normally
  ASSERT_TRUE(host.QueueMessage(1, "ok"));
  EXPECT_EQ(phone->Read(), "ok");
}

TEST_F(HostFixture, SecondPhoneIsRefusedWhileOneLogsIn) {
  Phone first(host.Port());
  ASSERT_TRUE(SendFrame(first.s, 1, "hold"));
  ASSERT_TRUE(handler.WaitFor("login"));
  {
    Phone polite(host.Port());
    EXPECT_EQ(polite.Read(), "busy");
  }
  Phone stubborn(host.Port());  // reads the refusal but never closes: reset after about 3 s
  EXPECT_EQ(stubborn.Read(), "busy");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stubborn.ClosedWithin(6000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(handler.Count("busy"), 2);
}

TEST_F(HostFixture, RefusedLoginClosesAndTheNextPhoneIsServed) {
  {
    Phone phone(host.Port());
    ASSERT_TRUE(SendFrame(phone.s, 1, "no"));
    EXPECT_EQ(phone.Read(), "refused");
    EXPECT_TRUE(phone.ClosedWithin(2000));
  }
  auto phone = LoggedIn();
  EXPECT_EQ(handler.Count("connected"), 1);
}

TEST_F(HostFixture, BadFrameEndsTheSession) {
  auto phone = LoggedIn();
  const unsigned char zero[5] = {0, 0, 0, 0, 1};
  ASSERT_EQ(sock::Send(phone->s, zero, 5), 5);
  EXPECT_TRUE(handler.WaitFor("disconnected"));
  EXPECT_TRUE(phone->ClosedWithin(2000));
  auto next = LoggedIn();
  EXPECT_EQ(handler.Count("connected"), 2);
}

TEST_F(HostFixture, StopReportsOnceFromTheStoppingThread) {
  auto phone = LoggedIn();
  host.Stop();
  EXPECT_EQ(handler.Count("disconnected"), 1);
  EXPECT_EQ(handler.Count("stopped"), 1);
  EXPECT_EQ(handler.ThreadOf("disconnected"), std::this_thread::get_id());
  EXPECT_EQ(handler.ThreadOf("stopped"), std::this_thread::get_id());
  EXPECT_TRUE(phone->ClosedWithin(2000));
  host.Stop();
  EXPECT_EQ(handler.Count("stopped"), 1);
}

TEST_F(HostFixture, StopEndsALoginThatWaitsForItsFirstMessage) {
  Phone silent(host.Port());  // its first message is awaited: no login has begun
  Phone holding(host.Port());
  ASSERT_TRUE(SendFrame(holding.s, 1, "hold"));
  ASSERT_TRUE(handler.WaitFor("login"));
  host.Stop();  // must not hang
  EXPECT_EQ(handler.Count("login"), 1);
  EXPECT_EQ(handler.Count("stopped"), 1);
  EXPECT_EQ(handler.Count("connected"), 0);
  EXPECT_TRUE(silent.ClosedWithin(2000));
  EXPECT_TRUE(holding.ClosedWithin(2000));
}

TEST_F(HostFixture, SilentConnectionsDoNotKeepAPhoneOut) {
  // More silent connections than first messages are awaited at once: the oldest make room.
  std::vector<std::unique_ptr<Phone>> silent;
  for (int i = 0; i < CLocalHost::kMaxPendingFirstMessages + 4; ++i) {
    silent.push_back(std::make_unique<Phone>(host.Port()));
  }
  auto phone = LoggedIn();
  EXPECT_EQ(handler.Count("login"), 1);
  EXPECT_TRUE(silent.front()->ClosedWithin(2000));  // dropped for a newcomer
  ASSERT_TRUE(host.QueueMessage(1, "hello"));
  EXPECT_EQ(phone->Read(), "hello");
}

TEST_F(HostFixture, AFirstMessageAnnouncingMoreThanALoginIsDroppedUnread) {
  Phone phone(host.Port());
  const std::uint32_t length = CLocalHost::kMaxFirstMessage + 1;
  const unsigned char header[5] = {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
                                   static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length), 1};
  ASSERT_EQ(sock::Send(phone.s, header, sizeof header), 5);
  EXPECT_TRUE(phone.ClosedWithin(2000));
  EXPECT_EQ(handler.Count("login"), 0);
  auto next = LoggedIn();
  EXPECT_EQ(handler.Count("login"), 1);
}

TEST_F(HostFixture, FilesGoOutInPacedChunksAfterTheirReply) {
  const std::string path = ::testing::TempDir() + "duv_chunks.bin";
  std::string content(20000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  const std::string empty = ::testing::TempDir() + "duv_empty.bin";
  std::ofstream(empty, std::ios::binary).flush();

  EXPECT_FALSE(host.QueueFile(1, "reply", path, "id", false, "app"));  // no phone yet
  auto phone = LoggedIn();
  EXPECT_FALSE(host.QueueFile(1, "", path, "id", false, "app"));
  ASSERT_TRUE(host.QueueFile(1, "missing", ::testing::TempDir() + "duv_none.bin", "id", false, "app"));
  ASSERT_TRUE(host.QueueFile(1, "reply", path, "ab12", true, "dazorodi"));
  ASSERT_TRUE(host.QueueFile(1, "empty", empty, "e", false, "dazorodi"));

  EXPECT_EQ(phone->Read(), "reply");
  const struct { int start, end; } chunks[] = {{0, 8191}, {8192, 16383}, {16384, 19999}};
  for (const auto& c : chunks) {
    EXPECT_EQ(phone->Read(), "{\"cmd\":\"bin\",\"param\":{\"binid\":\"ab12\",\"endpos\":\"" + std::to_string(c.end) +
                                 "\",\"startpos\":\"" + std::to_string(c.start) +
                                 "\",\"totalsize\":\"20000\"},\"targetapp\":\"dazorodi\"}\n");
    EXPECT_EQ(phone->ReadRaw(static_cast<std::size_t>(c.end - c.start + 1)),
              content.substr(static_cast<std::size_t>(c.start), static_cast<std::size_t>(c.end - c.start + 1)));
  }
  EXPECT_EQ(phone->Read(), "empty");
  EXPECT_EQ(phone->Read(300), "<nothing>");
  EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);  // deleted after the last chunk
  std::remove(empty.c_str());
}

TEST_F(HostFixture, DisconnectAndStopWakeAWriterBlockedOnAPhoneThatDoesNotRead) {
  auto phone = LoggedIn();
  const std::string big(4 << 20, 'x');
  const std::size_t fill = CVuzEruridHost::kMaxQueuedBytes / big.size();  // as much as the queue takes
  ASSERT_GE(fill, 4u);
  for (std::size_t i = 0; i < fill; ++i) ASSERT_TRUE(host.QueueMessage(1, big));
  std::this_thread::sleep_for(300ms);  // the send thread is blocked inside a frame now, holding the socket lock
  auto disconnect = std::async(std::launch::async, [&] { host.Disconnect(); });
  EXPECT_EQ(disconnect.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(handler.WaitFor("disconnected"));

  auto again = LoggedIn();
  for (std::size_t i = 0; i < fill; ++i) ASSERT_TRUE(host.QueueMessage(1, big));
  std::this_thread::sleep_for(300ms);
  auto stop = std::async(std::launch::async, [&] { host.Stop(); });
  EXPECT_EQ(stop.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(handler.Count("stopped"), 1);
}

namespace {

void WriteFile(const std::string& path, std::size_t size, char fill = 'f') {
  const std::string content(size, fill);
  std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Looks without opening the file: an open handle would keep Windows from deleting it.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}

// True when the file is gone within five seconds.
bool GoneSoon(const std::string& path) {
  for (int i = 0; i < 500 && Exists(path); ++i) std::this_thread::sleep_for(10ms);
  return !Exists(path);
}

// The "startpos"/"endpos"/"totalsize" of a chunk announcement.
RemotePacket Chunk(const std::string& text) {
  RemotePacket p;
  EXPECT_TRUE(p.Parse(text)) << text;
  EXPECT_EQ(p.cmd, "bin");
  return p;
}

#ifdef _WIN32
constexpr int kOutOfHandles = 10024;      // WSAEMFILE
constexpr int kOutOfBuffers = 10055;      // WSAENOBUFS
constexpr int kResetWhileQueued = 10054;  // WSAECONNRESET
constexpr int kNotASocket = 10038;        // WSAENOTSOCK
#else
constexpr int kOutOfHandles = 24;       // EMFILE
constexpr int kOutOfBuffers = 105;      // ENOBUFS
constexpr int kResetWhileQueued = 103;  // ECONNABORTED
constexpr int kNotASocket = 88;         // ENOTSOCK
#endif

// Fails the first `failures` accepts with `code`, then accepts for real.
CLocalHost::AcceptFunction FailingAccept(int failures, int code, std::atomic<int>& calls) {
  return [failures, code, &calls](SocketHandle listener, int& error) -> SocketHandle {
    if (calls.fetch_add(1) < failures) {
      error = code;
      return kInvalidSocket;
    }
    const SocketHandle s = sock::Accept(listener);
    error = IsValidSocket(s) ? 0 : sock::LastError();
    return s;
  };
}

}  // namespace

TEST_F(HostFixture, AGrowingFileIsSentOnlyUpToItsAnnouncedSize) {
  const std::string path = ::testing::TempDir() + "duv_growing.bin";
  WriteFile(path, 20000);
  auto phone = LoggedIn();
  ASSERT_TRUE(host.QueueFile(1, "reply", path, "g", false, "app"));
  EXPECT_EQ(phone->Read(), "reply");
  RemotePacket first = Chunk(phone->Read());
  EXPECT_EQ(first.GetParam("totalsize"), "20000");
  std::ofstream(path, std::ios::binary | std::ios::app).write(std::string(30000, 'g').data(), 30000);
  std::size_t received = phone->ReadRaw(8192).size();
  for (;;) {
    const std::string next = phone->Read(400);
    if (next == "<nothing>") break;
    RemotePacket chunk = Chunk(next);
    EXPECT_EQ(chunk.GetParam("totalsize"), "20000");
    const long start = std::stol(chunk.GetParam("startpos"));
    const long end = std::stol(chunk.GetParam("endpos"));
    ASSERT_LE(end, 19999) << "a chunk beyond the announced size";
    received += phone->ReadRaw(static_cast<std::size_t>(end - start + 1)).size();
  }
  EXPECT_EQ(received, 20000u);
  std::remove(path.c_str());
}

TEST_F(HostFixture, AFileIsOpenedAndDeletedByItsUtf8Path) {
  const std::string name = "duv_\xEC\xBA\xA1\xEC\xB2\x98_\xCE\xB4.bin";  // outside any ANSI code page
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / std::filesystem::path(std::u8string(name.begin(), name.end()));
  std::ofstream(file, std::ios::binary).write("abcdef", 6);
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::u8string utf8 = file.u8string();
  auto phone = LoggedIn();
  ASSERT_TRUE(host.QueueFile(1, "reply", std::string(utf8.begin(), utf8.end()), "k", true, "app"));
  EXPECT_EQ(phone->Read(), "reply");
  EXPECT_EQ(Chunk(phone->Read()).GetParam("totalsize"), "6");
  EXPECT_EQ(phone->ReadRaw(6), "abcdef");
  for (int i = 0; i < 500 && std::filesystem::exists(file); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(std::filesystem::exists(file)) << "a flagged file is deleted after sending";
}

TEST_F(HostFixture, SizesAndOffsetsAre64Bit) {
  const std::string path = ::testing::TempDir() + "duv_huge.bin";
  WriteFile(path, 0);
  std::error_code ec;
  std::filesystem::resize_file(path, 3ull << 30, ec);  // sparse: takes no room
  ASSERT_FALSE(ec) << ec.message();
  auto phone = LoggedIn();
  ASSERT_TRUE(host.QueueFile(1, "reply", path, "h", true, "app"));
  EXPECT_EQ(phone->Read(), "reply");
  EXPECT_EQ(Chunk(phone->Read()).GetParam("totalsize"), "3221225472");
  EXPECT_EQ(phone->ReadRaw(8192), std::string(8192, '\0'));
  host.Disconnect();  // mid-transfer: the flagged file is still deleted
  EXPECT_TRUE(handler.WaitFor("disconnected"));
  EXPECT_TRUE(GoneSoon(path));
}

TEST_F(HostFixture, FlaggedFilesAreDeletedOnEveryWayOut) {
  const std::string dir = ::testing::TempDir();
  auto phone = LoggedIn();
  // One in flight (80 chunks take about four seconds), the queue filled up behind it, and more refused.
  const std::string inFlight = dir + "duv_flight.bin";
  WriteFile(inFlight, 80 * 8192);
  ASSERT_TRUE(host.QueueFile(1, "first", inFlight, "f", true, "app"));
  EXPECT_EQ(phone->Read(), "first");
  std::vector<std::string> queued;
  int refused = 0;
  for (std::size_t i = 0; i < CVuzEruridHost::kFileQueueLimit + 3; ++i) {
    const std::string path = dir + "duv_queued" + std::to_string(i) + ".bin";
    WriteFile(path, 100);
    if (host.QueueFile(1, "later", path, "q", true, "app")) {
      queued.push_back(path);
    } else {
      ++refused;
      EXPECT_FALSE(Exists(path)) << "a refused flagged file is deleted at once";
    }
  }
  EXPECT_EQ(queued.size(), CVuzEruridHost::kFileQueueLimit);
  EXPECT_EQ(refused, 3);
  const std::string unflagged = dir + "duv_keep.bin";
  WriteFile(unflagged, 100);
  phone.reset();  // the phone goes away mid-transfer
  EXPECT_TRUE(handler.WaitFor("disconnected"));
  EXPECT_TRUE(GoneSoon(inFlight));
  for (const std::string& path : queued) EXPECT_TRUE(GoneSoon(path)) << path;
  EXPECT_TRUE(Exists(unflagged));
  std::remove(unflagged.c_str());
}

TEST(LocalHostAccept, TransientErrorsDoNotEndListening) {
  const struct {
    const char* name;
    int code;
    int failures;
  } cases[] = {{"out of handles", kOutOfHandles, 3},
               {"out of buffers", kOutOfBuffers, 1},
               {"reset while queued", kResetWhileQueued, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHandler handler;
    CLocalHost host(&handler);
    std::atomic<int> calls{0};
    host.SetAcceptFunction(FailingAccept(c.failures, c.code, calls));
    ASSERT_EQ(host.Start(CLocalHost::kDefaultPort), 0);
    Phone phone(host.Port());
    ASSERT_TRUE(SendFrame(phone.s, 1, "yes"));
    EXPECT_EQ(phone.Read(), "welcome");
    EXPECT_GT(calls.load(), c.failures);
    EXPECT_TRUE(host.IsListening());
    EXPECT_EQ(handler.Count("stopped"), 0);
    host.Stop();
    EXPECT_EQ(handler.Count("stopped"), 1);
  }
}

TEST(LocalHostAccept, AListenerThatIsGoneEndsListeningOnce) {
  RecordingHandler handler;
  CLocalHost host(&handler);
  std::atomic<int> calls{0};
  host.SetAcceptFunction(FailingAccept(1, kNotASocket, calls));
  ASSERT_EQ(host.Start(CLocalHost::kDefaultPort), 0);
  EXPECT_TRUE(handler.WaitFor("stopped"));
  EXPECT_FALSE(host.IsListening());
  host.Stop();
  EXPECT_EQ(handler.Count("stopped"), 1);
}

TEST_F(HostFixture, RefusalsWaitElsewhereAndOnlyABoundedNumberAtOnce) {
  auto phone = LoggedIn();
  // Silent connections that never close: each refusal may wait up to 3 s for its phone.
  std::vector<std::unique_ptr<Phone>> knocking;
  const int count = CLocalHost::kMaxWaitingRefusals + 6;
  for (int i = 0; i < count; ++i) knocking.push_back(std::make_unique<Phone>(host.Port()));
  // Every one of them has its refusal while the first refusals are still waiting: nobody queued behind them.
  for (auto& k : knocking) EXPECT_EQ(k->Read(2000), "busy");
  EXPECT_LE(host.WaitingRefusals(), CLocalHost::kMaxWaitingRefusals);
  EXPECT_GE(host.WaitingRefusals(), 1);
  // Those beyond the bound were closed right after the refusal; the first ones still wait for their phone.
  EXPECT_TRUE(knocking.back()->ClosedWithin(1000));
  EXPECT_FALSE(knocking.front()->ClosedWithin(200));
  EXPECT_TRUE(knocking.front()->ClosedWithin(5000));
  // The session was not disturbed.
  ASSERT_TRUE(host.QueueMessage(1, "still here"));
  EXPECT_EQ(phone->Read(), "still here");
}

TEST_F(HostFixture, APhoneThatStopsReadingLosesItsConnectionNotTheHost) {
  auto phone = LoggedIn();
  const std::string big(1 << 20, 'x');
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(host.QueueMessage(1, big));
  // Nobody calls Disconnect: the write deadline cuts the phone off.
  EXPECT_TRUE(handler.WaitFor("disconnected", 1, 30s));
  EXPECT_GE(host.DeadlinesFired(), 1u);
  auto next = LoggedIn();
  ASSERT_TRUE(host.QueueMessage(1, "hello"));
  EXPECT_EQ(next->Read(), "hello");
}

TEST_F(HostFixture, AQueueBeyondItsBoundsDisconnectsThePhone) {
  const struct {
    const char* name;
    std::size_t size;
    std::size_t count;
  } cases[] = {{"entries", 10, CVuzEruridHost::kMaxQueuedMessages + 50},
               {"bytes", 4u << 20, CVuzEruridHost::kMaxQueuedBytes / (4u << 20) + 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = handler.Count("disconnected");
    auto phone = LoggedIn();
    const std::string text(c.size, 'q');
    std::size_t refused = 0;
    for (std::size_t i = 0; i < c.count; ++i) refused += host.QueueMessage(1, text) ? 0 : 1;
    EXPECT_GE(refused, 1u);
    EXPECT_TRUE(handler.WaitFor("disconnected", before + 1));
    EXPECT_TRUE(phone->ClosedWithin(10000));
  }
}

TEST_F(HostFixture, AHalfCloseBehindABlockedWriterEndsTheSessionAtOnce) {
  auto phone = LoggedIn();
  const std::string big(4 << 20, 'x');
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host.QueueMessage(1, big));
  std::this_thread::sleep_for(300ms);  // the send thread is stuck in a frame, holding the socket lock
  // The final message does not wait for the socket lock.
  auto final = std::async(std::launch::async, [&] { host.SendFinalMessage(1, "bye"); });
  EXPECT_EQ(final.wait_for(2s), std::future_status::ready);
  // The phone stops sending: the end is reported well before the write deadline would have cut it off.
  sock::ShutdownSend(phone->s);
  EXPECT_TRUE(handler.WaitFor("disconnected", 1, std::chrono::milliseconds(CLocalHost::kWriteDeadlineMs)));
  EXPECT_EQ(host.DeadlinesFired(), 0u);
  auto next = LoggedIn();
  ASSERT_TRUE(host.QueueMessage(1, "hello"));
  EXPECT_EQ(next->Read(), "hello");
}

// What the receive thread saw of each answer it queued: still queued, or already on the phone's socket, when
// QueueMessage returned, and when the call began and ended.
struct AnswerSeen {
  std::size_t queuedAfter = 0;
  bool onTheWire = false;
  std::chrono::steady_clock::time_point called, returned;
};

TEST_F(HostFixture, AnswersOfTheReceiveThreadLeaveAtOnceInOrderAndPaced) {
  auto phone = LoggedIn();
  std::mutex seenLock;
  std::vector<AnswerSeen> seen;
  // "ask N": N answers "a0".."aN-1" queued one after the other by the receive thread.
  handler.answer = [&](const std::string& text, CVuzEruridHost* h) {
    if (text.rfind("ask ", 0) != 0) return;
    for (int i = 0; i < std::stoi(text.substr(4)); ++i) {
      AnswerSeen one;
      one.called = std::chrono::steady_clock::now();
      EXPECT_TRUE(h->QueueMessage(1, "a" + std::to_string(i)));
      one.returned = std::chrono::steady_clock::now();
      one.queuedAfter = h->QueuedMessageCount();
      one.onTheWire = sock::WaitReadable(phone->s, 0) > 0;
      const std::lock_guard<std::mutex> lock(seenLock);
      seen.push_back(one);
    }
  };
  const struct {
    const char* name;
    int queuedFirst;  // messages queued by another thread just before the phone asks
    bool finalPending;
    std::vector<std::string> read;
  } cases[] = {
      {"an idle session", 0, false, {"a0", "a1", "a2"}},
      {"behind queued messages", 4, false, {"q0", "q1", "q2", "q3", "a0", "a1", "a2"}},
      {"after the final message", 0, true, {"bye"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::lock_guard<std::mutex> lock(seenLock);
      seen.clear();
    }
    std::this_thread::sleep_for(50ms);  // the pacing of earlier messages has passed
    for (int i = 0; i < c.queuedFirst; ++i) ASSERT_TRUE(host.QueueMessage(1, "q" + std::to_string(i)));
    if (c.finalPending) host.SendFinalMessage(1, "bye");
    const int asked = handler.Count("recv 1 ask 3");
    ASSERT_TRUE(SendFrame(phone->s, 1, "ask 3"));
    ASSERT_TRUE(handler.WaitFor("recv 1 ask 3", asked + 1));
    for (const std::string& expected : c.read) EXPECT_EQ(phone->Read(), expected);
    EXPECT_EQ(phone->Read(300), "<nothing>");

    const std::lock_guard<std::mutex> lock(seenLock);
    ASSERT_EQ(seen.size(), 3u);
    if (c.queuedFirst == 0 && !c.finalPending) {
      // Nothing before it and the pace allowing: the first answer left from the receive thread itself.
      EXPECT_EQ(seen[0].queuedAfter, 0u);
      EXPECT_TRUE(seen[0].onTheWire);
    }
    for (std::size_t i = 1; i < seen.size(); ++i) {
      // Whatever path a message takes, none leaves within 10 ms of the one before it.
      if (seen[i].returned - seen[i - 1].called < std::chrono::milliseconds(CLocalHost::kSendPaceMs) &&
          !c.finalPending) {
        EXPECT_GE(seen[i].queuedAfter, 1u) << "answer " << i << " left within the pace of the one before";
      }
    }
  }
}

TEST(LocalHostTimedRead, TricklingBytesDoNotStretchTheFrame) {
  RecordingHandler handler;
  CLocalHost host(&handler);
  VuzErurid::Controller::testing::SocketPair pair;
  // A header announcing 60,000 bytes (within what a login may send), then one byte every 300 ms: never
  // silent for the 1000 ms allowed between parts, but the whole frame is far from complete when its
  // deadline passes.
  std::atomic<bool> quit{false};
  std::thread trickler([&] {
    const unsigned char header[5] = {0x00, 0x00, 0xEA, 0x60, 0x01};
    for (int i = 0; i < 60 && !quit.load(); ++i) {
      const char* byte = i < 5 ? reinterpret_cast<const char*>(header + i) : "x";
      if (sock::Send(pair.client, byte, 1) != 1) break;
      std::this_thread::sleep_for(300ms);
    }
  });
  std::atomic<bool> disconnected{false};
  std::atomic<bool> guestLeft{false};
  std::uint8_t type = 0;
  std::string text;
  EXPECT_FALSE(host.ReceiveText(pair.server, disconnected, guestLeft, type, text, 1000));
  // Ended by its deadline, not by the trickle running out after 18 s.
  EXPECT_FALSE(quit.exchange(true));
  trickler.join();
  EXPECT_TRUE(disconnected.load());
  EXPECT_EQ(host.DeadlinesFired(), 1u);
}

TEST(DeadlineWatch, InterruptsOnlyWhatOverrunsItsDeadline) {
  DeadlineWatch watch;
  VuzErurid::Controller::testing::SocketPair overrun;
  VuzErurid::Controller::testing::SocketPair inTime;
  const auto now = DeadlineWatch::Clock::now();
  const std::uint64_t late = watch.Arm(overrun.server, now + 100ms);
  const std::uint64_t early = watch.Arm(inTime.server, now + 100ms);
  const std::uint64_t later = watch.Arm(inTime.server, now + 60s);  // armed again, disarmed below
  EXPECT_FALSE(watch.Disarm(early));
  // A blocking read on the overrunning socket is ended by the deadline.
  char byte = 0;
  EXPECT_LE(sock::Recv(overrun.server, &byte, 1), 0);
  EXPECT_TRUE(watch.Disarm(late));
  EXPECT_FALSE(watch.Disarm(later));
  EXPECT_EQ(watch.Fired(), 1u);
  // The socket whose deadline was disarmed in time still carries data.
  ASSERT_EQ(sock::Send(inTime.client, "k", 1), 1);
  EXPECT_EQ(sock::Recv(inTime.server, &byte, 1), 1);
  EXPECT_EQ(byte, 'k');
  watch.Stop();
  // Arming after a stop starts the watch again: a deadline already past cuts the socket off at once.
  const std::uint64_t again = watch.Arm(inTime.server, now);
  ASSERT_NE(again, 0u);
  EXPECT_LE(sock::Recv(inTime.server, &byte, 1), 0);
  EXPECT_TRUE(watch.Disarm(again));
  EXPECT_EQ(watch.Fired(), 2u);
}

TEST_F(HostFixture, ABusyPcThatMayGiveWayHearsANewcomerOutAndRefusesASilentOne) {
  auto first = LoggedIn();
  handler.givesWay = true;
  {
    // A newcomer that speaks: its login is handed to the handler, which decides (here: refuses).
    Phone speaker(host.Port());
    ASSERT_TRUE(SendFrame(speaker.s, 1, "takeover?"));
    EXPECT_EQ(speaker.Read(), "busy");
    EXPECT_TRUE(handler.WaitFor("login while busy takeover?"));
  }
  {
    // One that stays silent is refused after its second, and closed right after the refusal.
    Phone silent(host.Port());
    EXPECT_EQ(silent.Read(3000), "busy");
    EXPECT_TRUE(silent.ClosedWithin(1000));
    EXPECT_TRUE(handler.WaitFor("busy"));
  }
  handler.givesWay = false;
  {
    // Without the chance to give way, refused at once, unheard.
    Phone other(host.Port());
    EXPECT_EQ(other.Read(), "busy");
    EXPECT_TRUE(handler.WaitFor("busy", 2));
  }
  EXPECT_EQ(handler.Count("login"), 1);
  ASSERT_TRUE(SendFrame(first->s, 1, "still here"));
  EXPECT_TRUE(handler.WaitFor("recv 1 still here"));
}

// Probes after 30 s of silence, then every 3 s: a phone that vanished is noticed within about a minute.
TEST_F(HostFixture, PhoneConnectionsCarryKeepAlive) {
  struct Seen {
    int on = -1;
    int idle = -1;
    int interval = -1;
    int count = -1;
  };
  std::promise<Seen> seen;
  class Looking final : public RecordingHandler {
   public:
    explicit Looking(std::promise<Seen>& p) : promise(p) {}
    bool OnLogin(SocketHandle s, std::atomic<bool>&, std::atomic<bool>&, CVuzEruridHost*, const char*, int) override {
      Seen values;
      VuzErurid::Controller::testing::ReadKeepAlive(s, values.on, values.idle, values.interval, values.count);
      promise.set_value(values);
      return false;
    }
    std::promise<Seen>& promise;
  } looking(seen);
  CLocalHost other(&looking);
  ASSERT_EQ(other.Start(CLocalHost::kDefaultPort), 0);
  Phone phone(other.Port());
  ASSERT_TRUE(SendFrame(phone.s, 1, "hello"));
  auto future = seen.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  const Seen values = future.get();
  EXPECT_EQ(values.on, 1);
  // Where the system tells them (natively), the times and the ten probes.
  if (values.idle >= 0) {
    EXPECT_EQ(values.idle, CLocalHost::kKeepAliveIdleSeconds);
    EXPECT_EQ(values.interval, CLocalHost::kKeepAliveIdleSeconds / 10);
    EXPECT_EQ(values.count, 10);
  }
  other.Stop();
}

TEST(LocalHostTimedRead, LoginFramesAboveTheLimitAreRefusedUnread) {
  for (const std::uint32_t length : {kMaxLoginFrame + 1, std::uint32_t{1000000}, kMaxLoginFrame}) {
    SCOPED_TRACE(length);
    RecordingHandler handler;
    CLocalHost host(&handler);
    VuzErurid::Controller::testing::SocketPair pair;
    const std::string payload(length, 'x');
    std::thread writer([&] { SendFrame(pair.client, 1, payload); });
    std::atomic<bool> disconnected{false};
    std::atomic<bool> guestLeft{false};
    std::uint8_t type = 0;
    std::string text;
    const bool read = host.ReceiveText(pair.server, disconnected, guestLeft, type, text, 3000);
    if (length > kMaxLoginFrame) {
      EXPECT_FALSE(read);
      EXPECT_TRUE(disconnected.load());      // the stream is out of step: the phone is gone for the PC
      EXPECT_EQ(host.DeadlinesFired(), 0u);  // refused at its header, not cut off by the deadline
      sock::ShutdownBoth(pair.server);
    } else {
      EXPECT_TRUE(read);
      EXPECT_EQ(text.size(), length);
    }
    writer.join();
  }
}
