#pragma once
// A thread that owns windows and runs their message loop; work can be run on it and waited for. The
// player controllers' hidden windows live here until the program's own window thread takes them.
#include <functional>
#include <memory>

namespace VuzErurid::AppController {

class WindowThread {
 public:
  WindowThread();
  ~WindowThread();  // ends the loop and waits for the thread
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  // Runs `work` on the window thread and waits until it is done. Exceptions stay on that thread.
  void Invoke(const std::function<void()>& work);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace VuzErurid::AppController
