// The relay client against a relay server played by the test on loopback: registration, guests, the relay
// header lines, the keep-alive, and the end of a registration.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/frame.h"
#include "net/relay_client.h"

namespace VuzErurid::Controller {
namespace {

using namespace std::chrono_literals;
// Exercises the relay client end to end: FakeRelay plays the relay server on a loopback socket,
// Handler stands in for the controller and records each callback as a string, and the fixture
// wires both into a CRelayClient through RelayServices that always point at the fake relay. A test
// usually registers a client, writes relay lines and frames into the socket, then reads the
// client's lines back and waits on the handler's event counts. Clients are made inside each test
// body, so they are destroyed before the fixture's handler and relay they point at. The file ends
// with a check of the network change watcher that runs only outside Windows.
const std::string kPcId = "ab12cd34";

// The relay server's end: one listening socket, one accepted PC connection at a time.
class FakeRelay {
 public:
  // Binding to port 0 lets the system pick a free port, which LocalPort then reads back so the
  // relay services can hand it to the client.
  FakeRelay() {
    sock::Startup();
    listener = sock::CreateTcp();
    sock::Bind(listener, sock::kLoopback, 0);
    sock::Listen(listener, 4);
    port = sock::LocalPort(listener);
  }
  ~FakeRelay() {
    sock::Close(pc);
    sock::Close(listener);
  }
  // Replaces any earlier PC connection and forgets its unread bytes and closed flag, so a test
  // that makes several clients against one FakeRelay never sees the previous client's leftovers.
  bool Accept(int timeoutMs = 5000) {
    if (sock::WaitReadable(listener, timeoutMs) != 1) return false;
    sock::Close(pc);
    pc = sock::Accept(listener);
    pending.clear();
    peerClosed = false;
    return IsValidSocket(pc);
  }
  // Blocks until every byte is handed to the socket; the lost and error results are not looked at,
  // so a write to a closed client goes unnoticed here.
  void Write(const std::string& bytes) {
    bool lost = false;
    int error = 0;
    SendAll(pc, bytes.data(), bytes.size(), lost, error);
  }
  // Bytes from the PC until `count` arrived or the time is up.
  std::string Read(std::size_t count, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // More reads at most one chunk per call, so the loop keeps going until enough bytes are
    // buffered, the deadline passes or the PC closes; fewer than `count` bytes come back in the
    // last two cases.
    while (pending.size() < count && More(deadline)) {}
    const std::string out = pending.substr(0, count);
    pending.erase(0, out.size());
    return out;
  }
  // One line from the PC without its line feed; empty when none came in time.
  std::string Line(int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // An empty line and no line at all both come back as an empty string, which is what lets tests
    // expect "" for silence.
    while (pending.find('\n') == std::string::npos && More(deadline)) {}
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) return {};
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return line;
  }
  // True when the PC closed its end within the time.
  bool Closed(int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Keeps reading until the deadline or the close, so when the PC stays connected this always
    // takes the whole timeout; bytes read meanwhile stay in `pending`.
    while (More(deadline)) {}
    return peerClosed;
  }
  // Registers the client with `reply`.
  bool Registered(CRelayClient& client, const std::string& reply = "loginhost,1,0\n") {
    auto attempt = std::async(std::launch::async, [&] { return client.Register(); });
    if (!Accept()) return false;
    if (Line() != "loginhost,0," + kPcId) return false;
    Write(reply);
    return attempt.get();
  }

  SocketHandle listener = kInvalidSocket;
  SocketHandle pc = kInvalidSocket;
  std::uint16_t port = 0;
  // Bytes received from the PC but not yet taken by Read or Line.
  std::string pending;
  // Set once a receive reports the end of the stream or an error; after that More returns false at
  // once, so waits end early.
  bool peerClosed = false;

 private:
  // Waits no longer than what is left of the deadline, then appends one receive of up to 64 KiB; a
  // result of zero or below counts as the PC closing.
  bool More(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || peerClosed) return false;
    if (sock::WaitReadable(pc, static_cast<int>(left.count())) != 1) return false;
    char piece[65536];
    const long n = sock::Recv(pc, piece, sizeof piece);
    if (n <= 0) {
      peerClosed = true;
      return false;
    }
    pending.append(piece, static_cast<std::size_t>(n));
    return true;
  }
};

// Prepends the encoded header carrying the payload length and type; the tests treat that header as
// five bytes, so Frame("ok\n") is eight bytes long.
std::string Frame(const std::string& text, std::uint8_t type = MSG_TYPE_JSON) {
  unsigned char header[kFrameHeaderSize];
  EncodeFrameHeader(static_cast<std::uint32_t>(text.size()), type, header);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + text;
}

// Wraps a frame in the relay's header line, whose number counts the header and payload: "ping\n"
// has five bytes, so the line reads "relay,9,10". The 9 is the guest the tests speak as.
std::string Relayed(const std::string& text) {
  return "relay,9," + std::to_string(text.size() + kFrameHeaderSize) + "\n" + Frame(text);
}

