#pragma once
// How a console program of ours is driven and stopped: each line on standard input is handed to the
// program; the end of input stops it, and so (natively) do SIGINT and SIGTERM.
#include <functional>
#include <string>

namespace VuzErurid {

// Call first in main, before any thread starts.
void PrepareStopRequest();
// Hands each input line (without its line end) to onLine; returns when a stop is requested.
void WaitForStopRequest(const std::function<void(const std::string&)>& onLine);

}  // namespace VuzErurid
