#pragma once
// The player controllers as the rest of the program sees them, and their reports back to the controller.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace VuzErurid::AppController {

class IAppController;

// Implemented by the controller. Called on the window thread (replies, poll) and on the session thread
// (session open and close, reports made while a command runs).
class IAppControllerEventHandler {
 public:
  virtual void OnStarted(bool running, IAppController* app) = 0;
  // `text` is one JSON message ending in a line feed.
  virtual void SendJson(const std::string& text, IAppController* app) = 0;
  // A JSON reply naming a file by `binid`, then the file itself; `deleteAfter` removes it once sent.
  virtual void SendFile(const std::string& text, const std::string& path, const std::string& binid, bool deleteAfter,
                        const std::string& targetApp, IAppController* app) = 0;
  virtual void OnPlayerRunning(IAppController* app) = 0;
  virtual void OnPlayerClosed(IAppController* app) = 0;
  virtual void OnBeforeFullscreen(IAppController* app) = 0;

 protected:
  ~IAppControllerEventHandler() = default;
};

using ArgumentList = std::vector<std::string>;

class IAppController {
 public:
  virtual ~IAppController() = default;

  virtual void Create() { created = true; }
  virtual void Destroy() {}
  // First presence check, then the one-second poll.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual int Launch() = 0;
  // 1 while the player's main window exists.
  virtual int IsRunning() = 0;
  virtual int Close() = 0;
  virtual void OnPlayerAppeared() = 0;
  virtual void OnPlayerDisappeared() = 0;
  // One phone command: `arguments` and `extra` may be absent (null). 0 accepted, -1 refused.
  virtual int Execute(const std::string& command, const ArgumentList* arguments, int index,
                      const std::string* extra) = 0;
  virtual int SendQuery(int, std::intptr_t, std::intptr_t) { return -1; }
  virtual int SendKey(int) { return -1; }
  // Brings the poll's view of the player up to date now, so that what a new session is told and what
  // the poll reports later agree. A start or exit found here is reported as the poll reports it
  // (`reported` true). Returns 1 while the player runs.
  virtual int UpdatePresence(bool& reported) {
    reported = false;
    return IsRunning();
  }
  // Forgets what was last reported, so that a newly connected phone hears everything again.
  virtual void ResetReportedState() {}

  std::atomic<bool> created{false};
  // Not owned; may be empty. The controller sets it when it starts and empties it when it stops, while
  // the players' threads may be reading it.
  std::atomic<IAppControllerEventHandler*> eventHandler{nullptr};
  std::atomic<bool> phoneConnected{false};
};

}  // namespace VuzErurid::AppController
