/*
 * Turns the command line into one CommandSwitch and answers what that switch implies.
 * CommandLineTail strips the program path, ParseCommandSwitch matches the remaining tail against
 * the table, and IsOneShot, FirewallProtocolOf and AnnouncementOf decide the run's course from the
 * parsed value. The functions are pure and share no state apart from the constant table.
 */
#include "app/command_switches.h"

namespace VuzErurid::App {
namespace {

struct SwitchName {
  std::string_view text;
  CommandSwitch value;
};

// In the order in which they are compared.
constexpr SwitchName kSwitches[] = {
    {"/reg", CommandSwitch::Reg},         {"/unreg", CommandSwitch::Unreg},    {"/anyreg", CommandSwitch::AnyReg},
    {"/tcpreg", CommandSwitch::TcpReg},   {"/udpreg", CommandSwitch::UdpReg},  {"/tray", CommandSwitch::Tray},
    {"/direziraz", CommandSwitch::Video}, {"/dazorodi", CommandSwitch::Audio}, {"/buildinfo", CommandSwitch::BuildInfo},
};

}  // namespace

CommandSwitch ParseCommandSwitch(std::string_view tail) {
  for (const auto& entry : kSwitches) {
    // The whole tail must equal the entry. "/reg " with a trailing blank or "/REG" gives None, and
    // since no entry is a prefix match, the table order never changes the result.
    if (tail == entry.text) return entry.value;
  }
  return CommandSwitch::None;
}

bool IsOneShot(CommandSwitch value) {
  switch (value) {
    case CommandSwitch::Reg:
    case CommandSwitch::Unreg:
    case CommandSwitch::AnyReg:
    case CommandSwitch::TcpReg:
    case CommandSwitch::UdpReg:
    case CommandSwitch::BuildInfo: return true;
    default: return false;
  }
}

int FirewallProtocolOf(CommandSwitch value) {
  switch (value) {
    case CommandSwitch::Reg:
    // Reg and AnyReg both ask for every protocol. "/reg" differs from "/anyreg" only in printing
    // no announcement line.
    case CommandSwitch::AnyReg: return 256;
    case CommandSwitch::TcpReg: return 6;
    case CommandSwitch::UdpReg: return 17;
    default: return 0;
  }
}

std::string_view AnnouncementOf(CommandSwitch value) {
  switch (value) {
    case CommandSwitch::AnyReg: return "try firewall reg for any protocol ....\n";
    case CommandSwitch::TcpReg: return "try firewall reg for tcp protocol ....\n";
    case CommandSwitch::UdpReg: return "try firewall reg for udp protocol ....\n";
    default: return {};
  }
}

std::string_view CommandLineTail(std::string_view commandLine) {
  std::size_t i = 0;
  // A quoted path ends at the next double quote, and an unterminated quote takes the whole line,
  // leaving an empty tail. Example: "\"C:\\a b\\x.exe\"  /tray" skips past the closing quote, then
  // the two blanks, leaving "/tray".
  if (!commandLine.empty() && commandLine[0] == '"') {
    const std::size_t close = commandLine.find('"', 1);
    i = close == std::string_view::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && commandLine[i] != ' ' && commandLine[i] != '\t') ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
  return commandLine.substr(i);
}

}  // namespace VuzErurid::App
