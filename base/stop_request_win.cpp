/*
 * On Windows nothing is prepared; the wait is a loop reading standard input.
 */
#include <windows.h>

#include "base/stop_request.h"

namespace VuzErurid {

void PrepareStopRequest() {}

void WaitForStopRequest(const std::function<void(const std::string&)>& onLine) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string line;
  char buffer[256];
  DWORD read = 0;
  // A failed or empty read is the end of input, and so the stop.
  while (::ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    FeedLines(line, buffer, read, onLine);
  }
}

}  // namespace VuzErurid
