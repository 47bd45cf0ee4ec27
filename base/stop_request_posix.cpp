#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "base/stop_request.h"

namespace VuzErurid {
namespace {
sigset_t stopSignals;
}

void PrepareStopRequest() {
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Every thread started later inherits the mask, so only sigwait below sees these signals.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}

void WaitForStopRequest(const std::function<void(const std::string&)>& onLine) {
  std::thread([onLine] {
    std::string line;
    char buffer[256];
    long n = 0;
    while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
      FeedLines(line, buffer, static_cast<std::size_t>(n), onLine);
    }
    ::kill(::getpid(), SIGTERM);
  }).detach();
  int signal = 0;
  sigwait(&stopSignals, &signal);
}

}  // namespace VuzErurid
