/*
 * CMainDlg is the main window, a dialog from the language library's template. Its four template
 * buttons are replaced by skinned tab buttons, and each tab selects one page built by its factory
 * inside the page host. Overlay notices, PC name changes from other threads and commands for the
 * hidden dialog arrive as posted WM_APP messages, so OnMessage does their work on the window's
 * thread. A WH_GETMESSAGE hook on that thread hands key presses to OnKeyDown, which swallows Enter
 * unless a control wants it and turns Ctrl with Tab or page keys into tab switches. Scale and
 * language changes rebuild the tab pictures before the pages reload.
 */
#include "windows/main_window_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "base/text.h"
#include "controller/controller.h"
#include "ui/dpi_win.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/skin_image.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;

// Private messages above WM_APP, posted so their work runs in OnMessage on the window's thread.
constexpr unsigned UM_POPUP_SHOWN = WM_APP + 0x20;
constexpr unsigned UM_POPUP_HIDDEN = WM_APP + 0x21;
constexpr unsigned UM_PC_NAME = WM_APP + 0x22;
// Posted by the key hook: wParam 1 the next tab, 0 the previous one.
constexpr unsigned UM_SWITCH_TAB = WM_APP + 0x23;
constexpr int kTabFontPoints = 12;
// The unit budget passed to ComposeTrayTip; ApplyPcName still cuts the result to szTip's room.
constexpr std::size_t kTipUnits = 127;
// Marks the windows whose keys the views' loop hands to IsDialogMessage (Tab between controls).
constexpr const wchar_t* kViewProperty = L"VuzEruridView";

// For one tab: its label's string id and the skin picture ids for its normal, over and down looks.
struct TabLook {
  int label;
  int normalIcon;
  int hoverIcon;
  int downIcon;
};
// Indexed like tabs and pages: entry i belongs to IDC_TAB_PAIRING + i.
constexpr TabLook kTabLooks[CMainDlg::kTabCount] = {
    {IDS_TAB_PAIRING, 182, 183, 184},
    {IDS_TAB_SETTINGS, 192, 193, 194},
    {IDS_TAB_HELP, 176, 177, 178},
    {IDS_TAB_ABOUT, 179, 180, 181},
};

// The process-wide hook owner: there is one main window.
CMainDlg* hookOwner = nullptr;

// One 110 x 80 (at 100 %) tab picture: the tab background, the icon, the label in that colour.
HBITMAP MakeTabImage(int iconId, const std::string& label, ColorRef textColour, const UiScale& scale) {
  // Laid out with an empty icon size only to learn the bitmap's size; the icon's own box comes
  // from the second layout below.
  const TabImageLayout layout = LayoutTabImage({}, scale);
  ScopedBitmap bitmap;
  {
    const ClientDc screen(nullptr);
    // Made compatible with the screen DC, which is released when this block ends.
    bitmap.Reset(::CreateCompatibleBitmap(screen, layout.size.width, layout.size.height));
  }
  const MemoryDc dc;  // compatible with the screen
  // Without a memory DC or a bitmap the tab gets no picture (null).
  if (!dc || !bitmap) return nullptr;
  {
    // This block ends before Release, so both selections are undone and the bitmap is no longer
    // selected into dc when it is handed out.
    const GdiSelection selectedBitmap(dc, bitmap);
    FillArea(dc, RECT{0, 0, layout.size.width, layout.size.height}, UiPalette::caption);
    // A missing icon leaves only the background and the label.
    if (Gdiplus::Bitmap* icon = LoadSkinImage(iconId, scale)) {
      const TabImageLayout placed =
          LayoutTabImage({static_cast<int>(icon->GetWidth()), static_cast<int>(icon->GetHeight())}, scale);
      Gdiplus::Graphics graphics(dc);
      graphics.DrawImage(
          icon, Gdiplus::Rect(placed.icon.left, placed.icon.top, placed.icon.Width(), placed.icon.Height()), 0, 0,
          static_cast<INT>(icon->GetWidth()), static_cast<INT>(icon->GetHeight()), Gdiplus::UnitPixel);
    }
    RECT labelRect{layout.label.left, layout.label.top, layout.label.right, layout.label.bottom};
    const GdiSelection selectedFont(dc, GetUiFont(scale.FontPixels(kTabFontPoints), true));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, textColour);
    const std::wstring text = ToWide(label);
    DrawWrappedText(dc, text, labelRect, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  return bitmap.Release();  // out of the DC: the button it is given to owns it
}

using PageFactory = std::unique_ptr<IVuzEruridWnd> (*)(HWND, const PageContext&);
// Indexed like kTabLooks; OnInit calls entry i with the page host to build pages[i].
constexpr PageFactory kPageFactories[CMainDlg::kTabCount] = {CreatePairingPage, CreateSettingsPage, CreateHelpPage,
                                                             CreateAboutPage};

}  // namespace

