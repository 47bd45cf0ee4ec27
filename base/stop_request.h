#pragma once
// How a console program of ours is driven and stopped: each line on standard input is handed to the
// program; the end of input stops it, and so (natively) do SIGINT and SIGTERM.
#include <cstddef>
#include <functional>
#include <string>

namespace VuzErurid {

// Call first in main, before any thread starts.
void PrepareStopRequest();
// Hands each input line (without its line end) to onLine; returns when a stop is requested.
void WaitForStopRequest(const std::function<void(const std::string&)>& onLine);

// Splits read bytes into lines: complete lines go to onLine (without "\n" or "\r\n"), the rest stays in
// `pending` for the next read.
void FeedLines(std::string& pending, const char* data, std::size_t size,
               const std::function<void(const std::string&)>& onLine);

}  // namespace VuzErurid
