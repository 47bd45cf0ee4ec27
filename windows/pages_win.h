#pragma once
// The main window's four pages (pairing, settings, help, about) and the popups they open. A page is a
// skinned child window over the main window's page area, created hidden; the main window shows one at a
// time (Show: OnActivate, then visible; Hide: OnDeactivate, then hidden) and asks CanDeactivate before
// leaving it. User-interface thread only.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/view_wnd_win.h"

namespace VuzErurid::Controller {
class CVuzEruridController;
class IZunRemoeCtrlerEvent;
}  // namespace VuzErurid::Controller
namespace VuzErurid::View {
class CLanguageManager;
}

namespace VuzErurid::App {

// The window names of the pages (how tests and the screenshot driver find them).
inline constexpr const char* kPairingPageName = "VuzEruridPairingWnd";
inline constexpr const char* kSettingsPageName = "VuzEruridSettingsWnd";
inline constexpr const char* kHelpPageName = "VuzEruridHelpWnd";
inline constexpr const char* kAboutPageName = "VuzEruridAboutWnd";

// The tab buttons' control ids, in page order.
inline constexpr int kPairingTabId = 1001;
inline constexpr int kSettingsTabId = 1002;
inline constexpr int kHelpTabId = 1003;
inline constexpr int kAboutTabId = 1004;
// The page area's control id.
inline constexpr int kPageHostId = 1006;

// Posted to the about page with the launcher's answer to the update question in wParam.
inline constexpr unsigned UM_ABOUT_UPDATE_STATE = WM_USER + 0x301;

// The maker's update launcher beside the program, as the about page reaches it; the program's update
// code fills these in (an unset one does nothing and reports failure). The language code ("ko" or
// another) picks the addresses. ownVersion: the program file's version text (empty on failure);
// askForUpdate: starts the question and posts UM_ABOUT_UPDATE_STATE to `window` with the answer, false
// when it could not be asked; runUpdate: starts the update, false when the launcher could not be started.
struct UpdateLauncher {
  std::function<std::string()> ownVersion;
  std::function<bool(HWND window, const std::string& languageCode)> askForUpdate;
  std::function<bool(const std::string& languageCode)> runUpdate;
};

// What the pages reach of the program around them. None is owned.
struct PageContext {
  Controller::CVuzEruridController* controller = nullptr;
  View::CLanguageManager* languages = nullptr;
  // The main window's events (the settings page's language list calls ChangeLanguage).
  Controller::IZunRemoeCtrlerEvent* events = nullptr;
  // The hidden main dialog: commands for it are posted here.
  HWND hiddenDialog = nullptr;
  // The help page's tutorial tile: shows the tutorial when it is not visible.
  std::function<void()> showTutorial;
  // The about page's update check and update.
  UpdateLauncher updateLauncher;
};

// Each creates its page as a hidden child of `host` over its whole client area, named as above; null
// when the window could not be made.
std::unique_ptr<View::IVuzEruridWnd> CreatePairingPage(HWND host, const PageContext& context);
std::unique_ptr<View::IVuzEruridWnd> CreateSettingsPage(HWND host, const PageContext& context);
std::unique_ptr<View::IVuzEruridWnd> CreateHelpPage(HWND host, const PageContext& context);
std::unique_ptr<View::IVuzEruridWnd> CreateAboutPage(HWND host, const PageContext& context);

// The status window (the main window's hidden key chord): shown when it is not visible.
void ShowStatusWindow(HWND owner, Controller::CVuzEruridController& controller);

}  // namespace VuzErurid::App
