/*
 * Runs a polling loop on a thread of its own: Start launches Run, which calls the probe once per
 * pace, reports graceOver once the grace time has passed, and reports connected and ends on the
 * first true probe. The stop and running flags and the condition variable share one mutex, so Stop
 * can cut the sleep short from any thread.
 */
#include "app/network_wait.h"

namespace VuzErurid::App {

NetworkWait::NetworkWait(Probe probe, Events events, std::chrono::milliseconds grace, std::chrono::milliseconds pace)
    : probe(std::move(probe)), events(std::move(events)), grace(grace), pace(pace) {}

NetworkWait::~NetworkWait() { Stop(); }

bool NetworkWait::Start() {
  std::unique_lock<std::mutex> guard(lock);
  if (running) return false;
  if (thread.joinable()) {
    guard.unlock();
    thread.join();
    guard.lock();
    // The lock was released for the join, so another Start may have begun a wait meanwhile.
    if (running) return false;
  }
  stop = false;
  running = true;
  try {
    thread = std::thread([this] { Run(); });
  } catch (...) {
    running = false;
    return false;
  }
  return true;
}

void NetworkWait::Stop() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  wake.notify_all();
  // A callback may call Stop on the worker itself, which cannot join its own thread.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

bool NetworkWait::Running() {
  const std::lock_guard<std::mutex> guard(lock);
  return running;
}

void NetworkWait::Run() {
  const auto started = std::chrono::steady_clock::now();
  bool graceReported = false;
  try {
    for (;;) {
      {
        const std::lock_guard<std::mutex> guard(lock);
        if (stop) break;
      }
      if (probe()) {
        if (events.connected) events.connected();
        break;
      }
      // With 30 s grace and 250 ms pace, about 120 failed probes pass before graceOver fires, and
      // polling then goes on.
      if (!graceReported && std::chrono::steady_clock::now() - started >= grace) {
        graceReported = true;
        if (events.graceOver) events.graceOver();
      }
      std::unique_lock<std::mutex> guard(lock);
      // True only when stop was set, so a stop ends the wait without one more probe.
      if (wake.wait_for(guard, pace, [this] { return stop; })) break;
    }
  } catch (...) {}
  // Also reached after a callback throws, so a later Start is never refused.
  const std::lock_guard<std::mutex> guard(lock);
  running = false;
}

}  // namespace VuzErurid::App
