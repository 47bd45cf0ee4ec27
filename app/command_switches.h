#pragma once
// The program's command-line switches. The whole tail of the command line (everything after the program
// path) is compared exactly and case-sensitively with each switch; anything else is no switch at all.
#include <string_view>

namespace VuzErurid::App {

enum class CommandSwitch { None, Reg, Unreg, AnyReg, TcpReg, UdpReg, Tray, Video, Audio, BuildInfo };

// The switch the whole tail names; None for an empty or unknown tail.
CommandSwitch ParseCommandSwitch(std::string_view tail);
// Switches after whose action the process ends (before the single-instance check).
bool IsOneShot(CommandSwitch value);
// The firewall protocol a registration switch asks for (256 any, 6 TCP, 17 UDP); 0 for the others.
int FirewallProtocolOf(CommandSwitch value);
// The line a registration switch writes to standard output first ("" for none).
std::string_view AnnouncementOf(CommandSwitch value);

// The tail of a whole command line, as the C runtime hands it to WinMain: the program path (in double
// quotes, or up to the first blank or tab) and the blanks and tabs after it are skipped; the rest is
// kept as it is, trailing blanks included.
std::string_view CommandLineTail(std::string_view commandLine);

}  // namespace VuzErurid::App
