/*
 * Compares dotted versions piece by piece as numbers, so "1.10" is above "1.9" and "1.2" equals
 * "1.2.0".
 */
#include "base/version_compare.h"

#include <cstdlib>
#include <vector>

namespace VuzErurid {
namespace {

std::vector<long> Pieces(const std::string& text) {
  std::vector<long> out;
  std::size_t start = 0;
  // The <= lets the piece after a final dot be looked at; empty or blank pieces are skipped, so
  // "1..2" reads as 1, 2.
  while (start <= text.size()) {
    const std::size_t dot = text.find('.', start);
    std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const auto first = piece.find_first_not_of(" \t\r\n");
    const auto last = piece.find_last_not_of(" \t\r\n");
    if (first != std::string::npos)
      out.push_back(std::strtol(piece.substr(first, last - first + 1).c_str(), nullptr, 10));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace

int CompareVersions(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return -100;
  const std::vector<long> x = Pieces(a);
  const std::vector<long> y = Pieces(b);
  for (std::size_t i = 0; i < x.size() || i < y.size(); ++i) {
    const long p = i < x.size() ? x[i] : 0;
    const long q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

}  // namespace VuzErurid
