/*
 * The settings page's checks and conversions, kept apart from any window. ParseUdpPort trims
 * blanks and hands the digits to ParseDigits with the allowed port range. CheckSettingsPage runs
 * the code, folder and port checks in a fixed order and returns the first that fails, and
 * SettingsProblemMessage turns that result into a language string id. CollectSettings lays the
 * page's values over the stored record. System questions come in through SettingsProbes, so an
 * empty probe makes its check fail. The paired-phone helpers fill language strings through the
 * text function passed in.
 */
#include "windows/settings_rules.h"

#include "base/numbers.h"
#include "ui/language_ids.h"

namespace VuzErurid::App {

std::optional<std::uint16_t> ParseUdpPort(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  // The range passed is kMinUdpPort..kMaxUdpPort, so an accepted value lies within 1024..49151 and
  // the cast below keeps it whole.
  const auto value = ParseDigits(std::string_view(text).substr(begin, end - begin), 5, kMinUdpPort, kMaxUdpPort);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::size_t CharacterCount(const std::string& utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    // UTF-8 continuation bytes look like 10xxxxxx, and every other byte starts a character: "é1"
    // is C3 A9 31, A9 is a continuation, so the count is 2.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;  // continuation bytes are not counted
  }
  return count;
}

// Needs exactly kFixedCodeLength characters, while CheckSettingsPage refuses only codes shorter
// than that.
bool IsCompleteFixedCode(const std::string& code) { return CharacterCount(code) == kFixedCodeLength; }

SettingsProblem CheckSettingsPage(const SettingsPageValues& values, std::uint16_t currentPort,
                                  const SettingsProbes& probes) {
  // The code text is checked only while the fixed code is on; otherwise any text passes.
  if (values.useFixedAuthCode && CharacterCount(values.fixedAuthCode) < kFixedCodeLength) {
    return SettingsProblem::CodeIncomplete;
  }
  // A folder counts as usable only when its path is non-empty, an isDirectory probe is set, and
  // that probe says yes.
  const auto usableFolder = [&probes](const std::string& path) {
    return !path.empty() && probes.isDirectory && probes.isDirectory(path);
  };
  // A folder is needed only when its radio picks the reserved folder. Video is checked before
  // audio, so if both are bad the result is VideoFolder.
  if (!values.videoUseLastFolder && !usableFolder(values.videoFolder)) return SettingsProblem::VideoFolder;
  if (!values.audioUseLastFolder && !usableFolder(values.audioFolder)) return SettingsProblem::AudioFolder;
  const std::optional<std::uint16_t> port = ParseUdpPort(values.portText);
  if (!port) return SettingsProblem::PortInvalid;
  // An unchanged port is not probed: with the current port 5000, "5000" passes, while "5001"
  // passes only if isPortFree(5001) says yes. A missing probe gives PortBusy.
  if (*port != currentPort && !(probes.isPortFree && probes.isPortFree(*port))) return SettingsProblem::PortBusy;
  return SettingsProblem::None;
}

int SettingsProblemMessage(SettingsProblem problem) {
  switch (problem) {
    case SettingsProblem::CodeIncomplete: return IDS_SETTING_BAD_CODE;
    case SettingsProblem::VideoFolder:
    case SettingsProblem::AudioFolder: return IDS_SETTING_BAD_FOLDER;
    case SettingsProblem::PortInvalid: return IDS_SETTING_BAD_PORT;
    case SettingsProblem::PortBusy: return IDS_SETTING_PORT_BUSY;
    case SettingsProblem::None: break;
  }
  // None, and any value the switch does not list, give 0.
  return 0;
}

Controller::SettingsRecord CollectSettings(const Controller::SettingsRecord& stored, const SettingsPageValues& values) {
  // Starting from a copy of the stored record keeps every field the page does not hold.
  Controller::SettingsRecord record = stored;
  record.startWithWindows = values.autoRun;
  record.authOnlyNewDevice = values.authOnlyNewDevice;
  record.useFixedAuthCode = values.useFixedAuthCode;
  // With the fixed code off, the stored code stays as it was.
  if (values.useFixedAuthCode) record.fixedAuthCode = values.fixedAuthCode;
  record.videoUseLastFolder = values.videoUseLastFolder;
  record.videoReservedFolderPath = values.videoFolder;
  record.audioUseLastFolder = values.audioUseLastFolder;
  record.audioReservedFolderPath = values.audioFolder;
  // An invalid port text leaves the stored port, so collecting never fails; refusing bad text is
  // CheckSettingsPage's job.
  if (const std::optional<std::uint16_t> port = ParseUdpPort(values.portText)) record.udpPort = *port;
  return record;
}

bool SameSettings(const Controller::SettingsRecord& a, const Controller::SettingsRecord& b) {
  // Only the listed setting fields are compared; any other field of the record is ignored.
  return a.startWithWindows == b.startWithWindows && a.authOnlyNewDevice == b.authOnlyNewDevice &&
         a.useFixedAuthCode == b.useFixedAuthCode && a.fixedAuthCode == b.fixedAuthCode &&
         a.videoUseLastFolder == b.videoUseLastFolder && a.videoReservedFolderPath == b.videoReservedFolderPath &&
         a.audioUseLastFolder == b.audioUseLastFolder && a.audioReservedFolderPath == b.audioReservedFolderPath &&
         a.udpPort == b.udpPort;
}

std::optional<std::uint16_t> PortToApplyAtOnce(const std::string& text, std::uint16_t currentPort,
                                               const std::function<bool(std::uint16_t)>& isPortFree) {
  const std::optional<std::uint16_t> port = ParseUdpPort(text);
  // Gives nullopt for invalid text, the current port, a missing probe or a busy port, so the
  // caller moves discovery only to a new, free port.
  if (!port || *port == currentPort || !isPortFree || !isPortFree(*port)) return std::nullopt;
  return port;
}

namespace {
constexpr const char* kUnknownPhone = "[Unknown Device]";
}

PairedPhoneRow MakePairedPhoneRow(const std::string& name, bool viaRelay, const CivilTime& pairedAt,
                                  const std::function<std::string(int)>& text) {
  PairedPhoneRow row;
  // An empty name shows the same placeholder that RemovePhoneQuestion uses.
  row.name = name.empty() ? std::string(kUnknownPhone) : name;
  row.link = text(viaRelay ? IDS_PHONES_RELAY : IDS_PHONES_LAN);
  row.paired = FormatCivilTime(pairedAt);
  return row;
}

std::string PairedPhonesLabel(std::size_t count, const std::function<std::string(int)>& text) {
  // The number goes into the language string as its "count" field.
  return FillIn(text(IDS_SETTING_PAIRED_PHONES), "count", std::to_string(count));
}

std::string RemovePhoneQuestion(const std::string& name, const std::function<std::string(int)>& text) {
  return FillIn(text(IDS_PHONES_CONFIRM), "name", name.empty() ? std::string(kUnknownPhone) : name);
}

}  // namespace VuzErurid::App
