/*
 * The Windows computer name converted to UTF-8, and the system tick count.
 */
#include <windows.h>

#include "base/text.h"
#include "controller/system.h"

namespace VuzErurid::Controller {

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) return {};
  // On success `size` holds the name's length without its terminator.
  return VuzErurid::ToUtf8(std::wstring(name, size));
}

std::uint32_t TickCountMs() { return ::GetTickCount(); }

}  // namespace VuzErurid::Controller
