#include "net/network_finder.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "net/remote_packet.h"

namespace VuzErurid::Controller {
namespace {

// How long the receiving thread waits for a datagram before it looks at the stop flag again; it bounds
// how long Stop takes.
constexpr int kWaitMs = 200;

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

CNetworkFinder::CNetworkFinder(std::string udid, std::uint16_t udpPort, std::string name, int tcpPort,
                               DiscoveryNetwork network)
    : udid_(std::move(udid)),
      udpPort_(udpPort),
      name_(std::move(name)),
      tcpPort_(tcpPort),
      tcpPortText_(std::to_string(tcpPort)),
      network_(std::move(network)),
      awakeText_(Message("awake", udid_, &name_, &tcpPortText_)),
      closeText_(Message("close", udid_, nullptr, nullptr)),
      ackText_(Message("ack", udid_, &name_, &tcpPortText_)) {}

CNetworkFinder::~CNetworkFinder() { Stop(); }

int CNetworkFinder::Start() {
  std::lock_guard<std::mutex> lock(controlLock_);
  return StartLocked();
}

bool CNetworkFinder::Restart(std::uint16_t udpPort) {
  std::lock_guard<std::mutex> lock(controlLock_);
  StopLocked();
  udpPort_ = udpPort;
  return StartLocked() == 0;
}

void CNetworkFinder::Stop() {
  std::lock_guard<std::mutex> lock(controlLock_);
  StopLocked();
}

int CNetworkFinder::StartLocked() {
  if (IsValidSocket(socket_)) return 0;
  const SocketHandle s = sock::CreateUdp();
  if (!IsValidSocket(s)) {
    const int code = sock::LastError();
    return code != 0 ? code : -1;
  }
  // Non-blocking, so that a wake-up without a datagram cannot leave the receiving thread stuck in recv.
  sock::SetNonBlocking(s, true);
  sock::SetBroadcast(s);
  if (network_.sharePort) sock::SetReuseAddr(s);
  if (!sock::Bind(s, network_.bindAddress, udpPort_.load())) {
    const int code = sock::LastError();
    sock::Close(s);
    return code != 0 ? code : -1;
  }
  socket_ = s;
  stop_ = false;
  try {
    receiver_ = std::thread([this] { ReceiveLoop(); });
    processor_ = std::thread([this] { ProcessLoop(); });
  } catch (...) {
    StopLocked();  // ends the thread that did start and closes the socket
    return -1;
  }
  return 0;
}

void CNetworkFinder::StopLocked() {
  if (!IsValidSocket(socket_)) return;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    stop_ = true;
  }
  queueChanged_.notify_all();
  // The receiving thread sees the flag within one wait and says "close" before it ends; the socket stays
  // open until then.
  if (receiver_.joinable()) receiver_.join();
  if (processor_.joinable()) processor_.join();
  sock::Close(socket_);
  socket_ = kInvalidSocket;
  std::lock_guard<std::mutex> lock(queueLock_);
  queue_.clear();
}

void CNetworkFinder::ReceiveLoop() {
  Announce(awakeText_);
  // One byte more than the longest datagram handled: a longer one then either fills the buffer (BSD
  // sockets cut it to the buffer's size) or fails with a message-size error (Winsock), and both are
  // dropped. Either way the datagram is consumed.
  char buffer[kMaxDatagram + 1];
  bool stopped = false;
  for (;;) {
    if (stop_) {
      stopped = true;
      break;
    }
    try {
      const int ready = sock::WaitReadable(socket_, kWaitMs);
      if (ready == 0) continue;
      if (ready < 0) {
        if (sock::Classify(sock::LastError()) == SockError::NotSocket) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));  // do not spin on a failing wait
        continue;
      }
      std::uint32_t address = 0;
      std::uint16_t port = 0;
      const long n = sock::RecvFrom(socket_, buffer, sizeof buffer, address, port);
      if (n < 0) {
        // Nothing there after all, a message-size error, or an ICMP report of an earlier answer
        // (Winsock returns it on the next receive): none of them ends the loop.
        if (sock::Classify(sock::LastError()) == SockError::NotSocket) break;
        continue;
      }
      if (static_cast<std::size_t>(n) > kMaxDatagram) continue;
      Datagram d{DatagramText(buffer, static_cast<std::size_t>(n)), address, port};
      {
        std::lock_guard<std::mutex> lock(queueLock_);
        queue_.push_back(std::move(d));
      }
      queueChanged_.notify_one();
    } catch (...) {
    }
  }
  if (stopped) Announce(closeText_);
}

void CNetworkFinder::ProcessLoop() {
  for (;;) {
    try {
      Datagram d;
      {
        std::unique_lock<std::mutex> lock(queueLock_);
        queueChanged_.wait(lock, [this] { return stop_.load() || !queue_.empty(); });
        if (stop_) return;
        d = std::move(queue_.front());
        queue_.pop_front();
      }
      Handle(d);
    } catch (...) {
    }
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
  sock::SendTo(socket_, ackText_.data(), ackText_.size(), datagram.address, port);
}

void CNetworkFinder::Announce(const std::string& text) {
  try {
    std::vector<_NetworkAdapter> adapters;
    if (network_.adapters) network_.adapters(adapters);
    const std::uint16_t port = udpPort_.load();
    for (const _NetworkAdapter& adapter : adapters) {
      std::uint32_t address = 0;
      // Directed broadcasts only; the limited broadcast 255.255.255.255 is never used.
      if (!ParseIpv4(adapter.broadcast, address) || address == 0xFFFFFFFFu) continue;
      sock::SendTo(socket_, text.data(), text.size(), address, port);
    }
  } catch (...) {
  }
}

}  // namespace VuzErurid::Controller
