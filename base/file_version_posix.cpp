#include "base/file_version.h"

namespace VuzErurid {

// Linux programs carry no version resource.
std::string GetFileVersionString(const std::string&) { return {}; }

}  // namespace VuzErurid
