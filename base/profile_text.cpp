/*
 * Reads and rewrites settings text in the Windows profile layout without the system's profile
 * functions. Both functions split the text into lines at \n, trim blanks, and track whether they
 * are inside the wanted section by comparing header names without regard to case; keys are matched
 * the same way. ProfileWrite then reassembles every line with \r\n endings.
 */
#include "base/profile_text.h"

#include <cstddef>
#include <vector>

#include "base/text.h"

namespace VuzErurid {

namespace {

bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string TrimBlanks(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsBlank(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string ProfileRead(const std::string& content, const std::string& section, const std::string& key) {
  bool inSection = false;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = TrimBlanks(content.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.front() == '[') {
      const std::size_t close = line.find(']');
      // A header without ']' takes the rest of the line as its name. Reading does not stop after
      // the first matching section, so a later section of the same name is searched too.
      inSection =
          EqualsNoCase(TrimBlanks(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || !EqualsNoCase(TrimBlanks(line.substr(0, equals)), key)) continue;
    std::string value = TrimBlanks(line.substr(equals + 1));
    // Single quotes are stripped as well as double quotes, but only when the same quote closes the
    // value.
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\''))) {
      value = value.substr(1, value.size() - 2);
    }
    std::wstring wide = ToWide(value);
    // The limit counts UTF-16 units, matching the 1024-unit buffer of the Windows read.
    if (wide.size() > 1023) wide.resize(1023);
    return ToUtf8(wide);
  }
  return {};
}

std::string ProfileWrite(const std::string& content, const std::string& section, const std::string& key,
                         const std::string& value) {
  // One value is one line: a line break in the value would start a key of its own.
  const std::string safe = value.substr(0, value.find_first_of("\r\n"));
  const std::string entry = key + "=" + safe;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    // Only a trailing \r is dropped here. Every output line ends in \r\n, so a file with bare \n
    // endings comes back with \r\n endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  bool inSection = false;
  std::size_t sectionAt = std::string::npos;
  std::size_t lastInSection = std::string::npos;
  bool done = false;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string line = TrimBlanks(lines[i]);
    if (!line.empty() && line.front() == '[') {
      // Leaving the first matching section stops the scan, so only that section changes and a
      // same-named section further down is never touched.
      if (inSection) break;
      const std::size_t close = line.find(']');
      inSection =
          EqualsNoCase(TrimBlanks(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), section);
      if (inSection) sectionAt = lastInSection = i;
      continue;
    }
    if (!inSection) continue;
    // Tracking the last non-empty line places a new key just after the section's content rather
    // than after its trailing blank lines.
    if (!line.empty()) lastInSection = i;
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && EqualsNoCase(TrimBlanks(line.substr(0, equals)), key)) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    if (sectionAt != std::string::npos) {
      // With [a], x=1, a blank line and then [b], a new key y is inserted right after x=1 and
      // before the blank line.
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastInSection + 1), entry);
    } else {
      // When no section matches, a new one is appended at the end; empty content takes this path
      // too.
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace VuzErurid
