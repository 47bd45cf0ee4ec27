/*
 * Reads the arguments again from the UTF-16 command line and converts each to UTF-8; if Windows
 * cannot split it, argv is used as given.
 */
#include <windows.h>
#include <shellapi.h>

#include "base/command_line.h"
#include "base/text.h"

namespace VuzErurid {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace VuzErurid