// The controller's part, reduced to what the host sees: the login reads one message and answers it.
class Handler final : public CVuzEruridHostHandler {
 public:
  // Counts every question, so tests can tell whether a "connectguest" line was read at all even
  // when the answer is a refusal.
  bool IsIdle() override {
    ++idleAsked;
    return idle;
  }
  bool MayGiveWay() override { return givesWay.load(); }
  // Reads the guest's first message within firstMessageMs, records it, then answers "ok" or "no";
  // it returns true only when the answer was sent and `accept` is set, so a refusal reaches the
  // relay before the client bans the guest.
  bool OnLogin(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft, CVuzEruridHost* host,
               const char*, int) override {
    std::uint8_t type = 0;
    std::string text;
    if (!host->ReceiveText(socket, disconnected, guestLeft, type, text, firstMessageMs)) {
      Record("login failed");
      return false;
    }
    Record("login " + text);
    host->SetPeerInfo({"phone", "Phone", "android", "1.6"});
    return host->SendTo(socket, MSG_TYPE_JSON, accept ? "ok\n" : "no\n") && accept;
  }
  // Answers with a "busy" frame and then drains the guest for up to a second; a "disconnectguest"
  // from the relay is what ends that drain early.
  void OnBusy(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
              CVuzEruridHost* host) override {
    Record("busy");
    host->SendTo(socket, MSG_TYPE_JSON, "busy\n");
    host->DrainUntilClosed(socket, disconnected, guestLeft, 1000);
  }
  void OnConnected(CVuzEruridHost*) override { Record("connected"); }
  void OnDisconnected(CVuzEruridHost*) override { Record("disconnected"); }
  void OnReceive(int type, const char* text, CVuzEruridHost*) override {
    Record("receive " + std::to_string(type) + " " + text);
  }
  void OnReceiveString(int, const std::string&, CVuzEruridHost*) override {}
  void OnHostStarted(CVuzEruridHost*) override { Record("started"); }
  void OnHostStopped(CVuzEruridHost*) override { Record("stopped"); }

  // Notifies under the lock so a waiter cannot check the count between the push and the
  // notification and then miss it.
  void Record(const std::string& event) {
    const std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
    changed.notify_all();
  }
  // Waits until `event` has been recorded `times` times.
  bool WaitFor(const std::string& event, int times = 1, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return Count(event) >= times; });
  }
  int CountOf(const std::string& event) {
    const std::lock_guard<std::mutex> lock(mutex);
    return Count(event);
  }

  std::atomic<bool> idle{true};
  std::atomic<bool> givesWay{false};
  std::atomic<bool> accept{true};
  std::atomic<int> idleAsked{0};
  // The login's time-out for the first message; tests lower it to see the wait given up.
  int firstMessageMs = 30000;

 private:
  // Reads `events` without locking, so it is only called with `mutex` held by WaitFor or CountOf.
  int Count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events) n += e == event ? 1 : 0;
    return n;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
};

// Shortens the reply, connect and frame-stall waits so that failing cases end well inside the
// tests' time bounds of two or three seconds.
RelayTiming FastTiming() {
  RelayTiming t;
  t.replyTimeout = 400ms;
  t.connectTimeout = 1000ms;
  t.frameStall = 500ms;
  return t;
}

class RelayClientTest : public ::testing::Test {
 protected:
  RelayServices Services() {
    RelayServices s;
    // Tests flip `online` to make the client think the network is gone; the relay lookup always
    // succeeds and points at the fake relay's port.
    s.internetAvailable = [this] { return online.load(); };
    s.findRelay = [this](std::string& address, std::uint16_t& port) {
      address = "127.0.0.1";
      port = relay.port;
      return true;
    };
    return s;
  }
  std::unique_ptr<CRelayClient> Client(RelayTiming timing = FastTiming()) {
    return std::make_unique<CRelayClient>(&handler, kPcId, Services(), timing);
  }
  // The relay takes the keeper's registration: its `nth` start since the client was made.
  void KeeperRegisters(int nth = 1, int acceptMs = 5000) {
    ASSERT_TRUE(relay.Accept(acceptMs));
    ASSERT_EQ(relay.Line(), "loginhost,0," + kPcId);
    relay.Write("loginhost,1,0\n");
    ASSERT_TRUE(handler.WaitFor("started", nth));
  }
  // A guest logs in through the relay; the PC's answer frame is checked.
  void ConnectGuest(CRelayClient& client) {
    const int before = handler.CountOf("connected");
    relay.Write("connectguest,9\n");
    relay.Write(Relayed("{\"cmd\":\"login\"}\n"));
    ASSERT_EQ(relay.Line(), "relay,0,8");
    ASSERT_EQ(relay.Read(8), Frame("ok\n"));
    ASSERT_TRUE(handler.WaitFor("connected", before + 1));
    EXPECT_EQ(client.RelayState(), CRelayClient::kGuestConnected);
  }

