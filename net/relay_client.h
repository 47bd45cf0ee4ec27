#pragma once
// The second host: one outgoing connection to a relay server, registered under the PC identifier. The
// relay forwards one phone (the guest) at a time; its frames then flow as on the LAN host, each behind a
// one-line relay header. A keeper thread keeps the client registered.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/deadline_watch.h"
#include "net/frame.h"
#include "net/host.h"
#include "base/worker_count.h"
#include "net/line_reader.h"

namespace VuzErurid::Controller {

// What the client asks of the outside world; each may be left empty (then it fails).
struct RelayServices {
  std::function<bool()> internetAvailable;
  std::function<bool(std::string& address, std::uint16_t& port)> findRelay;
  std::function<bool(const std::string& pcId, std::string& pincode, int& lifeSeconds)> getPincode;
  std::function<bool(const std::string& pcId, const std::string& pincode)> deletePincode;
};

// The client's pacing. The defaults are the shipped ones; tests shorten them.
struct RelayTiming {
  // A "ping" goes out after this long without any write to the relay.
  std::chrono::milliseconds keepAliveIdle{590000};
  // The whole registration reply must be in within this time.
  std::chrono::milliseconds replyTimeout{3000};
  std::chrono::milliseconds connectTimeout{3000};
  // Once a frame has begun, each further part of it must start to arrive within this time.
  std::chrono::milliseconds frameStall{10000};
  // Registration attempts: the first `quickAttempts` failures are retried at once (10 ms apart); then the
  // wait starts at `backOffBase`, doubles with each further failure and stops growing at `backOffCap`;
  // each wait is drawn between half and all of it, so that PCs do not retry in step. The cap keeps a PC
  // whose relay came back (and no network change said so) from waiting long: at most 20 s.
  int quickAttempts = 3;
  std::chrono::milliseconds backOffBase{3000};
  std::chrono::milliseconds backOffCap{20000};
  // A registration that ended sooner than this counts as a failed attempt for the back-off.
  std::chrono::milliseconds stableRegistration{30000};
  // After "banguest" the relay has this long to say "disconnectguest". A session we ended that it still
  // holds open after that, or traffic of the banned guest after that, ends the registration (it is made
  // again): a relay that ignores the ban cannot keep a guest on the PC.
  std::chrono::milliseconds banGrace{5000};
};

// The wait before the next attempt after `failures` failed attempts in a row, for `unit` in [0, 1) drawn at
// random.
std::chrono::milliseconds RelayBackOff(const RelayTiming& timing, int failures, double unit);

// A relay line split at its commas, empty fields dropped.
std::vector<std::string> SplitRelayLine(std::string_view line);

class CRelayClient final : public CVuzEruridHost {
 public:
  // Bytes before the line feed; a longer line is dropped, and one longer than kMaxDroppedLineLength (no
  // relay writes such a line) ends the registration.
  static constexpr std::size_t kMaxLineLength = CLineReader::kMaxLineLength;
  static constexpr std::size_t kMaxDroppedLineLength = CLineReader::kMaxDroppedLineLength;
  static constexpr int kKeepAliveProbeSeconds = 60;  // TCP keep-alive: idle time before the first probe
  static constexpr int kKeepAliveIntervalSeconds = 10;
  static constexpr int kWriteDeadlineMs = 5000;  // plus a second per MiB written
  static constexpr int kSendPaceMs = 10;
  static constexpr int kChunkPaceMs = 50;
  static constexpr std::size_t kChunkSize = kFileChunkSize;

  enum State { kOffline = 0, kRegistered = 1, kGuestLoggingIn = 2, kGuestConnected = 3 };

  CRelayClient(CVuzEruridHostHandler* handler, std::string pcIdentifier, RelayServices services,
               RelayTiming timing = {});
  ~CRelayClient();
  CRelayClient(const CRelayClient&) = delete;
  CRelayClient& operator=(const CRelayClient&) = delete;

  // Starts the keeper thread, which keeps the client registered until Stop.
  void StartKeeper();
  // Ends every thread; reports one OnDisconnected (if a guest was connected) and one OnHostStopped (if
  // the client was registered) from the calling thread.
  void Stop();
  // One registration attempt; true when the relay accepted it (the connection's threads then run).
  bool Register();
  // Drops the relay connection (the system suspends, the PC powers off); the keeper registers again.
  void CloseRelayConnection();
  // The network changed or the system resumed: the next registration attempt starts at once, with the
  // quick attempts again, and a registration that carries no guest is renewed (its connection may have
  // died with the old network). A guest's session is left as it is.
  void RetryNow();

  bool GetPincode(std::string& pincode, int& lifeSeconds);
  bool DeletePincode(const std::string& pincode);

