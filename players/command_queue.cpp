/*
 * A single worker thread runs queued work in order, with one mutex and one condition variable
 * shared by every call. Push adds to a bounded deque, Run takes items one at a time, and Flush
 * waits until the deque is empty and the worker is idle. Stop clears the deque and joins the
 * worker, and Start makes a new one.
 */
#include "players/command_queue.h"

namespace VuzErurid::AppController {

CommandQueue::CommandQueue() { Start(); }

void CommandQueue::Start() {
  const std::lock_guard<std::mutex> guard(control);
  if (worker.joinable()) return;
  {
    const std::lock_guard<std::mutex> state(lock);
    stopping = false;
  }
  worker = std::thread([this] { Run(); });
}

CommandQueue::~CommandQueue() { Stop(); }

bool CommandQueue::Push(std::function<void()> work) {
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (stopping || pending.size() >= kMaxPending) return false;
    pending.push_back(std::move(work));
  }
  changed.notify_all();
  return true;
}

void CommandQueue::Flush() {
  std::unique_lock<std::mutex> guard(lock);
  // Also returns on stopping, so a Flush still waiting when Stop comes does not hang; busy covers
  // the item already taken off the deque but still running.
  changed.wait(guard, [&] { return stopping || (pending.empty() && !busy); });
}

void CommandQueue::Stop() {
  const std::lock_guard<std::mutex> guard(control);
  {
    const std::lock_guard<std::mutex> guard(lock);
    stopping = true;
    pending.clear();
  }
  changed.notify_all();
  // A Stop called from inside a work item does not try to join its own thread.
  if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

void CommandQueue::Run() {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    changed.wait(guard, [&] { return stopping || !pending.empty(); });
    if (stopping) break;
    std::function<void()> work = std::move(pending.front());
    pending.pop_front();
    busy = true;
    // The lock is released while the work runs, so Push and Flush are not held up by a slow
    // player.
    guard.unlock();
    try {
      work();
    } catch (...) {
      // one failed command must not end the queue
    }
    guard.lock();
    busy = false;
    changed.notify_all();
  }
  busy = false;
  changed.notify_all();
}

}  // namespace VuzErurid::AppController
