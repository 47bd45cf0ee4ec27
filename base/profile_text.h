#pragma once
// The settings text files of the program (the Windows profile format), read and written as text: the
// system's profile functions stand in for these on Windows.
#include <string>

namespace VuzErurid {

// Settings text files (the Windows profile format): the value of key in section, read as the system
// reads it (names without regard to case, blanks around the value and one pair of enclosing double
// quotes removed, at most 1023 characters); the whole file text with key set to value.
std::string ProfileRead(const std::string& content, const std::string& section, const std::string& key);
std::string ProfileWrite(const std::string& content, const std::string& section, const std::string& key,
                         const std::string& value);

// The text without blanks (space, tab, line ends, vertical tab, form feed) at either end.
std::string TrimBlanks(const std::string& text);

}  // namespace VuzErurid
