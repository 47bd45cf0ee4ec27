#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/scoped_fd_posix.h"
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
  // The input thread is ended before this returns, so that no input line acts while or after the
  // program stops: a pipe tells it to leave.
  int quit[2] = {-1, -1};
  const bool canQuit = ::pipe(quit) == 0;
  // Closed after the reader has been joined (the thread object below ends first).
  const ScopedFd quitRead(canQuit ? quit[0] : -1);
  const ScopedFd quitWrite(canQuit ? quit[1] : -1);
  std::thread reader([&onLine, &quit, canQuit] {
    std::string line;
    char buffer[256];
    for (;;) {
      pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {canQuit ? quit[0] : -1, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[1].revents != 0) return;  // asked to leave
      const long n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      FeedLines(line, buffer, static_cast<std::size_t>(n), onLine);
    }
    ::kill(::getpid(), SIGTERM);  // the end of input stops the program
  });
  int signal = 0;
  sigwait(&stopSignals, &signal);
  if (canQuit) {
    const char one = 1;
    (void)!::write(quit[1], &one, 1);
    reader.join();
  } else {
    reader.detach();  // no way to tell it; the program is ending anyway
  }
}

}  // namespace VuzErurid
