#pragma once
// One thread that talks to one player, in the order the work was given. Whoever queues never waits for
// the player: a player that hangs holds up only its own queue, which is bounded.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace VuzErurid::AppController {

class CommandQueue {
 public:
  static constexpr std::size_t kMaxPending = 64;

  CommandQueue();  // started
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // False when the queue is full or stopped (the work is dropped).
  bool Push(std::function<void()> work);
  // Waits until everything queued so far has run.
  void Flush();
  // Runs nothing more: drops what waits, refuses what comes, and waits for the running item (its thread
  // has ended when Stop returns).
  void Stop();
  // Takes work again after a Stop.
  void Start();

 private:
  void Run();

  std::mutex control;  // Start and Stop, one at a time
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::function<void()>> pending;
  bool busy = false;
  bool stopping = false;
  std::thread worker;
};

}  // namespace VuzErurid::AppController
