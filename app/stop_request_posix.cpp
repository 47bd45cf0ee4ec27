#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "app/stop_request.h"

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

void WaitForStopRequest() {
  std::thread([] {
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    ::kill(::getpid(), SIGTERM);
  }).detach();
  int signal = 0;
  sigwait(&stopSignals, &signal);
}

}  // namespace VuzErurid