  std::atomic<bool> online{true};
  FakeRelay relay;
  Handler handler;
};

TEST(RelayLines, SplitDropsEmptyFields) {
  const struct {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {"loginhost,0,abc", {"loginhost", "0", "abc"}},
      {",,relay,,9,,", {"relay", "9"}},
      {"", {}},
      {",,,", {}},
      {"ping", {"ping"}},
  };
  // Commas split the line and empty fields are dropped, so an empty line and a line of only commas
  // both give no fields at all.
  for (const auto& c : cases) EXPECT_EQ(SplitRelayLine(c.line), c.fields) << c.line;
}

TEST(RelayBackOff, QuickAttemptsThenDoublingUpToTheCapWithJitter) {
  // The table reads `unit` as the jitter: with one attempt beyond the quick ones and unit 0 the
  // wait is half of 3 s (1500 ms), with unit 1 all of it; after five failures, unit 1, it doubles
  // twice to 12000 ms; from six failures on it is capped, between 10000 and 20000 ms.
  const RelayTiming t;  // 3 quick attempts, 3 s doubling up to 20 s: never a wait of 30 s or more
  const struct {
    int failures;
    double unit;
    long long ms;
  } cases[] = {
      {0, 0.5, 10},    {2, 0.9, 10},    {3, 0.0, 1500},  {3, 1.0, 3000},  {4, 0.0, 3000},
      {5, 1.0, 12000}, {6, 0.0, 10000}, {6, 1.0, 20000}, {7, 1.0, 20000}, {50, 1.0, 20000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RelayBackOff(t, c.failures, c.unit).count(), c.ms) << c.failures << " failures, unit " << c.unit;
  }
}

// Each reply is tried on a fresh client against the same fake relay. Only a reply whose third
// non-empty field is exactly "0" registers: "00" fails because the field is compared as text, and
// the empty reply sends nothing so the 400 ms reply time-out ends the wait.
TEST_F(RelayClientTest, RegistrationReplies) {
  const struct {
    const char* reply;
    bool registered;
  } cases[] = {
      {"loginhost,1,0\n", true},   {",,ok,,x,,0,,\n", true},  // empty fields are dropped before the third is looked at
      {"loginhost,1,1\n", false},                             // third field not "0"
      {"loginhost,0\n", false},                               // two fields
      {"loginhost,1,00\n", false}, {"", false},               // silence: the reply's deadline passes
  };
  for (const auto& c : cases) {
    auto client = Client();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(relay.Registered(*client, c.reply), c.registered) << c.reply;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << c.reply;
    EXPECT_EQ(client->RelayState(), c.registered ? CRelayClient::kRegistered : CRelayClient::kOffline) << c.reply;
    if (!c.registered) {
      // A failed registration must close the client's connection rather than leave it open on the
      // relay.
      EXPECT_TRUE(relay.Closed(2000)) << c.reply;
    }
    client->Stop();
    // Every started host must also be stopped, whether registration succeeded or not.
    EXPECT_EQ(handler.CountOf("started"), handler.CountOf("stopped")) << c.reply;
  }
}

TEST_F(RelayClientTest, ATrickledReplyIsBoundByOneDeadline) {
  auto client = Client();
  auto attempt = std::async(std::launch::async, [&] { return client->Register(); });
  ASSERT_TRUE(relay.Accept());
  ASSERT_EQ(relay.Line(), "loginhost,0," + kPcId);
  const auto started = std::chrono::steady_clock::now();
  // One byte every 200 ms makes the fourteen-byte reply take 2.8 s, well beyond the 400 ms reply
  // time-out, so the attempt fails while bytes are still arriving and the loop leaves as soon as
  // the future is ready.
  for (char c : std::string("loginhost,1,0\n")) {  // each byte within the old per-byte time-out
    if (attempt.wait_for(200ms) == std::future_status::ready) break;
    relay.Write(std::string(1, c));
  }
  EXPECT_FALSE(attempt.get());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);  // the bytes took 2.8 s
}

// With no network the client gives up before looking for the relay, so nothing ever connects to
// the listener.
TEST_F(RelayClientTest, NoInternetOrNoRelayMeansNoConnection) {
  auto client = Client();
  online = false;
  EXPECT_FALSE(client->Register());
  // A result of 0 means the listener had no pending connection for the whole 200 ms.
  EXPECT_EQ(sock::WaitReadable(relay.listener, 200), 0);  // nobody knocked
}

