#pragma once
// The settings page's rules apart from its window: what the port edit may hold, when a fixed code is
// complete, which value keeps the page open when it is left (and which message tells the user), and
// the settings record the page's values make.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "windows/pairing_rules.h"
#include "store/remote_database.h"

namespace VuzErurid::App {

// The discovery port the user may choose: neither a well-known port nor one of the system's dynamic ones.
inline constexpr int kMinUdpPort = 1024;
inline constexpr int kMaxUdpPort = 49151;
// A fixed authorisation code has exactly this many characters.
inline constexpr int kFixedCodeLength = 4;

// The port in the edit's text: decimal digits only (blanks around them allowed) and inside
// kMinUdpPort..kMaxUdpPort; nullopt for anything else (empty, letters, a sign, out of range).
std::optional<std::uint16_t> ParseUdpPort(const std::string& text);

// Characters (not bytes) in a UTF-8 text.
std::size_t CharacterCount(const std::string& utf8);

// A fixed code the controller takes: exactly kFixedCodeLength characters.
bool IsCompleteFixedCode(const std::string& code);

// What the page holds when the user leaves it.
struct SettingsPageValues {
  bool autoRun = false;
  bool authOnlyNewDevice = true;
  bool useFixedAuthCode = false;
  std::string fixedAuthCode;
  bool videoUseLastFolder = true;  // radio item 1; false: the reserved folder (item 2)
  std::string videoFolder;
  bool audioUseLastFolder = true;
  std::string audioFolder;
  std::string portText;
};

// Why the page may not be left, in the order the page checks.
enum class SettingsProblem { None, CodeIncomplete, VideoFolder, AudioFolder, PortInvalid, PortBusy };

// The system questions the checks ask (folders exist, the port is free for TCP and UDP).
struct SettingsProbes {
  std::function<bool(const std::string&)> isDirectory;
  std::function<bool(std::uint16_t)> isPortFree;
};

// The first reason the values cannot be kept; none when the page may be left. `currentPort` is the
// record's port: an unchanged port is not probed (discovery itself holds it).
SettingsProblem CheckSettingsPage(const SettingsPageValues& values, std::uint16_t currentPort,
                                  const SettingsProbes& probes);

// The language string that tells the user about the problem (0 for none).
int SettingsProblemMessage(SettingsProblem problem);

// The record with the page's values: the code only when the fixed code is on (otherwise the stored one
// stays), the port only when it is valid.
Controller::SettingsRecord CollectSettings(const Controller::SettingsRecord& stored, const SettingsPageValues& values);

// Whether two records hold the same settings (the row id is not a setting).
bool SameSettings(const Controller::SettingsRecord& a, const Controller::SettingsRecord& b);

// The port to move discovery to when the port edit loses the focus: a valid port other than the
// current one that is free; nullopt leaves everything as it is.
std::optional<std::uint16_t> PortToApplyAtOnce(const std::string& text, std::uint16_t currentPort,
                                               const std::function<bool(std::uint16_t)>& isPortFree);

// One row of the list of paired phones: its name (a phone that gave none shows as "[Unknown Device]"),
// how it paired, and when.
struct PairedPhoneRow {
  std::string name;
  std::string link;
  std::string paired;
};
PairedPhoneRow MakePairedPhoneRow(const std::string& name, bool viaRelay, const CivilTime& pairedAt,
                                  const std::function<std::string(int)>& text);

// The label of the settings page's button that opens the list.
std::string PairedPhonesLabel(std::size_t count, const std::function<std::string(int)>& text);

// The question before a phone is removed.
std::string RemovePhoneQuestion(const std::string& name, const std::function<std::string(int)>& text);

}  // namespace VuzErurid::App
