#pragma once
// The program's arguments as UTF-8 texts. On Windows they are taken from the UTF-16 command line, so
// that names outside the ANSI code page arrive intact; elsewhere they are the arguments as given.
#include <string>
#include <vector>

namespace VuzErurid {

std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace VuzErurid