TEST_F(RelayClientTest, AGuestLogsInTalksAndLeaves) {
  auto client = Client();
  ASSERT_TRUE(relay.Registered(*client));
  ASSERT_TRUE(handler.WaitFor("started"));
  // Queued while no guest is connected: not sent, and cleared when the guest connects.
  ASSERT_TRUE(client->QueueMessage(MSG_TYPE_JSON, "stale\n"));
  ConnectGuest(*client);
  EXPECT_EQ(handler.CountOf("login {\"cmd\":\"login\"}\n"), 1);

  // A frame split across segments, its header line too.
  const std::string ping = "{\"cmd\":\"ping\"}\n";
  // The header line "relay,9,20\n" is eleven bytes (fifteen bytes of text plus five of header), so
  // the first piece cuts inside the line and the second ends three bytes into the frame header.
  const std::string bytes = Relayed(ping);
  relay.Write(bytes.substr(0, 4));
  std::this_thread::sleep_for(30ms);
  relay.Write(bytes.substr(4, 10));
  std::this_thread::sleep_for(30ms);
  relay.Write(bytes.substr(14));
  // The expected string assumes the handler records MSG_TYPE_JSON as type 1.
  ASSERT_TRUE(handler.WaitFor("receive 1 " + ping));

  // A 48-byte text goes out behind "relay,0,53".
  const std::string text = std::string(47, 'x') + "\n";
  ASSERT_TRUE(client->QueueMessage(MSG_TYPE_JSON, text));
  // 48 bytes of text plus the five-byte header make 53.
  EXPECT_EQ(relay.Line(), "relay,0,53");
  EXPECT_EQ(relay.Read(53), Frame(text));

  relay.Write("disconnectguest,9\n");
  ASSERT_TRUE(handler.WaitFor("disconnected"));
  EXPECT_EQ(client->RelayState(), CRelayClient::kRegistered);
  // The peer information set during the login is cleared once the guest has left.
  EXPECT_EQ(client->GetPeerInfo().udid, "");
  client->Stop();
  EXPECT_EQ(handler.CountOf("disconnected"), 1);
  EXPECT_EQ(handler.CountOf("stopped"), 1);
}

TEST_F(RelayClientTest, AFileGoesOutInChunksWithExactCounts) {
  const std::string path = ::testing::TempDir() + "relay_chunks.bin";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string content(20000, 'z');
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  auto client = Client();
  ASSERT_TRUE(relay.Registered(*client));
  ConnectGuest(*client);
  ASSERT_TRUE(client->QueueFile(MSG_TYPE_JSON, "reply\n", path, "b1", false, "dazorodi"));
  EXPECT_EQ(relay.Line(), "relay,0,11");
  EXPECT_EQ(relay.Read(11), Frame("reply\n"));
  // With 8192-byte chunks the 20000-byte file gives two full chunks and a last one of 3616 bytes;
  // the end positions are inclusive.
  const long long ends[][2] = {{0, 8191}, {8192, 16383}, {16384, 19999}};
  for (const auto& e : ends) {
    const std::string message = "{\"cmd\":\"bin\",\"param\":{\"binid\":\"b1\",\"endpos\":\"" + std::to_string(e[1]) +
                                "\",\"startpos\":\"" + std::to_string(e[0]) +
                                "\",\"totalsize\":\"20000\"},\"targetapp\":\"dazorodi\"}\n";
    const std::size_t raw = static_cast<std::size_t>(e[1] - e[0] + 1);
    // Each chunk goes out as one relay write: a framed "bin" message followed by the raw bytes
    // without a header of their own, so the count is the message, the raw bytes and five.
    EXPECT_EQ(relay.Line(), "relay,0," + std::to_string(message.size() + raw + 5));
    EXPECT_EQ(relay.Read(5 + message.size()), Frame(message));
    EXPECT_EQ(relay.Read(raw), std::string(raw, 'z'));
  }
  client->Stop();
  std::remove(path.c_str());
}

// The frame's text holds lines that would be commands if read as lines; the relay line's byte
// count makes the client skip exactly that many bytes, and the following "ping,0" and
// "connectguest,2" prove the stream is still aligned.
TEST_F(RelayClientTest, AFrameAfterARelayLineIsNeverReadAsLines) {
  auto client = Client();
  ASSERT_TRUE(relay.Registered(*client));
  // No guest: the frame is dropped whole, and the command inside it does nothing.
  relay.Write(Relayed("x\nconnectguest,1\ndisconnectguest\n"));
  relay.Write("ping,0\n");
  std::this_thread::sleep_for(300ms);
  // No call to IsIdle means the "connectguest" inside the dropped frame was never acted on.
  EXPECT_EQ(handler.idleAsked.load(), 0);
  EXPECT_EQ(client->RelayState(), CRelayClient::kRegistered);
  relay.Write("connectguest,2\n");  // the stream is still in step
  relay.Write(Relayed("hi\n"));
  EXPECT_TRUE(handler.WaitFor("login hi\n"));
  client->Stop();
}

