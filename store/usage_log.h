#pragma once
// The anonymous usage record sent once at start-up: installation id, package, version, Windows and
// language.
#include <string>

#include "store/http_client.h"

namespace VuzErurid::Controller {

struct UsageRecord {
  std::string installationId;  // GetInstallationId
  std::string packageName;     // the installation's package name, empty when none
  std::string version;         // GetOwnVersion
  std::string osDescription;   // DescribeOs
  std::string language;        // code of the user-interface language in use
};

// The record of this installation: identity, version and Windows from this PC, the given language code.
UsageRecord MakeUsageRecord(const std::string& language);

// baseUrl + "/playing?guid=..&build=..&version=..&os=..&lang=..": spaces are removed from the package name
// and the Windows description ("windows 7 64bit" becomes "windows764bit"), then every value is
// percent-encoded. Empty when baseUrl is empty.
std::string BuildUsageLogUrl(const std::string& baseUrl, const UsageRecord& record);

// Requests the usage URL once on a detached thread, without a time-out of its own (HttpGet's deadline
// still ends it), and ignores the result. False when nothing was started: no address, or no thread.
bool SendUsageLog(const std::string& baseUrl, const UsageRecord& record, HttpFetch fetch = HttpGet);

}  // namespace VuzErurid::Controller
