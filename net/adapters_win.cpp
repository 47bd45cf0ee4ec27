/*
 * Reads the system's adapter list through GetAdaptersInfo and turns each entry into an
 * AdapterRecord, which MakeNetworkAdapter filters and completes. A first call gets the needed
 * buffer size and a second fills the buffer.
 */
#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "net/adapters.h"

namespace VuzErurid::Controller {

int EnumerateAdapters(std::vector<_NetworkAdapter>& adapters) {
  // First call for the size: anything but "buffer too small" means there is no list to read.
  ULONG size = 0;
  if (::GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return -1;
  std::vector<unsigned char> buffer(size);
  // The entries' Next pointers lead to other entries inside this buffer, so it must outlive the
  // loop.
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (::GetAdaptersInfo(list, &size) != NO_ERROR) return -1;

  for (const IP_ADAPTER_INFO* info = list; info != nullptr; info = info->Next) {
    AdapterRecord record;
    record.name = VuzErurid::AnsiToUtf8(info->AdapterName);
    record.description = VuzErurid::AnsiToUtf8(info->Description);
    record.address = info->IpAddressList.IpAddress.String;  // the first address only
    record.mask = info->IpAddressList.IpMask.String;
    // The reported length is clamped to the fixed Address array, so the copy never reads past it.
    const UINT macLength =
        info->AddressLength < MAX_ADAPTER_ADDRESS_LENGTH ? info->AddressLength : MAX_ADAPTER_ADDRESS_LENGTH;
    record.mac.assign(info->Address, info->Address + macLength);

    _NetworkAdapter adapter;
    if (MakeNetworkAdapter(record, adapter)) adapters.push_back(std::move(adapter));
  }
  return static_cast<int>(adapters.size());
}

}  // namespace VuzErurid::Controller