// The caption bar gets only the close and minimise buttons.
CMainDlg::CMainDlg()
    : caption(CCaptionBarWnd::kCloseButton | CCaptionBarWnd::kMinimiseButton),
      status(this),
      overlay(MakeRgb(0, 0, 0), 127) {
  borderBrush.Reset(::CreateSolidBrush(UiPalette::border));
}

// Unhooks here as well when WM_DESTROY did not (that handler nulls keyHook); hookOwner is cleared
// only while it still points here.
CMainDlg::~CMainDlg() {
  Destroy();
  if (keyHook) ::UnhookWindowsHookEx(keyHook);
  if (hookOwner == this) hookOwner = nullptr;
}

bool CMainDlg::Create(HWND parent, const PageContext& given) {
  context = given;
  controller = given.controller;
  // Commands go to the hidden dialog, or to the parent when the context names none.
  hiddenDialog = given.hiddenDialog ? given.hiddenDialog : parent;
  // Recorded so OnWindowThread can tell the window's thread from others.
  uiThread = ::GetCurrentThreadId();
  const auto module = static_cast<HINSTANCE>(LanguageResourceModule());
  // The dialog template is loaded from the language library, so both it and a controller are
  // required.
  if (!module || !controller || !RegisterDialogClass(kMainWindowClass, ::GetModuleHandleW(nullptr))) return false;
  return CDialog::Create(module, IDD_MAIN_WINDOW, parent);
}

