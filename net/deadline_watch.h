#pragma once
// Cuts off socket operations that overrun their deadline: a thread interrupts the socket (its blocked
// read or write fails at once) when an armed deadline passes. Blocking sockets keep their simple code,
// and no peer can hold a thread longer than its deadline, whatever the platform does with send time-outs.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "net/socket.h"

namespace VuzErurid::Controller {

class DeadlineWatch {
 public:
  using Clock = std::chrono::steady_clock;

  DeadlineWatch() = default;
  ~DeadlineWatch();  // Stop()
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

  // Interrupts `s` once `deadline` passes, unless disarmed first. Returns a token for Disarm (0 when the
  // watch is stopped: nothing is armed then).
  std::uint64_t Arm(SocketHandle s, Clock::time_point deadline);
  // After Disarm returns, the watch no longer touches the socket, so its owner may close it. True when
  // the deadline had passed and the socket was interrupted.
  bool Disarm(std::uint64_t token);
  // Ends the thread; armed entries are dropped without firing. Start again by arming.
  void Stop();

  // How many deadlines have fired since construction (for tests and reports).
  std::uint64_t Fired() const;

 private:
  struct Entry {
    SocketHandle socket;
    Clock::time_point deadline;
    bool fired;
  };
  void Run();

  mutable std::mutex lock;
  std::condition_variable changed;
  std::map<std::uint64_t, Entry> entries;
  std::uint64_t nextToken = 1;
  std::uint64_t fired = 0;
  bool stopping = false;
  bool running = false;
  // The earliest deadline the thread sleeps towards; an entry due later needs no wake-up.
  Clock::time_point sleepingUntil = Clock::time_point::max();
  std::thread thread;
};

// Arms a deadline for one scope; disarms on every way out.
class ScopedDeadline {
 public:
  ScopedDeadline(DeadlineWatch& watch, SocketHandle s, DeadlineWatch::Clock::time_point deadline)
      : watch(watch), token(watch.Arm(s, deadline)) {}
  ~ScopedDeadline() { watch.Disarm(token); }
  // Disarms now; true when the deadline had already cut the socket off.
  bool Expired() {
    const bool was = watch.Disarm(token);
    token = 0;
    return was;
  }
  ScopedDeadline(const ScopedDeadline&) = delete;
  ScopedDeadline& operator=(const ScopedDeadline&) = delete;

 private:
  DeadlineWatch& watch;
  std::uint64_t token;
};

}  // namespace VuzErurid::Controller