  int RelayState() const { return state.load(); }
  std::string RelayAddress() const;
  std::uint16_t RelayPort() const { return relayPort.load(); }
  // Registration attempts made so far (for tests and reports).
  std::uint64_t Attempts() const { return attempts.load(); }

  SocketHandle LockSocket() override;
  void UnlockSocket(SocketHandle socket) override;
  bool ReceiveRaw(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                  std::uint8_t& type, std::string& payload, int timeoutMs) override;
  bool SendTo(SocketHandle socket, std::uint8_t type, const std::string& text) override;
  void DrainUntilClosed(SocketHandle socket, std::atomic<bool>& disconnected, std::atomic<bool>& guestLeft,
                        int timeoutMs) override;
  bool QueueFile(std::uint8_t type, const std::string& replyText, const std::string& path, const std::string& binid,
                 bool deleteAfter, const std::string& targetApp) override;
  void SendFinalMessage(std::uint8_t type, const std::string& text) override;
  void Disconnect() override;

 private:
  using Clock = DeadlineWatch::Clock;
  using LineResult = CLineReader::Result;

  LineResult ReadLine(SocketHandle s, CLineReader& reader, Clock::time_point deadline, std::string& line);
  // The frame that follows a "relay" line; false when it cannot be read whole or is longer than
  // `maxLength` (the registration then ends).
  bool ReadFrame(SocketHandle s, CLineReader& reader, std::uint8_t& type, std::string& payload,
                 std::uint32_t maxLength = MAX_FRAME_PAYLOAD);
  // Waits for more bytes; 1 read some, 0 timed out, -1 closed or failed.
  int Fill(SocketHandle s, CLineReader& reader, Clock::time_point deadline);

  void KeeperLoop();
  void ReceiveLoop(SocketHandle s, std::uint64_t serial);
  void SendLoop(std::uint64_t serial);
  void FileLoop(std::uint64_t serial);
  void ServeFile(const FileRequest& request, std::uint64_t serial);
  void HandleConnectGuest(SocketHandle s, bool& leave);
  bool RegistrationOver(std::uint64_t serial) const;
  bool PauseWithin(std::uint64_t serial, std::chrono::milliseconds wait);
  // Writes bytes under the socket lock, within the write deadline; false when they did not all go out.
  bool WriteLocked(SocketHandle s, const ConstBuffer* parts, int count);
  bool WriteLine(const std::string& line);  // takes the socket lock itself
  void WakeAll();
  // "banguest" went out on `s`: with `sessionHeld` (the guest's session is ours) the registration ends
  // when the relay has not said "disconnectguest" within the grace. ClearBan: the relay said it, or a new
  // guest or registration began.
  void NoteBan(SocketHandle s, bool sessionHeld);
  void ClearBan();
  bool BanOverdue() const;
  void OnMessageQueued() override;
  void OnFileQueued() override;

  std::atomic<CVuzEruridHostHandler*> handler;
  const std::string pcId;
  RelayServices services;
  RelayTiming timing;
  std::atomic<bool> stopFlag{false};
  std::recursive_mutex socketLock;  // every write to the relay connection, across its whole line or frame
  std::mutex connectionLock;        // publishing, waking and clearing the relay socket; never across I/O
  std::atomic<SocketHandle> relaySocket{kInvalidSocket};
  mutable std::mutex addressLock;
  std::string relayAddress;
  std::atomic<std::uint16_t> relayPort{0};
  std::atomic<int> state{kOffline};
  std::atomic<std::uint64_t> registrationSerial{0};
  std::atomic<bool> hostStartedReported{false};  // an OnHostStarted whose OnHostStopped is still due
  std::atomic<bool> guestReported{false};        // an OnConnected whose OnDisconnected is still due
  std::atomic<std::uint64_t> attempts{0};
  std::atomic<bool> retryNow{false};     // RetryNow asked; the keeper takes it
  std::atomic<Clock::rep> lastWrite{0};  // when anything was last written to the relay
  // Bytes read from the relay connection and not used yet, of the current registration's receive thread.
  // Only one thread reads a connection (the registration, then its receive thread, on which the login
  // dialogue runs too), so it needs no lock.
  CLineReader reader;
  std::atomic<SocketHandle> connecting{kInvalidSocket};  // the socket a registration attempt talks on
  std::atomic<Clock::rep> registeredAt{0};
  std::atomic<Clock::rep> bannedAt{0};        // when the last unanswered "banguest" went out; 0: none
  std::atomic<std::uint64_t> banDeadline{0};  // its DeadlineWatch token, while a session waits for it

  std::mutex wakeLock;
  std::condition_variable wake;
  DeadlineWatch deadlines;
  WorkerCount workers;              // every thread of this client
  WorkerCount registrationWorkers;  // receive, send and file threads of the current registration
};

}  // namespace VuzErurid::Controller
