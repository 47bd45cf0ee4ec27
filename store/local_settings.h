#pragma once
// The program's own small state outside the database: the data folder, the settings file (section
// "InitSetting"), the GUID file that gives the PC its lasting identity, and the autorun entry in the
// user's Run key. Plain functions; the paths are worked out on first use and kept. Failures are silent:
// reads give an empty text or false, writes report false or nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/profile_text.h"     // the settings file's text format
#include "base/windows_version.h"  // the kept Windows version

namespace VuzErurid {

// ---- The rules, independent of where the state lives ----

// Seconds after the last check that found this version current before the next check is due.
inline constexpr std::int64_t kUpdateCheckInterval = 86400;

// Due when nothing is stored, when now - stored > one day, or when the stored time lies more than a
// day in the future (a clock set back must not hold the checks off for years).
bool IsUpdateDueAt(const std::string& stored, std::int64_t now);

// "x, y" as kept in "LastMainDlgPos".
std::string FormatMainWindowPos(int x, int y);
// Both numbers of "x, y" (tokens split at ",", empty tokens skipped); nullopt when either is missing.
struct WindowPos {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPos&) const = default;
};
std::optional<WindowPos> ParseMainWindowPos(const std::string& text);

// The promotion is wanted unless "ShowMobilePromotion" reads exactly "N".
bool PromotionWantedFor(const std::string& stored);

// The GUID text from the bytes of a GUID file: UTF-16LE, at most the first 1024 bytes, up to the
// first NUL, white space trimmed at both ends.
std::string GuidTextFromFile(const std::string& bytes);
// The file form of a GUID text: UTF-16LE without byte-order mark, terminator or line end.
std::string GuidFileBytes(const std::string& text);

// The Run-key data for a program file: the path in double quotes, then " /tray".
std::string AutoRunCommandFor(const std::string& programPath);

// The folders the creation walk looks at, from the root down: for "C:\a\b" they are "C:\a" and
// "C:\a\b" (the drive, or the "\\server\share" of a network path, is never created). Both "\" and "/"
// separate components; the separator of the path is kept.
std::vector<std::string> FolderWalkSteps(const std::string& folder);

// ---- The operations ----

inline constexpr const char* kSettingsSection = "InitSetting";
inline constexpr const char* kAutoRunValueName = "ZUN Remote2";
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string GetDataFolder();
// The program's own files in the data folder ("/unreg"): the settings file and the database, each deleted
// by name only when it is a plain file at its place (LocalPlatform::DeletePlainFile: no junction or link
// on the way or in its stead). Nothing is created for this. True when neither is left.
bool DeleteOwnDataFiles();
std::string GetSettingsFilePath();
std::string GetDatabasePath();
std::string GetLanguageFolder();
// Where the GUID file is kept, and the older place that only seeds it (empty when there is none).
std::string GetGuidFilePath();
std::string GetLegacyGuidFilePath();

std::string ReadLocalSetting(const std::string& key);
void WriteLocalSetting(const std::string& key, const std::string& value);

bool IsUpdateCheckDue();
void MarkUpdateChecked();
std::optional<WindowPos> LoadMainWindowPos();
void SaveMainWindowPos(int x, int y);
bool IsPromotionWanted();
void SetPromotionDone();

// The PC's GUID text: read from the GUID file, seeded from the older place, or made and written.
std::string GetGuidText();

// The autorun entry: registered only when it is a text value holding exactly this program's command.
std::string GetAutoRunCommand();
bool IsAutoRunRegistered();
bool SetAutoRun(bool enable);

// A fresh UUID in its usual text form (36 lower-case characters with hyphens).
std::string NewUuidText();

// A given data folder instead of the user's (the headless host): the settings file, the database and
// the GUID file then lie directly in it, and there is no older GUID place. Call before any other
// operation; an empty folder returns to the user's.
void UseDataFolder(const std::string& folder);
// Forgets the kept paths so that they are worked out again (tests).
void ForgetLocalPaths();

}  // namespace VuzErurid
