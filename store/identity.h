#pragma once
// The PC's identity and what the usage record says about this installation: the PC identifier sent to
// phones as "udid", the installation identifier "AppUniqId", the Windows description and the program's
// own version. Computed on first use and kept.
#include <string>

namespace VuzErurid {

// 64 lower-case hex characters: SHA-256 of the PC's GUID text (UTF-8).
std::string GetPcIdentifier();
// 32 lower-case hex characters kept under HKEY_CURRENT_USER "SOFTWARE\NORVALE" value "AppUniqId";
// made once and then read back unchanged.
std::string GetInstallationId();
// "windows 7 64bit" and the like; empty for a system the table does not know.
std::string DescribeOs();
// The program file's version "a.b.c.d"; empty when it has no version resource.
std::string GetOwnVersion();

// ---- The rules behind them ----

inline constexpr const char* kInstallationKey = "SOFTWARE\\NORVALE";
inline constexpr const char* kInstallationValue = "AppUniqId";

// MD5 over the UTF-16LE bytes of the upper-cased UUID text followed by the program's salt.
std::string InstallationIdFor(const std::string& uuidText);

// Processor architectures as the system reports them.
inline constexpr int kArchitectureX86 = 0;
inline constexpr int kArchitectureAmd64 = 9;
// The description for an NT version and the native processor architecture; confirms81 tells whether
// the system confirms at least 6.3 (a 6.2 report may be an 8.1 that hides its version).
std::string DescribeWindows(int major, int minor, int architecture, bool confirms81);

// "a.b.c.d" from the two 32-bit halves of a file version, most significant word first.
std::string FormatFileVersion(unsigned long mostSignificant, unsigned long leastSignificant);

// Forgets the kept values (tests).
void ForgetIdentity();

}  // namespace VuzErurid
