#pragma once
// The rules of the update check and of the maker's launcher, apart from the system: the installation's
// addresses, the decision from the version document, which version file the launcher gets, and the
// launcher's command texts and answers.
#include <optional>
#include <string>

namespace VuzErurid::App {

// Update results (the dialog's UM_UPDATE_RESULT).
inline constexpr int kUpToDate = 0;
inline constexpr int kUpdateRequired = 1;
inline constexpr int kUpdateOffered = 2;
inline constexpr int kCheckFailed = -1;

// Where the download sites are: built in (DUV_BRAND_DOWNLOAD_URL, DUV_VENDOR_DOWNLOAD_URL, empty unless a
// build sets them), each replaced by its setting when that is non-empty.
inline constexpr const char* kBrandDownloadUrlSetting = "BrandDownloadUrl";
inline constexpr const char* kVendorDownloadUrlSetting = "VendorDownloadUrl";
struct DownloadSites {
  std::string brand;  // scheme and server, such as "https://download.example.org"
  std::string vendor;
};
DownloadSites BuiltInDownloadSites();

struct WindowOffset {
  int x = 0;
  int y = 0;
};

// The installation's application information.
struct AppInfo {
  std::string packageName;  // empty when none
  bool netcafe = false;     // package "netcafe", compared without regard to case
  WindowOffset mainWindowOffset;
  std::string authUrlGlobal;
  std::string authUrlBrand;
  std::string versionIniBrand;
  std::string versionIniVendor;
};

// From the package name, the web API address (scheme and server) and the download sites. An empty base
// address gives an empty address (nothing is asked for); so does a plain http one that is not a loopback
// address: neither the update check nor the launcher's version file ever comes from such a server.
AppInfo MakeAppInfo(const std::string& packageName, const std::string& webApi, const DownloadSites& sites);

// By the user-interface language code ("ko" or any other, case-sensitive).
std::string AuthUrlFor(const AppInfo& info, const std::string& languageCode);
std::string VersionIniUrlFor(const AppInfo& info, const std::string& languageCode);
std::string LauncherIniNameFor(const std::string& languageCode);

// The version check's result from the reply: -1 unless status 200 with a body whose "root" holds
// non-empty "max_ver", "min_ver" and "app_link"; then 1 below min_ver, 2 below max_ver, else 0. The link
// is kept for results 1 and 2. An empty own version gives -1.
struct UpdateDecision {
  int result = kCheckFailed;
  std::string appLink;
};
UpdateDecision DecideUpdate(const std::string& ownVersion, int status, const std::string& body);

// An "app_link" that may go to the launcher: an https address ending in ".ini" (any case) without
// quotes, angle brackets, ampersands, blanks or control characters.
bool IsUsableAppLink(const std::string& link);
// The version file for an install: the link when usable, otherwise the fallback.
std::string ChooseVersionFile(const std::string& appLink, const std::string& fallback);

// Text for an XML attribute value: & < > ' " as character references.
std::string XmlAttributeEscape(const std::string& text);

inline constexpr const char* kLauncherFileName = "ReRiruroda.exe";
inline constexpr const char* kLauncherProgramId = "DUVODEDOV2";
inline constexpr int kLauncherWaitMs = 10000;

// The parameters of RunLauncher (they begin with a blank; values escaped).
std::string LauncherRunParameters(const std::string& command, const std::string& versionUrl,
                                  const std::string& iniPath);
// The whole "checkversion" command line: the launcher path in double quotes, a blank, and the request in
// double quotes.
std::string LauncherCheckCommandLine(const std::string& launcherPath, const std::string& versionUrl,
                                     const std::string& iniPath, unsigned long window);
// The answer posted for a launcher's exit code (nullopt: no exit in time or unreadable): 0 -> 1,
// 40 and 41 -> 2, 42 -> 3, anything else 5.
int LauncherAnswer(std::optional<unsigned long> exitCode);

// Joins with exactly one "\" (a trailing "\" of left and a leading "\" of right are dropped).
std::string JoinWithOneBackslash(std::string left, std::string right);

}  // namespace VuzErurid::App
