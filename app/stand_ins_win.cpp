// A plain stand-in for the skinned main window: the PC's name, port and connection state, and the pages.
#include <windows.h>

#include <mutex>

#include "app/app_windows_win.h"
#include "base/text.h"
#include "controller/controller.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/window_win.h"

namespace VuzErurid::App {
namespace {

using View::CWindow;

// The stock GUI font is a shared system object, so nothing here creates or deletes it.
HFONT UiFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

// Creates a visible child control with the given class, UTF-8 text, id and rectangle, and gives it
// the UI font; null when creation fails.
HWND AddChild(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int id, int x, int y,
              int w, int h) {
  HWND child = ::CreateWindowExW(0, className, ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 ::GetModuleHandleW(nullptr), nullptr);
  if (child) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), TRUE);
  return child;
}

// ---- main window ----

constexpr unsigned UM_REFRESH = WM_APP + 0x10;

// Shows a label with the PC's details, four buttons that switch pages, and a host area for the
// pages; Post and OnPcNameChanged only queue a message, so Refresh runs on the window's own
// thread.
class MainWindowStandIn final : public CWindow, public IMainWindow, private Controller::INotifyWindow {
 public:
  static constexpr const wchar_t* kClass = L"DuvOdedov2Main";

  // controller stays null when Create was never called, and then nothing is unregistered.
  ~MainWindowStandIn() override {
    if (controller) controller->UnregisterNotifyWindow(this);
  }

  bool Create(HWND parent, const PageContext& context) override {
    controller = context.controller;
    RegisterWindowClass(kClass);
    // Owned by the hidden dialog, yet with a taskbar button like the skinned main window.
    if (!CWindow::Create(kClass, L"DuvOdedov2", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                         WS_EX_APPWINDOW, 0, 0, 616, 640, parent)) {
      // On failure no pages are built and the controller is not registered.
      return false;
    }
    info = AddChild(hwnd, L"STATIC", "", SS_LEFT, 1000, 12, 4, 590, 60);
    static const char* const labels[] = {"Pairing", "Settings", "Help", "About"};
    for (int i = 0; i < 4; ++i) {
      // Button ids start at kPairingTabId and rise by one per button, 110 pixels apart; OnMessage
      // subtracts kPairingTabId again, so the third button (Help) selects page 2.
      AddChild(hwnd, L"BUTTON", labels[i], BS_PUSHBUTTON | WS_TABSTOP, kPairingTabId + i, 12 + 110 * i, 66, 100, 24);
    }
    // The page area: as large as the skinned main window's.
    pageHost = AddChild(hwnd, L"STATIC", "", WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SS_NOTIFY, kPageHostId, 0, 94, 600,
                        450);
    using Factory = std::unique_ptr<View::IVuzEruridWnd> (*)(HWND, const PageContext&);
    static const Factory factories[] = {CreatePairingPage, CreateSettingsPage, CreateHelpPage, CreateAboutPage};
    // Each page is created as a child of pageHost; a null page is later skipped by ShowPage.
    for (int i = 0; i < 4; ++i) pages[i] = factories[i](pageHost, context);
    controller->RegisterNotifyWindow(this);
    // With current still -1, no page is asked to deactivate, so page 0 shows whenever it was
    // created.
    ShowPage(0);
    Refresh();
    return true;
  }
  HWND Handle() override { return hwnd; }
  void SetTrayData(NOTIFYICONDATAW* data) override { trayData = data; }
  void OnPcNameChanged(const std::string& name) override {
    // The lock lets this run off the window's thread; only a UM_REFRESH is posted, and Refresh
    // reads the name later under the same lock.
    const std::lock_guard<std::mutex> guard(nameLock);
    pcName = name;
    if (hwnd) ::PostMessageW(hwnd, UM_REFRESH, 0, 0);
  }
  void ReloadTexts() override {
    for (auto& page : pages) {
      if (page) page->ReloadText();
    }
    Refresh();
  }

  // Leaves the current page when it lets go, then shows page `index`.
  void ShowPage(int index) {
    // Choosing the page already shown, or a page whose factory gave null, changes nothing.
    if (index == current || !pages[index]) return;
    if (current >= 0 && pages[current]) {
      // A page that refuses to let go keeps the view, and current stays unchanged.
      if (!pages[current]->CanDeactivate()) return;
      pages[current]->Hide();
    }
    current = index;
    pages[index]->Show();
  }
  void Refresh() override {
    if (!hwnd || !controller) return;
    std::string name;
    {
      const std::lock_guard<std::mutex> guard(nameLock);
      // A name from OnPcNameChanged wins; while none has arrived, or an empty one did, the
      // controller's own name is shown.
      name = pcName.empty() ? controller->PcName() : pcName;
    }
    const std::string state = controller->IsSessionOpen() ? "phone connected"
                                                          : View::LoadLangString(IDS_STATUS_NOT_CONNECTED);
    // Example: name DESK, ports 5000 and 5001, no session and an empty string resource give four
    // lines, the last reading "Connection: not connected".
    const std::string text = "PC: " + name + "\r\nPort: " + std::to_string(controller->TcpPort()) +
                             "\r\nDiscovery port: " + std::to_string(controller->UdpPort()) +
                             "\r\nConnection: " + (state.empty() ? "not connected" : state);
    ::SetWindowTextW(info, ToWide(text).c_str());
  }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case UM_REFRESH:
      case Controller::UM_REMOTE_LOGIN_BEGIN:
      case Controller::UM_REMOTE_CONNECTED:
      case Controller::UM_REMOTE_DISCONNECTED:
        Refresh();
        return 0;
      case WM_COMMAND:
        if (LOWORD(wParam) >= kPairingTabId && LOWORD(wParam) <= kAboutTabId) ShowPage(LOWORD(wParam) - kPairingTabId);
        return 0;
      case WM_CLOSE:
        // A page that will not let go blocks closing too.
        if (current >= 0 && pages[current] && !pages[current]->CanDeactivate()) return 0;
        ::ShowWindow(hwnd, SW_HIDE);  // closing the main window hides it; the program stays in the tray
        return 0;
      default:
        return CWindow::OnMessage(message, wParam, lParam);
    }
  }

 private:
  void Post(unsigned message) override {
    if (HWND window = hwnd) ::PostMessageW(window, message, 0, 0);
  }

  Controller::CVuzEruridController* controller = nullptr;
  NOTIFYICONDATAW* trayData = nullptr;
  HWND info = nullptr;
  HWND pageHost = nullptr;
  std::unique_ptr<View::IVuzEruridWnd> pages[4];
  int current = -1;
  std::mutex nameLock;
  std::string pcName;
};

}  // namespace

std::unique_ptr<IMainWindow> CreateMainWindow() { return std::make_unique<MainWindowStandIn>(); }

}  // namespace VuzErurid::App
