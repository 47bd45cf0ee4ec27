// Natively there are no windows: the thread only runs what it is given, in order.
#include <future>

#include "players/command_queue.h"
#include "players/window_thread.h"

namespace VuzErurid::AppController {

struct WindowThread::Impl {
  CommandQueue queue;
};

WindowThread::WindowThread() : impl(std::make_unique<Impl>()) {}

WindowThread::~WindowThread() { impl->queue.Stop(); }

void WindowThread::Invoke(const std::function<void()>& work) {
  std::promise<void> done;
  if (!impl->queue.Push([&] {
        try {
          work();
        } catch (...) {}
        done.set_value();
      })) {
    return;
  }
  done.get_future().wait();
}

}  // namespace VuzErurid::AppController