// Lengths count the whole line without its line feed: lines of 1024 and 5000 bytes are dropped
// unread, while a 1023-byte line reaches the guest handling and asks IsIdle once.
TEST_F(RelayClientTest, LinesUpTo1023BytesAreRead) {
  auto client = Client();
  ASSERT_TRUE(relay.Registered(*client));
  const std::string head = "connectguest,";
  const struct {
    std::size_t length;
    int asked;
  } cases[] = {{1024, 0}, {5000, 0}, {1023, 1}};
  // A busy PC refuses at once, so each line costs no login wait and the IsIdle count alone shows
  // whether it was read.
  handler.idle = false;  // refused at once: the line only has to be seen
  int expected = 0;
  for (const auto& c : cases) {
    relay.Write(head + std::string(c.length - head.size(), 'p') + "\n");
    relay.Write("disconnectguest\n");  // ends a refusal's drain (no "banguest" then)
    expected += c.asked;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(handler.idleAsked.load(), expected) << c.length;
  }
  // Dropping overlong lines below kMaxDroppedLineLength keeps the registration.
  EXPECT_EQ(client->RelayState(), CRelayClient::kRegistered);
  client->Stop();
}

// One byte over kMaxDroppedLineLength ends the registration, whether the line feed has come or the
// line is still open, and the client closes its connection.
TEST_F(RelayClientTest, ALineLongerThanAnyRelayWritesEndsTheRegistration) {
  const std::string huge(CRelayClient::kMaxDroppedLineLength + 1, 'p');
  for (const std::string& bytes : {huge + "\n", huge}) {  // with its line feed, or still without one
    const int ended = handler.CountOf("stopped");
    auto client = Client();
    ASSERT_TRUE(relay.Registered(*client));
    relay.Write(bytes);
    EXPECT_TRUE(handler.WaitFor("stopped", ended + 1));
    EXPECT_TRUE(relay.Closed(3000));
    client->Stop();
  }
}

TEST_F(RelayClientTest, AFloodOfEmptyLinesIsReadInTimeProportionalToIt) {
  // Each line used to move the rest of what was read: millions of empty lines then took hours.
  auto client = Client();
  ASSERT_TRUE(relay.Registered(*client));
  // Four MiB of line feeds go out on their own thread because Write blocks while the socket is
  // full, and the client must be reading for it to drain; the 120 s limit only bounds a client
  // that reads them slowly.
  std::thread flood([&] { relay.Write(std::string(4 << 20, '\n') + "connectguest,3\n" + Relayed("after\n")); });
  EXPECT_TRUE(handler.WaitFor("login after\n", 1, 120s));
  flood.join();
  // The guest's "ok" frame shows the login after the flood was answered.
  EXPECT_EQ(relay.Line(), "relay,0,8");
  client->Stop();
}

TEST_F(RelayClientTest, ARelayThatIgnoresTheBanLosesTheRegistration) {
  RelayTiming timing = FastTiming();
  // After a ban, the relay gets 300 ms to report the guest gone before the client ends the
  // registration.
  timing.banGrace = 300ms;
  // The session we ended: the relay neither says "disconnectguest" nor stops, or stays silent; either way
  // the session ends with the registration (a power action waiting for it then happens).
  for (const bool keepsSending : {true, false}) {
    const int ended = handler.CountOf("stopped");
    auto client = Client(timing);
    ASSERT_TRUE(relay.Registered(*client));
    ConnectGuest(*client);
    client->Disconnect();
    ASSERT_EQ(relay.Line(), "banguest,0");
    const int received = handler.CountOf("receive 1 more\n");
    // Frames go on for up to two seconds, or until the registration has already ended.
    for (int i = 0; keepsSending && i < 40 && handler.CountOf("stopped") == ended; ++i) {
      relay.Write(Relayed("more\n"));
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(handler.WaitFor("stopped", ended + 1)) << keepsSending;
    EXPECT_TRUE(relay.Closed(3000)) << keepsSending;
    // Ending the registration also ends the guest's session, so each "connected" has its
    // "disconnected".
    EXPECT_EQ(handler.CountOf("disconnected"), handler.CountOf("connected")) << keepsSending;
    EXPECT_EQ(handler.CountOf("receive 1 more\n"), received) << "a banned guest's frames reach nobody";
    client->Stop();
  }
  // A refused guest whose frames keep coming after the ban: the same. Silence after a refusal holds
  // nothing open, and the registration stays.
  for (const bool keepsSending : {true, false}) {
    const int ended = handler.CountOf("stopped");
    auto client = Client(timing);
    ASSERT_TRUE(relay.Registered(*client));
    // A busy PC refuses the guest, sends its "busy" frame of ten bytes and then bans it.
    handler.idle = false;
    relay.Write("connectguest,6\n");
    ASSERT_EQ(relay.Line(), "relay,0,10");
    ASSERT_EQ(relay.Read(10), Frame("busy\n"));
    ASSERT_EQ(relay.Line(), "banguest,0");
    for (int i = 0; i < 20; ++i) {
      if (keepsSending) relay.Write(Relayed("more\n"));
      std::this_thread::sleep_for(50ms);
    }
    // Frames after a refusal's ban end the registration; silence after it leaves the registration
    // and connection as they are.
    if (keepsSending) {
      EXPECT_TRUE(handler.WaitFor("stopped", ended + 1));
      EXPECT_TRUE(relay.Closed(3000));
    } else {
      EXPECT_EQ(client->RelayState(), CRelayClient::kRegistered);
      EXPECT_FALSE(relay.Closed(200));
    }
    // The handler is shared by both loops and the fixture, so the idle answer goes back to its
    // default.
    handler.idle = true;
    client->Stop();
  }
}

TEST_F(RelayClientTest, ABusyPcRefusesAndBansUnlessTheGuestLeft) {
  const struct { bool leaves; } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    auto client = Client();
    ASSERT_TRUE(relay.Registered(*client));
    handler.idle = false;
    relay.Write("connectguest,5\n");
    EXPECT_EQ(relay.Line(), "relay,0,10");
    EXPECT_EQ(relay.Read(10), Frame("busy\n"));
    if (c.leaves) relay.Write("disconnectguest,5\n");
    const std::string next = relay.Line(2000);
    // When the guest left during the drain no ban is sent, and Line waits its full two seconds and
    // returns empty.
    EXPECT_EQ(next, c.leaves ? "" : "banguest,0") << c.leaves;
    EXPECT_EQ(client->RelayState(), CRelayClient::kRegistered);
    client->Stop();
  }
}

