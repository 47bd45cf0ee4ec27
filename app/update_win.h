#pragma once
// The update check against the web API and the maker's launcher beside the program. Addresses that
// depend on the user-interface language take its code ("ko" or another).
#include <windows.h>

#include <string>

#include "app/update_rules.h"
#include "windows/pages_win.h"

namespace VuzErurid::App {

// The installation's information: created on first use, released at exit.
const AppInfo& GetAppInfo();
void ReleaseAppInfo();

// The "FileVersion" of the program file; empty on failure.
std::string GetOwnFileVersionString();

// Asks the web API (1000 ms time-outs) and decides. Blocks: run it off the user-interface thread.
UpdateDecision CheckForUpdate(const std::string& languageCode);

std::string GetVersionIniUrl(const std::string& languageCode);
std::string GetLauncherIniPath(const std::string& languageCode);
std::string GetLauncherDataFolder();
std::string GetLauncherPath();  // the program folder joined with "ReRiruroda.exe"

// Copies the launcher into its data folder and starts the copy with `command` ("install" or "run").
bool RunLauncher(const std::string& command, const std::string& versionUrl, const std::string& iniPath);
// Starts the launcher with "checkversion" and posts UM_ABOUT_UPDATE_STATE (the answer) to window.
bool AskLauncherForUpdate(HWND window, const std::string& launcherPath, const std::string& versionUrl,
                          const std::string& iniPath);

// The about page's way to the launcher: the functions above, for the page's context.
UpdateLauncher MakeUpdateLauncher();

}  // namespace VuzErurid::App
