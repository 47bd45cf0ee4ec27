#pragma once
// The Windows version the program runs on, asked once and kept: the window framework picks its fonts
// and sizes by it, the program's local state its folders.

namespace VuzErurid {

// Windows before Vista (major version below 6); the version is asked once and kept.
bool IsLegacyWindows();
// The kept major version (0 when it could not be asked).
int WindowsMajorVersion();
// Forgets the kept version so that it is asked again (tests).
void ForgetWindowsVersion();

}  // namespace VuzErurid