// Runs on WM_INITDIALOG. The tab buttons and their pictures exist before Layout, which measures
// their windows, and the host is laid out before the pages are built in it.
void CMainDlg::OnInit() {
  ::SetWindowLongPtrW(hwnd, GWL_STYLE, ::GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_MINIMIZEBOX);
  ::SetWindowTextW(hwnd, ToWide(LoadLangString(IDS_MAIN_TITLE)).c_str());
  // laid out at the dpi of its monitor, by the program itself also when that changes (WM_DPICHANGED)
  RememberWindowDpi(hwnd, SystemWindowDpi(hwnd));
  KeepDialogLayoutOnDpiChange(hwnd);
  FitSize();
  // Tab and Shift+Tab between the pages' controls.
  ::SetPropW(hwnd, kViewProperty, reinterpret_cast<HANDLE>(1));

  caption.Create(hwnd);
  status.Create(hwnd);
  if (overlay.CreateOver(hwnd)) overlay.SetText(kOverlayName);
  for (HWND& border : borders) {
    border = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
  }
  // Every later use of pageHost checks it, so a template without the host still opens, only
  // without pages.
  pageHost = ::GetDlgItem(hwnd, IDC_PAGE_HOST);
  if (pageHost) {
    ::SetWindowLongPtrW(pageHost, GWL_STYLE,
                        ::GetWindowLongPtrW(pageHost, GWL_STYLE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    // Tab goes on into the page's controls
    ::SetWindowLongPtrW(pageHost, GWL_EXSTYLE, ::GetWindowLongPtrW(pageHost, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  }
  // The template's four push buttons become skinned tab buttons with the same ids.
  for (int i = 0; i < kTabCount; ++i) {
    const int id = IDC_TAB_PAIRING + i;
    // The template's plain button is destroyed first so the skinned one can take its id.
    if (HWND plain = ::GetDlgItem(hwnd, id)) ::DestroyWindow(plain);
    tabs[i].Create(hwnd, id, LoadLangString(kTabLooks[i].label), 0, 0, kTabImageSize.width, kTabImageSize.height);
  }
  BuildTabImages();
  Layout();

  if (pageHost) {
    // Pages exist only with a page host; without one the SelectTab below fails, since Selectable
    // needs the page.
    for (int i = 0; i < kTabCount; ++i) pages[i] = kPageFactories[i](pageHost, context);
  }
  // Shows the pairing page and disables its tab button, which is how the selected tab is marked.
  SelectTab(IDC_TAB_PAIRING);
  // The Tab order is the order of the siblings: the tabs, the page's controls (the page area right after
  // the last tab), then the caption's buttons (last). None of them overlaps another.
  constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  // HWND_BOTTOM moves the caption strip last among the siblings, and so last in the Tab order.
  if (HWND strip = caption.Handle()) ::SetWindowPos(strip, HWND_BOTTOM, 0, 0, 0, 0, kOrderOnly);
  // Placing the host right after the last tab puts the page's controls next in the Tab order.
  if (pageHost && tabs[kTabCount - 1].Handle()) {
    ::SetWindowPos(pageHost, tabs[kTabCount - 1].Handle(), 0, 0, 0, 0, kOrderOnly);
  }

  // Set before hooking so the first hooked message already finds its owner.
  hookOwner = this;
  // Hooks only this thread, so the hook sees every message taken from its queue, the pages'
  // controls included.
  keyHook = ::SetWindowsHookExW(WH_GETMESSAGE, &CMainDlg::KeyHook, nullptr, ::GetCurrentThreadId());
}

void CMainDlg::FitSize() {
  // The window's fixed size at 100 %, made pixels at the current scale.
  const PixelSize size = Scale().Px(PixelSize{kMainWindowWidth, kMainWindowHeight});
  ::SetWindowPos(hwnd, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainDlg::BuildTabImages() {
  const UiScale scale = Scale();
  for (int i = 0; i < kTabCount; ++i) {
    const TabLook& look = kTabLooks[i];
    const std::string label = LoadLangString(look.label);
    // The label is also the button's window text.
    tabs[i].SetText(label);
    // The second and fourth pictures are both the selected look: SelectTab keeps the selected
    // tab's button disabled.
    tabs[i].SetSkin(MakeTabImage(look.normalIcon, label, UiPalette::tabText, scale),
                    MakeTabImage(look.downIcon, label, UiPalette::tabTextSelected, scale),
                    MakeTabImage(look.hoverIcon, label, UiPalette::tabTextHover, scale),
                    MakeTabImage(look.downIcon, label, UiPalette::tabTextSelected, scale));
    if (HWND button = tabs[i].Handle()) ::InvalidateRect(button, nullptr, FALSE);
  }
}

void CMainDlg::Layout() {
  RECT client{};
  ::GetClientRect(hwnd, &client);
  std::vector<PixelSize> sizes;
  // Each tab's current window size; a tab without a window enters as 0 x 0.
  for (const CxSkinButton& tab : tabs) {
    RECT r{};
    if (tab.Handle()) ::GetWindowRect(tab.Handle(), &r);
    sizes.push_back({r.right - r.left, r.bottom - r.top});
  }
  // LayoutMainWindow places the tabs, the tab row, the page host and the three border strips in
  // this client area.
  const MainWindowLayout layout = LayoutMainWindow(client.right, client.bottom, sizes, Scale());
  caption.Layout();
  status.Layout();
  for (int i = 0; i < kTabCount; ++i) {
    if (HWND button = tabs[i].Handle()) {
      ::SetWindowPos(button, nullptr, layout.tabs[i].left, layout.tabs[i].top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Remembered for WM_PAINT, which fills the row, and WM_LBUTTONDOWN, which drags the window from
  // it.
  tabRow = layout.tabRow;
  if (pageHost) {
    ::SetWindowPos(pageHost, nullptr, layout.pageHost.left, layout.pageHost.top, layout.pageHost.Width(),
                   layout.pageHost.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const PixelRect edges[3] = {layout.leftBorder, layout.bottomBorder, layout.rightBorder};
  for (int i = 0; i < 3; ++i) {
    // The border strips go to the top of the order so the page host cannot cover them.
    if (borders[i]) {
      ::SetWindowPos(borders[i], HWND_TOP, edges[i].left, edges[i].top, edges[i].Width(), edges[i].Height(),
                     SWP_NOACTIVATE);
    }
  }
}

bool CMainDlg::SelectTab(int tabId) {
  // Tab ids outside the four tabs fail at once.
  const int index = tabId - IDC_TAB_PAIRING;
  if (index < 0 || index >= kTabCount) return false;
  // Reselecting succeeds without asking the page anything.
  if (tabId == selectedTab) return true;  // the selected tab stays selected
  if (!Selectable(tabId)) return false;
  IVuzEruridWnd* next = pages[index].get();
  IVuzEruridWnd* visible = VisiblePage();
  if (visible && visible != next) {
    // A page may refuse to be left (CanDeactivate); then nothing changes and the call fails.
    if (!visible->CanDeactivate()) return false;
    visible->Hide();
  }
  next->Show();
  // The old tab's button is enabled again and the new one disabled, so the selected tab cannot be
  // clicked again.
  if (selectedTab != 0) ::EnableWindow(tabs[selectedTab - IDC_TAB_PAIRING].Handle(), TRUE);
  ::EnableWindow(tabs[index].Handle(), FALSE);
  selectedTab = tabId;
  KeepKeyboardFocus();
  return true;
}

void CMainDlg::KeepKeyboardFocus() {
  // The selected tab's button is disabled and the old page hidden: a focus that was on either is gone,
  // and the keys would reach nothing. It goes on in the new page, at its first control, else at the window.
  if (!hwnd || ::GetActiveWindow() != hwnd) return;
  // Acts only while this window is active; a focus that is still visible and enabled stays where
  // it is.
  HWND focus = ::GetFocus();
  if (focus && focus != hwnd && ::IsWindowVisible(focus) && ::IsWindowEnabled(focus)) return;
  IVuzEruridWnd* page = selectedTab != 0 ? pages[selectedTab - IDC_TAB_PAIRING].get() : nullptr;
  HWND pageWindow = page ? page->Handle() : nullptr;
  // With null as the start, GetNextDlgTabItem gives the page's first tab stop.
  HWND first = pageWindow ? ::GetNextDlgTabItem(pageWindow, nullptr, FALSE) : nullptr;
  // The item must be a visible, enabled child of the page; otherwise the focus goes to the main
  // window itself.
  const bool usable = first && ::IsChild(pageWindow, first) && ::IsWindowVisible(first) && ::IsWindowEnabled(first);
  ::SetFocus(usable ? first : hwnd);
}

bool CMainDlg::Selectable(int tabId) const {
  const int index = tabId - IDC_TAB_PAIRING;
  // A tab without a page is never selectable.
  if (index < 0 || index >= kTabCount || !pages[index]) return false;
  // Nothing to set before the controller runs.
  return tabId != IDC_TAB_SETTINGS || (controller && controller->State() >= 0);
}

bool CMainDlg::SwitchTab(bool forward) {
  // With no tab selected the search starts from the first tab.
  const int current = selectedTab != 0 ? selectedTab - IDC_TAB_PAIRING : 0;
  for (int step = 1; step < kTabCount; ++step) {
    // Backward adds kTabCount - step to stay non-negative: from tab 0 backward, step 1 gives (0 +
    // 3) % 4 = 3.
    const int index = (current + (forward ? step : kTabCount - step)) % kTabCount;
    if (!Selectable(IDC_TAB_PAIRING + index)) continue;
    // Stops at the first selectable tab even when SelectTab fails there, so a page that refuses to
    // be left keeps the selection.
    if (!SelectTab(IDC_TAB_PAIRING + index)) return false;  // the visible page kept itself
    ShowFocusMarks(hwnd);                                   // the user is on the keyboard
    return true;
  }
  return false;
}

// Returns the first page whose window is visible.
View::IVuzEruridWnd* CMainDlg::VisiblePage() const {
  for (const auto& page : pages) {
    if (page && page->Handle() && ::IsWindowVisible(page->Handle())) return page.get();
  }
  // The main window itself may be hidden: the page shown last still counts.
  if (selectedTab != 0) return pages[selectedTab - IDC_TAB_PAIRING].get();
  return nullptr;
}

// ---- the overlay ----

void CMainDlg::OnPopupShown() {
  // Posted, so the overlay is handled in OnMessage on the window's thread whichever thread calls.
  if (HWND window = hwnd) ::PostMessageW(window, UM_POPUP_SHOWN, 0, 0);
}

void CMainDlg::OnPopupHidden() {
  if (HWND window = hwnd) ::PostMessageW(window, UM_POPUP_HIDDEN, 0, 0);
}

void CMainDlg::FitAndShowOverlay() {
  // Nothing without an overlay window; the overlay is fitted to its owner each time and shown
  // without taking activation.
  HWND dim = overlay.Handle();
  if (!dim) return;
  overlay.FitOwner();
  if (!::IsWindowVisible(dim)) ::ShowWindow(dim, SW_SHOWNOACTIVATE);
}

void CMainDlg::HideOverlay() {
  if (HWND dim = overlay.Handle(); dim && ::IsWindowVisible(dim)) ::ShowWindow(dim, SW_HIDE);
}

// ---- tray tip ----

void CMainDlg::OnPcNameChanged(const std::string& name) {
  // On the window's thread the tip changes at once; elsewhere the name is stored under nameLock
  // and the window is told to apply it.
  if (OnWindowThread()) {
    ApplyPcName(name);
    return;
  }
  {
    const std::lock_guard<std::mutex> guard(nameLock);
    // Only the latest name is kept: when several changes come before the message is handled, the
    // last one is applied.
    pendingName = name;
  }
  if (HWND window = hwnd) ::PostMessageW(window, UM_PC_NAME, 0, 0);
}

void CMainDlg::ApplyPcName(const std::string& name) {
  // Nothing happens without the tray icon's data.
  if (!trayData) return;
  const std::wstring tip =
      ToWide(ComposeTrayTip(LoadLangString(IDS_APP_NAME), LoadLangString(IDS_TRAY_PC_NAME), name, kTipUnits));
  // szTip's length less one for the terminator; a longer tip is cut there.
  const std::size_t room = sizeof(trayData->szTip) / sizeof(trayData->szTip[0]) - 1;
  const std::size_t n = tip.size() < room ? tip.size() : room;
  std::memcpy(trayData->szTip, tip.data(), n * sizeof(wchar_t));
  trayData->szTip[n] = L'\0';
  ::Shell_NotifyIconW(NIM_MODIFY, trayData);
}

// ---- commands for the hidden dialog ----

bool CMainDlg::OnWindowThread() const { return uiThread != 0 && ::GetCurrentThreadId() == uiThread; }

// On the window's thread the command goes straight to the hidden dialog; other threads post
// UM_POST_COMMAND with wParam 0, and its handler then falls back to hiddenDialog.
void CMainDlg::PostCommand(UINT id) {
  if (OnWindowThread()) {
    ::PostMessageW(hiddenDialog, WM_COMMAND, id, 0);
  } else if (HWND window = hwnd) {
    ::PostMessageW(window, UM_POST_COMMAND, 0, static_cast<LPARAM>(id));
  }
}

void CMainDlg::OnAppNotice() { PostCommand(32002); }

void CMainDlg::Refresh() {
  if (HWND strip = status.Handle()) ::InvalidateRect(strip, nullptr, FALSE);
}

// ---- scale ----

void CMainDlg::ReloadScale() {
  // The window size comes first, then the caption, the status strip and new tab pictures. Layout
  // then runs with the new tab sizes, and each page is sized to the host's new client area before
  // it reloads its scale.
  if (!hwnd) return;
  FitSize();
  caption.ReloadScale();
  status.ReloadScale();
  BuildTabImages();
  Layout();
  RECT area{};
  if (pageHost) ::GetClientRect(pageHost, &area);
  for (auto& page : pages) {
    if (!page || !page->Handle()) continue;
    ::SetWindowPos(page->Handle(), nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    page->ReloadScale();
  }
  if (overlay.Handle() && ::IsWindowVisible(overlay.Handle())) overlay.FitOwner();
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- language ----

void CMainDlg::ReloadTexts() {
  if (!hwnd) return;
  // Labels are drawn into the tab pictures, so a language change rebuilds them.
  BuildTabImages();
  for (auto& page : pages) {
    if (page) page->ReloadText();
  }
  // The tray tip's labels are language strings, so the tip is composed again with the current
  // name.
  if (controller) ApplyPcName(controller->PcName());
  status.ReloadText();
}

// ---- the status strip's source ----

void CStatusStripLink::Post(unsigned message) {
  // Only remote connect and disconnect notices reach the strip; any other message is dropped.
  if (message == Controller::UM_REMOTE_CONNECTED) strip->OnPhoneConnected(true);
  if (message == Controller::UM_REMOTE_DISCONNECTED) strip->OnPhoneConnected(false);
}

void CMainDlg::RegisterStrip(View::IStatusStrip* strip) {
  if (!controller) return;
  // A link registered before is unregistered first, so at most one link exists at a time.
  if (stripLink) controller->UnregisterNotifyWindow(stripLink.get());
  stripLink = std::make_unique<CStatusStripLink>(strip);
  controller->RegisterNotifyWindow(stripLink.get());
}

void CMainDlg::UnregisterStrip(View::IStatusStrip* strip) {
  // Only the strip now linked can unregister; any other pointer is ignored.
  if (!controller || !stripLink || stripLink->strip != strip) return;
  // Once the controller has let it go, no notification is passing through it.
  controller->UnregisterNotifyWindow(stripLink.get());
  stripLink.reset();
}

bool CMainDlg::PhoneConnected() { return controller && controller->IsSessionOpen(); }

std::string CMainDlg::PhoneName() { return controller ? controller->SessionPhoneName() : std::string(); }

// ---- keys ----

LRESULT CALLBACK CMainDlg::KeyHook(int code, WPARAM wParam, LPARAM lParam) {
  // Only messages being removed from the queue (PM_REMOVE) count, so a key that is only peeked is
  // not handled twice.
  if (code == HC_ACTION && wParam == PM_REMOVE && hookOwner) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (message->message == WM_KEYDOWN) hookOwner->OnKeyDown(*message);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CMainDlg::OnKeyDown(MSG& message) {
  // Keys for windows outside this one are ignored.
  if (!hwnd || !message.hwnd || (message.hwnd != hwnd && !::IsChild(hwnd, message.hwnd))) return;
  const int key = static_cast<int>(message.wParam);
  if (key == VK_RETURN) {
    // The window never closes on Enter; a focused button takes it (it presses the button).
    HWND focus = ::GetFocus();
    MSG asked = message;
    // A control that answers WM_GETDLGCODE with DLGC_WANTMESSAGE for this Enter keeps it.
    // Otherwise the message becomes WM_NULL, so the dialog's own Enter handling never sees it.
    const bool wanted =
        focus && (focus == hwnd || ::IsChild(hwnd, focus)) &&
        (::SendMessageW(focus, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&asked)) & DLGC_WANTMESSAGE) != 0;
    if (!wanted) message.message = WM_NULL;
    return;
  }
  const bool control = ::GetKeyState(VK_CONTROL) < 0;
  const bool shift = ::GetKeyState(VK_SHIFT) < 0;
  if (control && (key == VK_TAB || key == VK_NEXT || key == VK_PRIOR)) {
    // Ctrl+Tab and Ctrl+Page Down: the next tab; with Shift, or Ctrl+Page Up: the previous one
    const bool forward = key == VK_TAB ? !shift : key == VK_NEXT;
    // The key is swallowed and the switch posted, so it happens after the hook has returned.
    message.message = WM_NULL;
    ::PostMessageW(hwnd, UM_SWITCH_TAB, forward ? 1 : 0, 0);
    return;
  }
  // Any other key goes to the chord with whether StatusChord::kLetterKey's state is non-zero; when
  // the chord reports true, the status window is asked for by a post.
  if (chord.OnKeyDown(key, ::GetKeyState(StatusChord::kLetterKey) != 0)) {
    ::PostMessageW(hwnd, UM_SHOW_STATUS_WND, 0, 0);
  }
}

// ---- messages ----

bool CMainDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_INITDIALOG:
      OnInit();
      // FALSE: OnInit has already placed the focus through SelectTab, and the dialog must not move
      // it.
      result = FALSE;
      return true;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Only clicks on the four tab buttons act, yet every WM_COMMAND counts as handled.
      if (id >= IDC_TAB_PAIRING && id <= IDC_TAB_ABOUT && HIWORD(wParam) == BN_CLICKED) SelectTab(id);
      return true;  // IDOK and IDCANCEL (Enter, Escape) leave the window as it is
    }
    case WM_CLOSE:
      // Closing only hides the window, and not while the visible page refuses to be left.
      if (IVuzEruridWnd* page = VisiblePage(); page && !page->CanDeactivate()) return true;
      ::ShowWindow(hwnd, SW_HIDE);
      return true;
    case WM_SHOWWINDOW:
      if (wParam) {
        // On showing, the overlay comes back if the controller's auth code window is still up.
        if (controller && controller->IsAuthCodeWndVisible()) FitAndShowOverlay();
      } else {
        HideOverlay();  // no dark patch left over the desktop
      }
      // Returns false so the default handling still runs.
      return false;
    case WM_MOVE:
      if (overlay.Handle() && ::IsWindowVisible(overlay.Handle())) overlay.FitOwner();
      return false;
    case WM_PAINT: {
      const PaintDc dc(hwnd);
      // The window itself paints only the tab row.
      FillArea(dc, RECT{tabRow.left, tabRow.top, tabRow.right, tabRow.bottom}, UiPalette::caption);
      return true;
    }
    case WM_LBUTTONDOWN: {
      // Taken as signed values, since a point left of or above the client area is negative.
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      // A press on the tab row outside the buttons drags the window as its caption would.
      if (at.x >= tabRow.left && at.x < tabRow.right && at.y >= tabRow.top && at.y < tabRow.bottom) {
        ::ReleaseCapture();
        ::SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return true;
      }
      return false;
    }
    case WM_CTLCOLORSTATIC:
      for (HWND border : borders) {
        // Only the border statics are coloured with borderBrush; other statics keep the default
        // colours.
        if (border && reinterpret_cast<HWND>(lParam) == border) {
          result = reinterpret_cast<LRESULT>(borderBrush.Get());
          return true;
        }
      }
      return false;
    case UM_POPUP_SHOWN:
      // The overlay is shown only while the main window is visible, and not again when it is
      // already up.
      if (::IsWindowVisible(hwnd) && !::IsWindowVisible(overlay.Handle())) FitAndShowOverlay();
      return true;
    case UM_POPUP_HIDDEN: HideOverlay(); return true;
    case UM_PC_NAME: {
      std::string name;
      {
        const std::lock_guard<std::mutex> guard(nameLock);
        // Copied out under the lock so ApplyPcName runs without holding it.
        name = pendingName;
      }
      ApplyPcName(name);
      return true;
    }
    case UM_POST_COMMAND: {
      HWND target = reinterpret_cast<HWND>(wParam);
      // A missing or invalid target falls back to the hidden dialog.
      if (!target || !::IsWindow(target)) target = hiddenDialog;
      ::PostMessageW(target, WM_COMMAND, static_cast<WPARAM>(lParam), 0);
      return true;
    }
    case UM_SHOW_STATUS_WND:
      if (controller) ShowStatusWindow(hwnd, *controller);
      return true;
    case UM_SWITCH_TAB: SwitchTab(wParam != 0); return true;
    case WM_DPICHANGED:
      // ReloadScale runs only after ApplyDpiChange has handled the message's new dpi and
      // rectangle.
      ApplyDpiChange(hwnd, wParam, lParam);
      ReloadScale();
      return true;
    case WM_DESTROY:
      // Unhooked here so no key reaches a window being destroyed; the destructor then finds
      // keyHook null.
      if (keyHook) ::UnhookWindowsHookEx(keyHook);
      keyHook = nullptr;
      if (hookOwner == this) hookOwner = nullptr;
      // The pages are released before the caption, status strip and overlay are destroyed; false
      // lets the default handling go on.
      for (auto& page : pages) page.reset();
      caption.Destroy();
      status.Destroy();
      overlay.Destroy();
      return false;
    default: return false;
  }
}

void CMainDlg::OnDestroyed() {}

std::unique_ptr<IMainWindow> CreateMainWindow() { return std::make_unique<CMainDlg>(); }

}  // namespace VuzErurid::App
