/*
 * Builds the start-up usage record from this PC and sends it once. MakeUsageRecord collects the
 * values, BuildUsageLogUrl turns a record into a query URL, and SendUsageLog builds that URL and
 * hands it to the fetch function on a detached thread.
 */
#include "store/usage_log.h"

#include "base/registry.h"
#include "store/identity.h"

#include <algorithm>
#include <thread>

namespace VuzErurid::Controller {
namespace {

// Only the ' ' character is removed; tabs and other white space stay.
std::string WithoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

}  // namespace

UsageRecord MakeUsageRecord(const std::string& language) {
  UsageRecord record;
  record.installationId = GetInstallationId();
  record.packageName =
      ReadRegistryText(RegistryRoot::LocalMachine, "SOFTWARE\\NORVALE\\DuvOdedov2", "packagename").value_or("");
  record.version = GetOwnVersion();
  record.osDescription = DescribeOs();
  record.language = language;
  return record;
}

std::string BuildUsageLogUrl(const std::string& baseUrl, const UsageRecord& record) {
  std::string base = baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) return {};
  return base + "/playing" + "?guid=" + PercentEncode(record.installationId) +
         "&build=" + PercentEncode(WithoutSpaces(record.packageName)) + "&version=" + PercentEncode(record.version) +
         "&os=" + PercentEncode(WithoutSpaces(record.osDescription)) + "&lang=" + PercentEncode(record.language);
}

bool SendUsageLog(const std::string& baseUrl, const UsageRecord& record, HttpFetch fetch) {
  try {
    std::string url = BuildUsageLogUrl(baseUrl, record);
    if (url.empty() || !fetch) return false;
    // The thread owns the moved URL and fetch function, so it can outlive this call; the status it
    // gets is never read.
    std::thread([url = std::move(url), fetch = std::move(fetch)] {
      try {
        int status = 0;
        fetch(url, status, 0);
      } catch (...) {
        // the record is best effort: nothing to report to
      }
    }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace VuzErurid::Controller
