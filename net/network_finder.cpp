#include "net/network_finder.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "net/remote_packet.h"

namespace VuzErurid::Controller {
namespace {

// The receiving thread's wait when no wake-up socket could be made (no loopback): it then looks at the stop
// flag this often.
constexpr int kFallbackWaitMs = 1000;
// After a failing wait, before the next one: no spinning.
constexpr int kErrorPauseMs = 200;

std::string Message(const char* cmd, const std::string& udid, const std::string* name, const std::string* port) {
  RemotePacket p;
  p.SetCmd(cmd);
  if (name != nullptr) p.SetValue("name", *name);
  p.SetValue("platform", "windows");
  if (port != nullptr) p.SetValue("port", *port);
  p.SetValue("udid", udid);
  return p.Serialize();
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::uint16_t ParseAnswerPort(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint16_t value = 0;  // arithmetic modulo 2^16 gives the low 16 bits of the whole number
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  return negative ? static_cast<std::uint16_t>(0u - value) : value;
}

CNetworkFinder::CNetworkFinder(std::string pcUdid, std::uint16_t port, std::string pcName, int hostPort,
                               DiscoveryNetwork where)
    : udid(std::move(pcUdid)),
      udpPort(port),
      name(std::move(pcName)),
      tcpPort(hostPort),
      tcpPortText(std::to_string(hostPort)),
      network(std::move(where)),
      awakeText(Message("awake", udid, &name, &tcpPortText)),
      closeText(Message("close", udid, nullptr, nullptr)),
      ackText(Message("ack", udid, &name, &tcpPortText)) {}

CNetworkFinder::~CNetworkFinder() { Stop(); }

int CNetworkFinder::Start() {
  std::lock_guard<std::mutex> lock(controlLock);
  return StartLocked();
}

bool CNetworkFinder::Restart(std::uint16_t port) {
  std::lock_guard<std::mutex> lock(controlLock);
  const bool wasRunning = IsValidSocket(udpSocket);
  const std::uint16_t old = udpPort.load();
  StopLocked();
  udpPort = port;
  if (StartLocked() == 0) return true;
  udpPort = old;
  if (wasRunning) StartLocked();
  return false;
}

bool CNetworkFinder::IsRunning() {
  std::lock_guard<std::mutex> lock(controlLock);
  return IsValidSocket(udpSocket);
}

void CNetworkFinder::Stop() {
  std::lock_guard<std::mutex> lock(controlLock);
  StopLocked();
}

int CNetworkFinder::StartLocked() {
  if (IsValidSocket(udpSocket)) return 0;
  ScopedSocket udp(sock::CreateUdp());
  const SocketHandle s = udp.Get();
  if (!IsValidSocket(s)) {
    const int code = sock::LastError();
    return code != 0 ? code : -1;
  }
  // Non-blocking, so that a wake-up without a datagram cannot leave the receiving thread stuck in recv.
  sock::SetNonBlocking(s, true);
  sock::SetBroadcast(s);
  // The port is ours alone unless a test shares it: on Windows no other socket may bind it and take
  // the phones' datagrams (SO_EXCLUSIVEADDRUSE; elsewhere the system refuses by default).
  if (network.sharePort) {
    sock::SetReuseAddr(s);
  } else {
    sock::SetExclusiveAddrUse(s);
  }
  if (!sock::Bind(s, network.bindAddress, udpPort.load())) {
    const int code = sock::LastError();
    return code != 0 ? code : -1;
  }
  udpSocket = udp.Release();
  ScopedSocket wake(sock::CreateUdp());
  if (wake.IsValid() && !sock::Bind(wake.Get(), sock::kLoopback, 0)) wake.Reset();
  wakeSocket = wake.Release();
  if (IsValidSocket(wakeSocket)) sock::SetNonBlocking(wakeSocket, true);
  stop = false;
  try {
    receiver = std::thread([this] { ReceiveLoop(); });
    processor = std::thread([this] { ProcessLoop(); });
  } catch (...) {
    StopLocked();  // ends the thread that did start and closes the socket
    return -1;
  }
  return 0;
}

void CNetworkFinder::StopLocked() {
  if (!IsValidSocket(udpSocket)) return;
  {
    std::lock_guard<std::mutex> lock(queueLock);
    stop = true;
  }
  queueChanged.notify_all();
  if (IsValidSocket(wakeSocket)) {
    const char one = 1;
    sock::SendTo(wakeSocket, &one, 1, sock::kLoopback, sock::LocalPort(wakeSocket));
  }
  // The receiving thread wakes, sees the flag and says "close" before it ends; the socket stays open until
  // then.
  if (receiver.joinable()) receiver.join();
  if (processor.joinable()) processor.join();
  sock::Close(udpSocket);
  udpSocket = kInvalidSocket;
  sock::Close(wakeSocket);
  wakeSocket = kInvalidSocket;
  std::lock_guard<std::mutex> lock(queueLock);
  queue.clear();
}

void CNetworkFinder::ReceiveLoop() {
  Announce(awakeText);
  // One byte more than the longest datagram handled: a longer one then either fills the buffer (BSD
  // sockets cut it to the buffer's size) or fails with a message-size error (Winsock), and both are
  // dropped. Either way the datagram is consumed.
  char buffer[kMaxDatagram + 1];
  bool stopped = false;
  const bool canWake = IsValidSocket(wakeSocket);
  for (;;) {
    if (stop) {
      stopped = true;
      break;
    }
    try {
      const int ready = sock::WaitEitherReadable(udpSocket, wakeSocket, canWake ? -1 : kFallbackWaitMs);
      if (ready == 0) continue;
      if (ready < 0) {
        if (sock::Classify(sock::LastError()) == SockError::NotSocket) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kErrorPauseMs));  // do not spin on a failing wait
        continue;
      }
      if ((ready & 2) != 0) {
        char sink[16];
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        while (sock::RecvFrom(wakeSocket, sink, sizeof sink, from, fromPort) > 0) {}
      }
      if ((ready & 1) == 0) continue;
      std::uint32_t address = 0;
      std::uint16_t port = 0;
      const long n = sock::RecvFrom(udpSocket, buffer, sizeof buffer, address, port);
      if (n < 0) {
        // Nothing there after all, a message-size error, or an ICMP report of an earlier answer
        // (Winsock returns it on the next receive): none of them ends the loop.
        if (sock::Classify(sock::LastError()) == SockError::NotSocket) break;
        continue;
      }
      if (static_cast<std::size_t>(n) > kMaxDatagram) continue;
      std::string text = DatagramText(buffer, static_cast<std::size_t>(n));
      {
        std::lock_guard<std::mutex> lock(queueLock);
        if (queue.size() >= kMaxQueued) {
          ++dropped;
          continue;
        }
        queue.push_back(Datagram{std::move(text), address, port});
      }
      queueChanged.notify_one();
    } catch (...) {}
  }
  if (stopped) Announce(closeText);
}

void CNetworkFinder::ProcessLoop() {
  for (;;) {
    try {
      Datagram d;
      {
        std::unique_lock<std::mutex> lock(queueLock);
        queueChanged.wait(lock, [this] { return stop.load() || !queue.empty(); });
        if (stop) return;
        d = std::move(queue.front());
        queue.pop_front();
      }
      Handle(d);
    } catch (...) {}
  }
}

std::string DatagramText(const char* bytes, std::size_t length) {
  if (length > CNetworkFinder::kMaxDatagram) return {};
  const void* nul = std::memchr(bytes, '\0', length);
  return std::string(bytes, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : length);
}

bool FindAnswerPort(const std::string& text, std::uint16_t sourcePort, std::uint16_t& answerPort) {
  RemotePacket request;
  if (!request.Parse(text) || request.cmd != "find") return false;
  if (!request.HasValue("target")) return false;
  // Only "host" is answered. "guest" is not for us; "udid" would ask for one particular PC, and stays
  // unanswered until the request member that names the PC is agreed with the phones.
  if (request.GetValue("target") != "host") return false;
  answerPort = ParseAnswerPort(request.GetValue("port"));
  if (answerPort == 0) answerPort = sourcePort;
  return true;
}

void CNetworkFinder::Handle(const Datagram& datagram) {
  std::uint16_t port = 0;
  if (!FindAnswerPort(datagram.text, datagram.port, port)) return;
  sock::SendTo(udpSocket, ackText.data(), ackText.size(), datagram.address, port);
}

void CNetworkFinder::Announce(const std::string& text) {
  try {
    std::vector<_NetworkAdapter> adapters;
    if (network.adapters) network.adapters(adapters);
    const std::uint16_t port = udpPort.load();
    for (const _NetworkAdapter& adapter : adapters) {
      std::uint32_t address = 0;
      // Directed broadcasts only; the limited broadcast 255.255.255.255 is never used.
      if (!ParseIpv4(adapter.broadcast, address) || address == 0xFFFFFFFFu) continue;
      sock::SendTo(udpSocket, text.data(), text.size(), address, port);
    }
  } catch (...) {}
}

}  // namespace VuzErurid::Controller
