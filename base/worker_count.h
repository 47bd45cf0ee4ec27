#pragma once
// Counts running worker threads and lets an owner wait until they have all ended, without polling.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace VuzErurid::Controller {

class WorkerCount {
 public:
  // Starts a detached thread counted from before it starts until after its last use of the owner.
  template <class F>
  void Spawn(F&& body) {
    Enter();
    try {
      std::thread([this, f = std::forward<F>(body)]() mutable {
        try {
          f();
        } catch (...) {
          // a worker ends quietly
        }
        Leave();
      }).detach();
    } catch (...) {
      Leave();
    }
  }

  int Count() {
    const std::lock_guard<std::mutex> lock(mutex);
    return count;
  }

  // Waits until no counted thread runs; false when `limit` passed first (negative: no limit).
  bool WaitIdle(std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
    std::unique_lock<std::mutex> lock(mutex);
    if (limit.count() < 0) {
      idle.wait(lock, [&] { return count == 0; });
      return true;
    }
    return idle.wait_for(lock, limit, [&] { return count == 0; });
  }

  // For threads counted in a second group: Enter before starting them, Leave as their last step.
  void Enter() {
    const std::lock_guard<std::mutex> lock(mutex);
    ++count;
  }
  void Leave() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (--count == 0) idle.notify_all();
  }

 private:
  std::mutex mutex;
  std::condition_variable idle;
  int count = 0;
};

}  // namespace VuzErurid::Controller
