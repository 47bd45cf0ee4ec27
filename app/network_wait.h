#pragma once
// Waits on a thread of its own until the system reports a connection. A LAN without internet must stay
// usable: when no connection is reported within the grace time, it says so once and goes on waiting.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace VuzErurid::App {

class NetworkWait {
 public:
  using Probe = std::function<bool()>;  // true when a connection is reported now
  struct Events {
    std::function<void()> connected;  // once, then the thread ends
    std::function<void()> graceOver;  // once, when no connection came within the grace time
  };

  NetworkWait(Probe probe, Events events, std::chrono::milliseconds grace = std::chrono::seconds(30),
              std::chrono::milliseconds pace = std::chrono::milliseconds(250));
  ~NetworkWait();
  NetworkWait(const NetworkWait&) = delete;
  NetworkWait& operator=(const NetworkWait&) = delete;

  // Starts a new wait unless one runs (a finished thread is joined first); false when one runs.
  bool Start();
  // Ends the wait and joins the thread; nothing is reported afterwards.
  void Stop();
  bool Running();

 private:
  void Run();

  Probe probe;
  Events events;
  std::chrono::milliseconds grace;
  std::chrono::milliseconds pace;
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  bool running = false;
  std::thread thread;
};

}  // namespace VuzErurid::App
