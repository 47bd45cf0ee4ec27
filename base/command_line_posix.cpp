/*
 * Copies every argument as given, program name included, without conversion.
 */
#include "base/command_line.h"

namespace VuzErurid {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace VuzErurid
