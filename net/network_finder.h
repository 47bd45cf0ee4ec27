#pragma once
// LAN discovery: one UDP socket on which the PC says "awake" when it starts, "close" when it stops, and
// answers the phones' "find" with "ack". Every message carries the TCP port of the local host.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/adapters.h"
#include "net/socket.h"

namespace VuzErurid::Controller {

// Fills the adapters to announce on, as EnumerateAdapters does.
using AdapterSource = std::function<int(std::vector<_NetworkAdapter>&)>;

// Where the finder listens and announces. The defaults are the real ones; tests replace them so that
// nothing leaves loopback.
struct DiscoveryNetwork {
  AdapterSource adapters = EnumerateAdapters;
  std::uint32_t bindAddress = sock::kAnyAddress;  // host byte order
  // Tests only: SO_REUSEADDR on the socket, so that a test socket can share the port to hear the
  // announcements (Linux, and Wine on top of it, refuse a second socket on the port otherwise).
  bool sharePort = false;
};

class CNetworkFinder {
 public:
  // Datagrams longer than this are dropped unread.
  static constexpr std::size_t kMaxDatagram = 255;
  // Datagrams waiting for the processing thread; a flood beyond this is dropped as it arrives (at most
  // about 70 KB held), and answers to real phones are not delayed behind it for long.
  static constexpr std::size_t kMaxQueued = 256;

  CNetworkFinder(std::string udid, std::uint16_t udpPort, std::string name, int tcpPort, DiscoveryNetwork network = {});
  ~CNetworkFinder();  // Stop()
  CNetworkFinder(const CNetworkFinder&) = delete;
  CNetworkFinder& operator=(const CNetworkFinder&) = delete;

  // Binds the UDP port and starts the threads; the receiving thread then says "awake". 0 on success (also
  // when already running), otherwise the socket error of creating or binding (no thread is started).
  int Start();
  // Stops (saying "close" on the old port), drops queued datagrams, takes the new port and starts again.
  // True when Start returned 0. When the new port cannot be bound, discovery goes on on the old port
  // (saying "awake" there again) and the result is false: GetUdpPort always tells the port in use.
  bool Restart(std::uint16_t udpPort);
  // Says "close", ends both threads and closes the socket. Returns once the threads have ended.
  void Stop();

  std::uint16_t GetUdpPort() const { return udpPort.load(); }
  int GetTcpPort() const { return tcpPort; }
  const std::string& GetTcpPortText() const { return tcpPortText; }
  bool IsRunning();
  // Datagrams dropped because the queue was full (for tests and reports).
  std::uint64_t DroppedDatagrams() const { return dropped.load(); }

 private:
  struct Datagram {
    std::string text;
    std::uint32_t address;  // sender, host byte order
    std::uint16_t port;
  };

  int StartLocked();
  void StopLocked();
  void ReceiveLoop();
  void ProcessLoop();
  void Handle(const Datagram& datagram);
  void Announce(const std::string& text);

  const std::string udid;
  std::atomic<std::uint16_t> udpPort;
  const std::string name;
  const int tcpPort;
  const std::string tcpPortText;
  const DiscoveryNetwork network;
  const std::string awakeText;
  const std::string closeText;
  const std::string ackText;

  std::mutex controlLock;  // serialises Start, Stop and Restart
  // Set by Start before the threads begin and reset by Stop after they have ended, so the threads read
  // them without a lock.
  SocketHandle udpSocket = kInvalidSocket;
  // A loopback socket of our own: one byte sent to it ends the receiving thread's wait, so that thread
  // sleeps until a datagram or the stop comes instead of waking up to look.
  SocketHandle wakeSocket = kInvalidSocket;
  std::thread receiver;
  std::thread processor;

  std::atomic<bool> stop{false};
  std::mutex queueLock;  // guards queue; stop is set under it so the processing thread cannot miss it
  std::condition_variable queueChanged;
  std::deque<Datagram> queue;
  std::atomic<std::uint64_t> dropped{0};
};

// The answer port a "find" asks for: its "port" text read as C's atoi reads it (leading white space, a
// sign, then decimal digits up to the first other character) and truncated to 16 bits; 0 when it holds
// no number. Digits beyond the range of int wrap around instead of the C library's undefined result.
std::uint16_t ParseAnswerPort(const std::string& text);

// The text of a received datagram: its bytes up to the first NUL; empty for a datagram longer than
// CNetworkFinder::kMaxDatagram, which is not handled.
std::string DatagramText(const char* bytes, std::size_t length);

// Whether a datagram's text is a "find" this PC answers ("target" "host"), and on which port: the one
// the request names, or else the datagram's source port.
bool FindAnswerPort(const std::string& text, std::uint16_t sourcePort, std::uint16_t& answerPort);

}  // namespace VuzErurid::Controller
