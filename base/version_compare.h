#pragma once
#include <string>

namespace VuzErurid {

// Dotted version comparison: -1 when a is lower, 1 when higher, 0 when equal, -100 when either is empty.
// Pieces are read as decimal integers; missing trailing pieces count as 0.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace VuzErurid
