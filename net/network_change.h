#pragma once
// Tells when the system's IPv4 addresses change (an adapter came up or went down, the PC joined another
// network): the relay client then registers again at once instead of waiting out its back-off. One
// thread; the callback runs on it, at most once per burst of changes.
#include <functional>
#include <memory>

namespace VuzErurid::Controller {

class NetworkChangeWatcher {
 public:
  explicit NetworkChangeWatcher(std::function<void()> onChange);
  ~NetworkChangeWatcher();
  NetworkChangeWatcher(const NetworkChangeWatcher&) = delete;
  NetworkChangeWatcher& operator=(const NetworkChangeWatcher&) = delete;

  // False when the system cannot report changes here (the watcher then stays quiet).
  bool Start();
  // Ends the thread; the callback is not called any more once this returns.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl;
};

}  // namespace VuzErurid::Controller
