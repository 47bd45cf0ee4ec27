/*
 * Computes the PC identifier, the installation identifier, the OS description and the program
 * version once, then keeps each one in a single function-local state guarded by one mutex. Each
 * getter fills its own slot on its first call and afterwards returns the kept copy; ForgetIdentity
 * clears every slot. The PC identifier hashes the GUID text from the local settings. The
 * installation identifier is read from the current user's registry value; when that value is
 * absent or empty, it is derived from a fresh UUID through InstallationIdFor and written back. The
 * OS description and the version come from the platform layer, which uses the pure helpers
 * DescribeWindows and FormatFileVersion defined here.
 */
#include "store/identity.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "base/digest.h"
#include "store/local_settings.h"
#include "base/registry.h"
#include "base/text.h"
#include "store/identity_platform.h"

namespace VuzErurid {

namespace {

// A constant of the program: mixed into the installation identifier.
constexpr const char* kInstallationSalt = "wqpzmxvlcnbtyrukjsoia";

// The optional members separate "not computed yet" from a computed result, so an empty OS
// description or an empty version is kept and not worked out again. The installation id is a plain
// string, so here an empty value means not yet known.
struct IdentityState {
  std::mutex lock;
  std::optional<std::string> pcId;
  std::string installationId;
  std::optional<std::string> os;
  std::optional<std::string> version;
};

// A function-local static is built on first use, and that first construction is thread-safe.
IdentityState& State() {
  static IdentityState state;
  return state;
}

}  // namespace

// Only ASCII a to z are upper-cased; digits and hyphens pass through unchanged, so "ab-1" becomes
// "AB-1" before the salt is appended. The UTF-16LE bytes are hashed, not the UTF-8 text, so the
// digest depends on that encoding.
std::string InstallationIdFor(const std::string& uuidText) {
  std::string text = uuidText;
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  text += kInstallationSalt;
  return Md5Hex(ToUtf16Le(text));
}

// Version 5.x maps to a fixed name whatever the architecture, because minor 1 and minor 2 already
// encode the XP bitness. Versions 6.x and 10 append the bitness taken from the architecture, and
// any architecture other than the two constants gives an empty text. For example, (6, 2, 9, true)
// gives "windows 8.1 64bit", and (6, 2, 0, false) gives "windows 8 32bit".
std::string DescribeWindows(int major, int minor, int architecture, bool confirms81) {
  if (major == 5) {
    if (minor == 0) return "windows 2000";
    if (minor == 1) return "windows XP 32bit";
    if (minor == 2) return "windows XP 64bit";
    return {};
  }
  std::string name;
  if (major == 6) {
    switch (minor) {
      case 0: name = "vista"; break;
      case 1: name = "7"; break;
      case 2: name = confirms81 ? "8.1" : "8"; break;
      case 3: name = "8.1"; break;
      default: return {};
    }
  } else if (major == 10) {
    name = "10";
  } else {
    return {};
  }
  if (architecture == kArchitectureAmd64) return "windows " + name + " 64bit";
  if (architecture == kArchitectureX86) return "windows " + name + " 32bit";
  return {};
}

std::string FormatFileVersion(unsigned long mostSignificant, unsigned long leastSignificant) {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>((mostSignificant >> 16) & 0xFFFF),
                static_cast<int>(mostSignificant & 0xFFFF), static_cast<int>((leastSignificant >> 16) & 0xFFFF),
                static_cast<int>(leastSignificant & 0xFFFF));
  return text;
}

std::string GetPcIdentifier() {
  IdentityState& state = State();
  std::lock_guard guard(state.lock);
  // GetGuidText may create the folder and the GUID file, and it does this work while the state
  // lock is held.
  if (!state.pcId) state.pcId = Sha256Hex(GetGuidText());
  return *state.pcId;
}

std::string GetInstallationId() {
  IdentityState& state = State();
  std::lock_guard guard(state.lock);
  if (!state.installationId.empty()) return state.installationId;
  const auto stored = ReadRegistryText(RegistryRoot::CurrentUser, kInstallationKey, kInstallationValue);
  // An empty stored value counts as absent, and a new identifier replaces it.
  if (stored && !stored->empty()) {
    state.installationId = *stored;
    return state.installationId;
  }
  const std::string uuid = NewUuidText();
  // When no UUID can be made, nothing is kept, so the next call tries again.
  if (uuid.empty()) return {};
  state.installationId = InstallationIdFor(uuid);
  // A failed write leaves it for this run only; the next start makes another.
  WriteRegistryText(RegistryRoot::CurrentUser, kInstallationKey, kInstallationValue, state.installationId, false);
  return state.installationId;
}

std::string DescribeOs() {
  IdentityState& state = State();
  std::lock_guard guard(state.lock);
  // The platform result is kept even when it is empty, so a failed query is not repeated until
  // ForgetIdentity is called.
  if (!state.os) state.os = IdentityPlatform::DescribeOs();
  return *state.os;
}

std::string GetOwnVersion() {
  IdentityState& state = State();
  std::lock_guard guard(state.lock);
  if (!state.version) state.version = IdentityPlatform::GetOwnVersion();
  return *state.version;
}

// Only the in-memory values are dropped. The registry value and the GUID file stay, so the same
// identifiers are read back on the next call.
void ForgetIdentity() {
  IdentityState& state = State();
  std::lock_guard guard(state.lock);
  state.pcId.reset();
  state.installationId.clear();
  state.os.reset();
  state.version.reset();
}

}  // namespace VuzErurid
