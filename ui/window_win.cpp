/*
 * Ties Win32 windows and dialogs to C++ objects: the object's pointer rides in with the creation
 * call, is stored in the window's user data on the first message that carries it, every later
 * message goes to the virtual OnMessage, and on WM_NCDESTROY the link is cut and OnDestroyed
 * called. CDialog does the same through the dialog procedure and adds its own modal loop, where
 * End sets a flag that RunModal's loop checks after each message. RegisterDialogClass copies the
 * system dialog class under a new name.
 */
#include "ui/window_win.h"

#include "ui/dpi_win.h"
#include "ui/view_wnd_win.h"

#include "base/text.h"

namespace VuzErurid::View {

// ---- CWindow ----

CWindow::~CWindow() { Destroy(); }

// With no window yet the scale is the 96 dpi default.
UiScale CWindow::Scale() const { return hwnd ? WindowScale(hwnd) : UiScale(); }

// A class already registered is taken as is; the icon and background given are then ignored.
// COLOR_BTNFACE + 1 is the Win32 way of naming a system colour as a brush.
bool CWindow::RegisterWindowClass(const wchar_t* className, HICON icon, HBRUSH background) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (::GetClassInfoExW(instance, className, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &CWindow::Procedure;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = background ? background : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = className;
  return ::RegisterClassExW(&wc) != 0;
}

bool CWindow::Create(const wchar_t* className, const std::wstring& title, DWORD style, DWORD exStyle, int x, int y,
                     int width, int height, HWND parent) {
  // An object holds one window; a second Create fails without touching the first.
  if (hwnd) return false;
  return ::CreateWindowExW(exStyle, className, title.c_str(), style, x, y, width, height, parent, nullptr,
                           ::GetModuleHandleW(nullptr), this) != nullptr;
}

// hwnd is cleared here too, although Procedure also clears it on WM_NCDESTROY.
void CWindow::Destroy() {
  if (hwnd) ::DestroyWindow(hwnd);
  hwnd = nullptr;
}

void CWindow::SetText(const std::string& utf8) {
  if (hwnd) ::SetWindowTextW(hwnd, ToWide(utf8).c_str());
}

std::string CWindow::Text() const {
  if (!hwnd) return {};
  const int length = ::GetWindowTextLengthW(hwnd);
  // One more for the terminator; the resize keeps only what GetWindowTextW copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return ToUtf8(text);
}

void CWindow::StartTimer(UINT_PTR id, UINT milliseconds) {
  if (hwnd) ::SetTimer(hwnd, id, milliseconds, nullptr);
}

void CWindow::StopTimer(UINT_PTR id) {
  if (hwnd) ::KillTimer(hwnd, id);
}

LRESULT CWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // Messages before WM_NCCREATE find no pointer and go to DefWindowProcW below.
    self = static_cast<CWindow*>(create->lpCreateParams);
    if (self) {
      self->hwnd = window;
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  }
  if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
  const LRESULT result = self->OnMessage(message, wParam, lParam);
  // Cleared only after OnMessage, so the object still sees its hwnd while handling WM_NCDESTROY;
  // OnDestroyed comes last.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->hwnd = nullptr;
    self->OnDestroyed();
  }
  return result;
}

// ---- CDialog ----

CDialog::~CDialog() { Destroy(); }

UiScale CDialog::Scale() const { return hwnd ? WindowScale(hwnd) : UiScale(); }

bool CDialog::Create(HINSTANCE module, int templateId, HWND parent) {
  if (hwnd) return false;
  // Reset so a dialog object can be made and run again after an earlier End.
  ending = false;
  endCode = -1;
  return ::CreateDialogParamW(module, MAKEINTRESOURCEW(templateId), parent, &CDialog::Procedure,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

INT_PTR CDialog::RunModal(HWND owner) {
  if (!hwnd) return -1;
  // The owner is re-enabled only when this call disabled it.
  const bool disabledOwner = owner && ::IsWindowEnabled(owner);
  if (disabledOwner) ::EnableWindow(owner, FALSE);
  MSG msg;
  // The loop ends on End, on the window's destruction (hwnd cleared), on WM_QUIT or on a
  // GetMessage error.
  while (!ending && hwnd) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // hand the quit on to the outer loop
      break;
    }
    if (got < 0) break;
    if (TranslateViewMessage(msg)) continue;  // Tab, Space and Enter between skinned controls
    if (hwnd && ::IsDialogMessageW(hwnd, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  if (disabledOwner) ::EnableWindow(owner, TRUE);
  // Only End gives a code; End(IDOK) returns 1, every other exit returns -1.
  const INT_PTR code = ending ? endCode : -1;
  Destroy();
  return code;
}

void CDialog::End(INT_PTR code) {
  // The first End wins; later calls keep its code.
  if (ending) return;
  ending = true;
  endCode = code;
  // GetMessageW blocks until a message arrives; this one makes the loop check ending.
  if (hwnd) ::PostMessageW(hwnd, WM_NULL, 0, 0);  // wakes the loop
}

void CDialog::Destroy() {
  if (hwnd) ::DestroyWindow(hwnd);
  hwnd = nullptr;
}

void CDialog::StartTimer(UINT_PTR id, UINT milliseconds) {
  if (hwnd) ::SetTimer(hwnd, id, milliseconds, nullptr);
}

void CDialog::StopTimer(UINT_PTR id) {
  if (hwnd) ::KillTimer(hwnd, id);
}

bool CDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

INT_PTR CALLBACK CDialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<CDialog*>(lParam);
    if (self) {
      self->hwnd = window;
      ::SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    }
  }
  // FALSE leaves the message to the default dialog handling.
  if (!self) return FALSE;
  LRESULT result = 0;
  const bool handled = self->OnMessage(message, wParam, lParam, result);
  if (message == WM_NCDESTROY) {
    // Every dialog drops its top-window view state here, as views' popups do on WM_DESTROY.
    ForgetViewState(window);
    ::SetWindowLongPtrW(window, DWLP_USER, 0);
    self->hwnd = nullptr;
    self->OnDestroyed();
    return FALSE;
  }
  if (!handled) return FALSE;
  // These answer through the procedure's own return value, not DWLP_MSGRESULT (a brush, a handle).
  if (message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
      message == WM_COMPAREITEM || message == WM_VKEYTOITEM || message == WM_CHARTOITEM ||
      message == WM_QUERYDRAGICON) {
    return static_cast<INT_PTR>(result);
  }
  ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

bool RegisterDialogClass(const wchar_t* className, HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (::GetClassInfoExW(instance, className, &wc)) return true;
  // The new class copies the system dialog class and only changes its module and name.
  if (!::GetClassInfoExW(instance, L"#32770", &wc)) return false;
  wc.cbSize = sizeof(wc);
  wc.hInstance = instance;
  wc.lpszClassName = className;
  // Global: the templates that name the class live in the language libraries, another module.
  wc.style |= CS_GLOBALCLASS;
  return ::RegisterClassExW(&wc) != 0;
}

}  // namespace VuzErurid::View
