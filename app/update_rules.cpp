/*
 * Turns a package name and server bases into update and version-file addresses, reads the web
 * API's XML reply into an update decision, and builds the text the launcher is started with.
 * MakeAppInfo fixes the addresses once, AuthUrlFor and VersionIniUrlFor pick among them by
 * language code, and DecideUpdate reads the reply. The launcher texts are built through Format,
 * with the caller's values passed through XmlAttributeEscape, and LauncherAnswer maps the
 * launcher's exit code. Nothing here keeps state between calls.
 */
#include "app/update_rules.h"

#include "base/xml_document.h"

#include <cctype>

#include "base/text.h"
#include "base/version_compare.h"
#include "base/web_address.h"

#ifndef DUV_BRAND_DOWNLOAD_URL
// An empty site makes On give an empty address, so without these macros only a setting can supply
// a download site.
#define DUV_BRAND_DOWNLOAD_URL ""
#endif
#ifndef DUV_VENDOR_DOWNLOAD_URL
#define DUV_VENDOR_DOWNLOAD_URL ""
#endif

namespace VuzErurid::App {
namespace {

std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// The address on a server; empty without a server, or for one whose answers anyone on the path could
// write (a plain http address that is not a loopback one).
std::string On(const std::string& base, const char* path) {
  const std::string server = WithoutTrailingSlash(base);
  return server.empty() || !IsTrustedServiceAddress(server) ? std::string() : server + path;
}

// The text of a child element of root; empty when missing or without text.
std::string ChildText(const tinyxml2::XMLElement* root, const char* name) {
  const tinyxml2::XMLElement* element = root->FirstChildElement(name);
  if (element == nullptr) return {};
  const char* text = element->GetText();
  return text != nullptr ? std::string(text) : std::string();
}

// Replaces each "%s" in order with the next value; once the values run out, further "%s" stay as
// they are, so Format("a%sb%s", {"1"}) gives "a1b%s".
std::string Format(const char* pattern, std::initializer_list<std::string> values) {
  std::string out;
  auto next = values.begin();
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && next != values.end()) {
      out += *next++;
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

}  // namespace

DownloadSites BuiltInDownloadSites() { return {DUV_BRAND_DOWNLOAD_URL, DUV_VENDOR_DOWNLOAD_URL}; }

AppInfo MakeAppInfo(const std::string& packageName, const std::string& webApi, const DownloadSites& sites) {
  AppInfo info;
  info.packageName = packageName;
  info.netcafe = EqualsNoCase(packageName, "netcafe");
  // This package uses one auth address for both markets and one version file, from the vendor
  // site, for both languages, and moves the main window up by 145.
  if (info.netcafe) {
    info.mainWindowOffset = {0, -145};
    info.authUrlGlobal = On(webApi, "/auth/auth.zun?apptype=3&ostype=2&market=netcafe&devicemodel=window");
    info.authUrlBrand = info.authUrlGlobal;
    info.versionIniBrand = On(sites.vendor, "/remotetray/NvVersionnetcafe.ini");
    info.versionIniVendor = info.versionIniBrand;
  } else {
    info.authUrlGlobal = On(webApi, "/auth/auth.zun?apptype=3&ostype=2&market=global&devicemodel=window");
    info.authUrlBrand = On(webApi, "/auth/auth.zun?apptype=3&ostype=2&market=zuntv&devicemodel=window");
    info.versionIniBrand = On(sites.brand, "/remotetray/NvVersion.ini");
    info.versionIniVendor = On(sites.vendor, "/remotetray/NvVersion.ini");
  }
  return info;
}

// The pairing differs: "ko" takes the global auth address but the brand version file; any other
// code takes the brand auth address and the vendor version file.
std::string AuthUrlFor(const AppInfo& info, const std::string& languageCode) {
  return languageCode == "ko" ? info.authUrlGlobal : info.authUrlBrand;
}

std::string VersionIniUrlFor(const AppInfo& info, const std::string& languageCode) {
  return languageCode == "ko" ? info.versionIniBrand : info.versionIniVendor;
}

std::string LauncherIniNameFor(const std::string& languageCode) {
  return languageCode == "ko" ? "ReRiruroda.ini" : "ReRiruroda_Global.ini";
}

UpdateDecision DecideUpdate(const std::string& ownVersion, int status, const std::string& body) {
  UpdateDecision decision;
  if (ownVersion.empty() || status != 200 || body.empty()) return decision;
  XmlDocument document;
  if (!document.Load(body)) return decision;
  const tinyxml2::XMLElement* root = document.FirstChildElement("root");
  if (root == nullptr) return decision;
  const std::string maxVer = ChildText(root, "max_ver");
  const std::string minVer = ChildText(root, "min_ver");
  const std::string link = ChildText(root, "app_link");
  if (maxVer.empty() || minVer.empty() || link.empty()) return decision;
  // min_ver is checked first, so a version below both counts as required: with min 1.3 and max
  // 2.0, own 1.2 gives kUpdateRequired, 1.5 gives kUpdateOffered, and 2.0 gives kUpToDate.
  if (CompareVersions(ownVersion, minVer) == -1) {
    decision.result = kUpdateRequired;
  } else if (CompareVersions(ownVersion, maxVer) == -1) {
    decision.result = kUpdateOffered;
  } else {
    decision.result = kUpToDate;
    return decision;
  }
  decision.appLink = link;
  return decision;
}

bool IsUsableAppLink(const std::string& link) {
  if (link.size() <= 12 || !StartsWithNoCase(link, "https://")) return false;
  if (!EndsWithNoCase(link, ".ini")) return false;
  for (const char c : link) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&') return false;
  }
  return true;
}

std::string ChooseVersionFile(const std::string& appLink, const std::string& fallback) {
  return IsUsableAppLink(appLink) ? appLink : fallback;
}

std::string XmlAttributeEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string LauncherRunParameters(const std::string& command, const std::string& versionUrl,
                                  const std::string& iniPath) {
  // Values sit in single-quoted attributes; escaping turns any quote inside them into a character
  // reference, so no value can end its attribute early.
  return Format(
      " <RERIRURODA_PARAM Command='%s' ProgramID='%s' SilentInstall='0' ForceCheck='1'"
      "VersionFileURL='%s' CheckMinorVersion='1' IniFileName='%s' />",
      {XmlAttributeEscape(command), kLauncherProgramId, XmlAttributeEscape(versionUrl), XmlAttributeEscape(iniPath)});
}

std::string LauncherCheckCommandLine(const std::string& launcherPath, const std::string& versionUrl,
                                     const std::string& iniPath, unsigned long window) {
  // The request is one double-quoted argument holding single-quoted attributes; escaping keeps a
  // double quote in the URL or ini path from closing it. The window handle is written in decimal.
  return "\"" + launcherPath + "\" \"" +
         Format(
             "<RERIRURODA_PARAM Command='checkversion' ProgramID='%s' SilentInstall='0' VersionFileURL='%s'"
             " ForceCheck='1' CheckMinorVersion='1' IniFileName='%s' RetWindowHandle='%s'/>",
             {kLauncherProgramId, XmlAttributeEscape(versionUrl), XmlAttributeEscape(iniPath),
              std::to_string(window)}) +
         "\"";
}

int LauncherAnswer(std::optional<unsigned long> exitCode) {
  if (!exitCode) return 5;
  switch (*exitCode) {
    case 0: return 1;
    case 40:
    case 41: return 2;
    case 42: return 3;
    default: return 5;
  }
}

// Drops at most one backslash on each side: a left side ending in two backslashes keeps one,
// giving two in the result, and an empty left gives a leading backslash.
std::string JoinWithOneBackslash(std::string left, std::string right) {
  if (!left.empty() && left.back() == '\\') left.pop_back();
  if (!right.empty() && right.front() == '\\') right.erase(0, 1);
  return left + "\\" + right;
}

}  // namespace VuzErurid::App
