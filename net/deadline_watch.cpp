#include "net/deadline_watch.h"

namespace VuzErurid::Controller {

DeadlineWatch::~DeadlineWatch() { Stop(); }

std::uint64_t DeadlineWatch::Arm(SocketHandle s, Clock::time_point deadline) {
  std::unique_lock<std::mutex> guard(lock);
  if (stopping || !IsValidSocket(s)) return 0;
  if (!running) {
    // The thread runs only once something has been armed; an idle host has none.
    try {
      thread = std::thread([this] { Run(); });
    } catch (...) {
      return 0;
    }
    running = true;
  }
  const std::uint64_t token = nextToken++;
  entries.emplace(token, Entry{s, deadline, false});
  if (deadline < sleepingUntil) {
    guard.unlock();
    changed.notify_one();
  }
  return token;
}

bool DeadlineWatch::Disarm(std::uint64_t token) {
  if (token == 0) return false;
  const std::lock_guard<std::mutex> guard(lock);
  const auto it = entries.find(token);
  if (it == entries.end()) return false;
  const bool wasFired = it->second.fired;
  entries.erase(it);
  return wasFired;
}

void DeadlineWatch::Stop() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (!running) return;
    stopping = true;
  }
  changed.notify_all();
  thread.join();
  const std::lock_guard<std::mutex> guard(lock);
  entries.clear();
  running = false;
  stopping = false;
}

std::uint64_t DeadlineWatch::Fired() const {
  const std::lock_guard<std::mutex> guard(lock);
  return fired;
}

void DeadlineWatch::Run() {
  std::unique_lock<std::mutex> guard(lock);
  Clock::time_point target = Clock::time_point::max();  // what the last sleep was for
  while (!stopping) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (auto& [token, entry] : entries) {
      if (entry.fired) continue;
      if (entry.deadline <= now) {
        // Under the lock: the owner cannot disarm and close the socket meanwhile.
        sock::Interrupt(entry.socket);
        entry.fired = true;
        ++fired;
      } else if (entry.deadline < next) {
        next = entry.deadline;
      }
    }
    // With nothing armed, sleep on until the last target anyway: under steady traffic the next frame's
    // deadline comes later than it, so arming it needs no wake-up (about one wake-up per deadline span
    // instead of one per frame); once that target has passed, sleep until something is armed.
    if (next == Clock::time_point::max() && target != Clock::time_point::max() && target > now) next = target;
    target = next;
    sleepingUntil = next;
    if (next == Clock::time_point::max()) {
      changed.wait(guard);
    } else {
      changed.wait_until(guard, next);
    }
    sleepingUntil = Clock::time_point::min();  // awake: Arm need not notify
  }
}

}  // namespace VuzErurid::Controller