TEST_F(RelayClientTest, TheFirstMessageTimeOutBoundsTheWholeWait) {
  auto client = Client();
  ASSERT_TRUE(relay.Registered(*client));
  // Lines keep arriving every 100 ms for up to three seconds, but the 400 ms applies to the whole
  // wait for the first message, not to the gap between lines.
  handler.firstMessageMs = 400;
  relay.Write("connectguest,4\n");
  const auto started = std::chrono::steady_clock::now();
  // Lines keep coming, but no message: the login gives up when the time-out has passed in all.
  for (int i = 0; i < 30 && handler.CountOf("login failed") == 0; ++i) {
    relay.Write("ping,4\n");
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(handler.WaitFor("login failed", 1, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);  // lines came for 3 s
  // A failed login bans the guest but keeps the registration.
  EXPECT_EQ(relay.Line(), "banguest,0");
  EXPECT_EQ(client->RelayState(), CRelayClient::kRegistered);
  client->Stop();
}

TEST_F(RelayClientTest, ARefusedLoginBansTheGuest) {
  auto client = Client();
  ASSERT_TRUE(relay.Registered(*client));
  // The login replies "no", so the relay reads the eight-byte "no" frame, then the ban, and no
  // "connected" is ever recorded.
  handler.accept = false;
  relay.Write("connectguest,9\n");
  relay.Write(Relayed("{}\n"));
  EXPECT_EQ(relay.Line(), "relay,0,8");
  EXPECT_EQ(relay.Read(8), Frame("no\n"));
  EXPECT_EQ(relay.Line(), "banguest,0");
  EXPECT_EQ(client->RelayState(), CRelayClient::kRegistered);
  EXPECT_EQ(handler.CountOf("connected"), 0);
  client->Stop();
}

TEST_F(RelayClientTest, DisconnectBansAndKeepsTheRegistration) {
  auto client = Client();
  ASSERT_TRUE(relay.Registered(*client));
  ConnectGuest(*client);
  client->Disconnect();
  EXPECT_EQ(relay.Line(), "banguest,0");
  // Disconnect only sends the ban; the session ends when the relay's "disconnectguest" arrives.
  EXPECT_EQ(client->RelayState(), CRelayClient::kGuestConnected);  // until the relay says the guest left
  relay.Write("disconnectguest\n");
  ASSERT_TRUE(handler.WaitFor("disconnected"));
  EXPECT_EQ(handler.CountOf("stopped"), 0);
  client->Stop();
}

// Each broken frame ends the guest's session and the registration. In the stalled case only seven
// of the nine announced bytes arrive, so the 500 ms frame stall runs out.
TEST_F(RelayClientTest, AFrameThatCannotBeReadEndsTheRegistration) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"length 0", "relay,0,5\n" + std::string("\0\0\0\0\1", 5)},
      {"length above the limit", "relay,0,5\n" + std::string("\0\x98\x96\x81\1", 5)},
      {"stalled", "relay,0,9\n" + std::string("\0\0\0\4\1ab", 7)},
  };
  int ended = 0;
  for (const auto& c : cases) {
    auto client = Client();
    ASSERT_TRUE(relay.Registered(*client));
    ConnectGuest(*client);
    relay.Write(c.bytes);
    EXPECT_TRUE(handler.WaitFor("stopped", ++ended, 3s)) << c.name;
    EXPECT_TRUE(relay.Closed(3000)) << c.name;
    EXPECT_EQ(handler.CountOf("disconnected"), handler.CountOf("connected")) << c.name;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // The state may still change after "stopped" is recorded, so it is polled for up to two
    // seconds.
    while (client->RelayState() != CRelayClient::kOffline && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(client->RelayState(), CRelayClient::kOffline) << c.name;
    client->Stop();
    EXPECT_EQ(handler.CountOf("stopped"), handler.CountOf("started")) << c.name;
  }
}

