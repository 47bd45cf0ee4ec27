#pragma once
// How a console program of ours learns that it should stop: standard input closes, or (natively)
// SIGINT or SIGTERM arrives.
namespace VuzErurid {

// Call first in main, before any thread starts.
void PrepareStopRequest();
// Blocks until a stop is requested.
void WaitForStopRequest();

}  // namespace VuzErurid
