#include <windows.h>

#include "base/registry.h"
#include "base/scoped_win.h"
#include "base/text.h"

namespace VuzErurid {

namespace {

HKEY RootKey(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

REGSAM ViewFlag(RegistryView view) {
  switch (view) {
    case RegistryView::Bits64: return KEY_WOW64_64KEY;
    case RegistryView::Bits32: return KEY_WOW64_32KEY;
    default: return 0;
  }
}

}  // namespace

std::optional<RegistryRaw> ReadRegistryRaw(RegistryRoot root, const std::string& key, const std::string& name,
                                           RegistryView view) {
  ScopedRegKey handle;
  if (RegOpenKeyExW(RootKey(root), ToWide(key).c_str(), 0, KEY_QUERY_VALUE | ViewFlag(view), handle.Receive()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::wstring valueName = ToWide(name);
  // The value may change between the size query and the read: retry a few times with the new size.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(handle.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    RegistryRaw raw;
    raw.type = type;
    raw.bytes.assign(size, '\0');
    DWORD got = size;
    LONG status = RegQueryValueExW(handle.Get(), valueName.c_str(), nullptr, &type,
                                   size ? reinterpret_cast<BYTE*>(raw.bytes.data()) : nullptr, &got);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    raw.type = type;
    raw.bytes.resize(got < size ? got : size);
    return raw;
  }
  return std::nullopt;
}

bool WriteRegistryRaw(RegistryRoot root, const std::string& key, const std::string& name, const RegistryRaw& raw) {
  ScopedRegKey handle;
  if (RegCreateKeyExW(RootKey(root), ToWide(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.Receive(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // For text types the system looks at the character just past the byte count and, when that is a NUL,
  // stores it too ("a forgotten terminator"). The copy ends in a non-NUL character there, so a value
  // written without its terminator keeps exactly the given byte count.
  std::string buffer = raw.bytes;
  buffer.append("\xFF\xFF\xFF\xFF", 4);
  return RegSetValueExW(handle.Get(), ToWide(name).c_str(), 0, raw.type, reinterpret_cast<const BYTE*>(buffer.data()),
                        static_cast<DWORD>(raw.bytes.size())) == ERROR_SUCCESS;
}

bool DeleteRegistryValue(RegistryRoot root, const std::string& key, const std::string& name) {
  ScopedRegKey handle;
  if (RegOpenKeyExW(RootKey(root), ToWide(key).c_str(), 0, KEY_SET_VALUE, handle.Receive()) != ERROR_SUCCESS) {
    return true;  // no key, no value
  }
  LONG status = RegDeleteValueW(handle.Get(), ToWide(name).c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace VuzErurid