TEST_F(RelayClientTest, KeepAliveAfterTheIdleTime) {
  RelayTiming timing = FastTiming();
  // With no traffic the client writes "ping,0" once the link has been idle for 300 ms.
  timing.keepAliveIdle = 300ms;
  auto client = Client(timing);
  const auto registered = std::chrono::steady_clock::now();
  ASSERT_TRUE(relay.Registered(*client));
  EXPECT_EQ(relay.Line(3000), "ping,0");
  EXPECT_GE(std::chrono::steady_clock::now() - registered, 300ms);
  // Any write restarts the idle time.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(relay.Line(3000), "ping,0");
  // The second ping is timed from the first one's arrival, so the bound is a little below 300 ms
  // to allow for the read.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 250ms);
  client->Stop();
}

// Closing the relay connection ends the guest's session and the host once each; the keeper then
// registers again by itself, and Stop ends only that second host.
TEST_F(RelayClientTest, CloseRelayConnectionEndsOnceAndTheKeeperRegistersAgain) {
  auto client = Client();
  client->StartKeeper();
  ASSERT_NO_FATAL_FAILURE(KeeperRegisters());
  ConnectGuest(*client);
  client->CloseRelayConnection();
  EXPECT_TRUE(relay.Closed());
  ASSERT_TRUE(handler.WaitFor("stopped"));
  EXPECT_EQ(handler.CountOf("disconnected"), 1);
  ASSERT_NO_FATAL_FAILURE(KeeperRegisters(2));
  client->Stop();
  EXPECT_EQ(handler.CountOf("stopped"), 2);
  EXPECT_EQ(handler.CountOf("disconnected"), 1);
}

TEST_F(RelayClientTest, StopDuringRegistrationOrLoginEndsPromptly) {
  for (const bool inLogin : {false, true}) {
    RelayTiming timing = FastTiming();
    // A 30 s reply time-out makes a Stop that waited for the reply fail the three-second bound.
    timing.replyTimeout = 30s;
    auto client = Client(timing);
    client->StartKeeper();
    ASSERT_TRUE(relay.Accept());
    ASSERT_EQ(relay.Line(), "loginhost,0," + kPcId);
    if (inLogin) {
      // The guest never sends its login, so the client is left waiting for the first message; the
      // pause lets that wait begin before Stop.
      relay.Write("loginhost,1,0\nconnectguest,3\n");  // the guest never sends its login
      ASSERT_TRUE(handler.WaitFor("started"));
      std::this_thread::sleep_for(200ms);
    }
    const auto started = std::chrono::steady_clock::now();
    client->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << inLogin;  // not the 30 s reply time
    EXPECT_EQ(client->RelayState(), CRelayClient::kOffline);
    EXPECT_EQ(handler.CountOf("stopped"), handler.CountOf("started"));
    EXPECT_EQ(handler.CountOf("connected"), 0);
  }
}

