// Natively the registry is a table in memory: the portable code that keeps values there runs and is
// tested the same way, and nothing outlives the process.
#include <map>
#include <mutex>
#include <tuple>

#include "base/registry.h"

namespace VuzErurid {

namespace {
using Place = std::tuple<RegistryRoot, std::string, std::string>;
std::mutex tableLock;
std::map<Place, RegistryRaw>& Table() {
  static std::map<Place, RegistryRaw> table;
  return table;
}
}  // namespace

std::optional<RegistryRaw> ReadRegistryRaw(RegistryRoot root, const std::string& key, const std::string& name,
                                           RegistryView) {
  std::lock_guard lock(tableLock);
  auto found = Table().find(Place{root, key, name});
  if (found == Table().end()) return std::nullopt;
  return found->second;
}

bool WriteRegistryRaw(RegistryRoot root, const std::string& key, const std::string& name, const RegistryRaw& raw) {
  std::lock_guard lock(tableLock);
  Table()[Place{root, key, name}] = raw;
  return true;
}

bool DeleteRegistryValue(RegistryRoot root, const std::string& key, const std::string& name) {
  std::lock_guard lock(tableLock);
  Table().erase(Place{root, key, name});
  return true;
}

}  // namespace VuzErurid
