/*
 * Splits read bytes into lines, keeping an unfinished tail between reads.
 */
#include "base/stop_request.h"

namespace VuzErurid {

void FeedLines(std::string& pending, const char* data, std::size_t size,
               const std::function<void(const std::string&)>& onLine) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') {
      pending.push_back(data[i]);
      continue;
    }
    // Only a \r directly before \n is dropped: "ab\r\n" gives "ab".
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
    onLine(pending);
    pending.clear();
  }
}

}  // namespace VuzErurid