TEST_F(RelayClientTest, TheKeeperBacksOffAfterQuickAttempts) {
  RelayTiming timing = FastTiming();
  timing.backOffBase = 400ms;
  timing.backOffCap = 800ms;
  std::mutex lock;
  std::vector<std::chrono::steady_clock::time_point> tries;
  RelayServices services = Services();
  // Each attempt asks once and fails at once, so the recorded times are the attempt times.
  services.internetAvailable = [&] {  // asked once per attempt, which then fails
    const std::lock_guard<std::mutex> guard(lock);
    tries.push_back(std::chrono::steady_clock::now());
    return false;
  };
  CRelayClient client(&handler, kPcId, services, timing);
  client.StartKeeper();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (client.Attempts() < 6 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  client.Stop();
  const std::lock_guard<std::mutex> guard(lock);
  ASSERT_GE(tries.size(), 6u);
  // Three quick attempts; then at least half of 400 ms, and at least half of 800 ms (the cap) after that.
  const std::chrono::milliseconds least[] = {0ms, 0ms, 200ms, 400ms, 400ms};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_GE(tries[i + 1] - tries[i], least[i]) << i;
}

TEST_F(RelayClientTest, ABusyPcThatMayGiveWayHandsTheGuestsLoginOn) {
  auto client = Client();
  ASSERT_TRUE(relay.Registered(*client));
  handler.idle = false;
  // A busy PC that may give way skips the refusal and runs the login as usual.
  handler.givesWay = true;
  relay.Write("connectguest,5\n");
  relay.Write(Relayed("{\"cmd\":\"login\"}\n"));
  ASSERT_TRUE(handler.WaitFor("login {\"cmd\":\"login\"}\n"));
  EXPECT_EQ(handler.CountOf("busy"), 0);
  client->Stop();
}

TEST_F(RelayClientTest, ALoginFrameAboveTheLimitEndsTheRegistration) {
  // A login frame of exactly kMaxLoginFrame bytes is read; one byte more fails the login and ends
  // the registration.
  for (const std::uint32_t length : {kMaxLoginFrame, kMaxLoginFrame + 1}) {
    SCOPED_TRACE(length);
    auto client = Client();
    ASSERT_TRUE(relay.Registered(*client));
    const int stopped = handler.CountOf("stopped");
    const int connected = handler.CountOf("connected");
    relay.Write("connectguest,6\n");
    const std::string text(length, 'x');
    relay.Write("relay,6," + std::to_string(text.size() + kFrameHeaderSize) + "\n" + Frame(text));
    if (length <= kMaxLoginFrame) {
      EXPECT_TRUE(handler.WaitFor("login " + text));
      EXPECT_TRUE(handler.WaitFor("connected", connected + 1));
    } else {
      EXPECT_TRUE(handler.WaitFor("login failed"));
      EXPECT_TRUE(handler.WaitFor("stopped", stopped + 1, 3s));
      EXPECT_TRUE(relay.Closed(3000));
    }
    client->Stop();
  }
}

TEST_F(RelayClientTest, RetryNowRegistersAtOnceWhateverTheBackOff) {
  RelayTiming timing = FastTiming();
  // With no quick attempts and a 60 s base, the first failure's wait is at least 30 s, so only
  // RetryNow can bring the second attempt within the three seconds allowed.
  timing.quickAttempts = 0;
  timing.backOffBase = 60s;  // a failed attempt waits at least 30 s
  timing.backOffCap = 60s;
  online = false;
  CRelayClient client(&handler, kPcId, Services(), timing);
  client.StartKeeper();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (client.Attempts() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(client.Attempts(), 1u);
  online = true;  // the network came back, and the system said so
  client.RetryNow();
  ASSERT_NO_FATAL_FAILURE(KeeperRegisters(1, 3000));
  client.Stop();
}

// RetryNow closes and renews a registration with no guest, but leaves one carrying a guest alone;
// Closed(500) then waits the full half second.
TEST_F(RelayClientTest, RetryNowRenewsARegistrationThatCarriesNoGuest) {
  auto client = Client();
  client->StartKeeper();
  ASSERT_NO_FATAL_FAILURE(KeeperRegisters());
  // Its connection may have died with the old network: it is replaced at once.
  client->RetryNow();
  EXPECT_TRUE(relay.Closed());
  ASSERT_NO_FATAL_FAILURE(KeeperRegisters(2, 3000));
  // A guest's session is left alone.
  ConnectGuest(*client);
  client->RetryNow();
  EXPECT_FALSE(relay.Closed(500));
  EXPECT_EQ(client->RelayState(), CRelayClient::kGuestConnected);
  client->Stop();
}

}  // namespace
}  // namespace VuzErurid::Controller

#ifndef _WIN32
#include <cstdlib>

#include "net/network_change.h"
#include "private_network.h"

namespace VuzErurid::Controller {
namespace {

using Testing::OnlyLoopback;

TEST(NetworkChangeWatcher, ReportsAnAddressThatComesAndGoes) {
  // The test adds and removes an address, so it runs only where the network namespace has nothing
  // but loopback.
  if (!OnlyLoopback()) GTEST_SKIP() << "changes an address: runs only in a private network namespace";
  std::mutex lock;
  std::condition_variable changed;
  int reports = 0;
  NetworkChangeWatcher watcher([&] {
    const std::lock_guard<std::mutex> guard(lock);
    ++reports;
    changed.notify_all();
  });
  ASSERT_TRUE(watcher.Start());
  // Waits for at least `count` reports, since one change may be reported more than once.
  const auto waitFor = [&](int count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, 5s, [&] { return reports >= count; });
  };
  ASSERT_EQ(std::system("ip addr add 10.254.7.1/32 dev lo"), 0);
  EXPECT_TRUE(waitFor(1));
  ASSERT_EQ(std::system("ip addr del 10.254.7.1/32 dev lo"), 0);
  EXPECT_TRUE(waitFor(2));
  watcher.Stop();
  const int seen = reports;
  // After Stop, the same kind of change must produce no report within 300 ms.
  ASSERT_EQ(std::system("ip addr add 10.254.7.2/32 dev lo && ip addr del 10.254.7.2/32 dev lo"), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(reports, seen);  // stopped: quiet
}

}  // namespace
}  // namespace VuzErurid::Controller
#endif
