/*
 * Windows-side plumbing for the skinned windows: painting through a back buffer, sending parent
 * notifications back to the child that raised them, keyboard handling from the message loop, and
 * window snapshots. The focus-mark flag lives as a property on each top window, so every control
 * of that window reads the same state, set by TranslateViewMessage and cleared by ForgetViewState.
 * IVuzEruridWnd::OnMessage turns creation, destruction, dpi changes and paints into its virtual
 * life-cycle calls; CDimmedWnd and CLayerWnd build on the same window class.
 */
#include "ui/view_wnd_win.h"

#include "base/text.h"
#include "ui/dpi_win.h"
#include "ui/gdi_scoped_win.h"
#include "ui/paint_win.h"

namespace VuzErurid::View {

const wchar_t* const kViewWindowClass = L"VuzEruridViewWnd";

// The scoped DC, bitmap and selection are destroyed in reverse order of declaration, so the
// selection ends before the bitmap and the memory DC are released.
void PaintDoubleBuffered(HWND window, const std::function<bool(HDC, const RECT&)>& draw) {
  const PaintDc screen(window);
  if (!screen) return;
  RECT client{};
  ::GetClientRect(window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // An empty client (for example a minimized window) returns before any buffer is made, and
  // nothing is copied.
  if (width <= 0 || height <= 0) return;
  const MemoryDc back(screen);
  if (!back) return;
  const ScopedBitmap buffer(::CreateCompatibleBitmap(screen, width, height));
  if (!buffer) return;
  const GdiSelection selected(back, buffer);
  // When draw returns false the screen keeps what it showed before.
  if (draw(back, client)) ::BitBlt(screen, 0, 0, width, height, back, 0, 0, SRCCOPY);
}

// WM_COMMAND and WM_CTLCOLOR* carry the child's handle in lParam; WM_DRAWITEM has it in its
// structure; WM_MEASUREITEM has only a control id, looked up with GetDlgItem. A menu or
// accelerator WM_COMMAND has no handle and is not reflected.
bool ReflectToChild(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND child = nullptr;
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: child = reinterpret_cast<HWND>(lParam); break;
    case WM_DRAWITEM: child = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem; break;
    case WM_MEASUREITEM:
      child = ::GetDlgItem(parent, static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID));
      break;
    default: return false;
  }
  // Only descendants of the parent get the reflected message; a handle from elsewhere is left
  // alone.
  if (!child || !::IsChild(parent, child)) return false;
  result = ::SendMessageW(child, kReflectBase + message, wParam, lParam);
  // An answer of 0 counts as unhandled, so the parent goes on with its own handling.
  return result != 0;
}

namespace {

// Marks the view windows whose class is not the views' own (popups named for tests and tools).
constexpr const wchar_t* kViewProperty = L"VuzEruridView";

// A class name longer than the buffer is cut short and cannot match, leaving only the property
// test.
bool IsViewWindow(HWND window) {
  wchar_t name[64] = {};
  if (::GetClassNameW(window, name, 64) > 0 && ::lstrcmpW(name, kViewWindowClass) == 0) return true;
  return ::GetPropW(window, kViewProperty) != nullptr;
}

constexpr const wchar_t* kFocusMarksProperty = L"VuzErurid.FocusMarks";

// Only key-down of Tab and the arrows counts; Space and Enter act on the focused control but do
// not turn the marks on.
bool MovesFocus(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  switch (message.wParam) {
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: return true;
    default: return false;
  }
}

}  // namespace

bool FocusMarksShown(HWND window) {
  HWND root = window ? ::GetAncestor(window, GA_ROOT) : nullptr;
  return root && ::GetPropW(root, kFocusMarksProperty) != nullptr;
}

// Set only once per top window; the redraw of all children makes controls already painted draw
// their marks now.
void ShowFocusMarks(HWND window) {
  HWND root = window ? ::GetAncestor(window, GA_ROOT) : nullptr;
  if (!root || ::GetPropW(root, kFocusMarksProperty)) return;
  ::SetPropW(root, kFocusMarksProperty, reinterpret_cast<HANDLE>(1));
  ::RedrawWindow(root, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void ForgetViewState(HWND top) {
  if (!top) return;
  ::RemovePropW(top, kFocusMarksProperty);
  ForgetWindowDpi(top);
}

// The marks are turned on for any top window the key went to, before the test whether it is a
// view, so dialogs of other classes get them too.
bool TranslateViewMessage(MSG& message) {
  if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST || !message.hwnd) return false;
  HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
  if (!root) return false;
  if (MovesFocus(message)) ShowFocusMarks(root);
  if (!IsViewWindow(root)) return false;
  return ::IsDialogMessageW(root, &message) != FALSE;
}

// The size is that of the screen rectangle; a bitmap already held is never overwritten, because
// the call refuses it.
bool CaptureWindowImage(HBITMAP& bitmap, HWND window) {
  if (bitmap || !window || !::IsWindow(window)) return false;
  RECT rect{};
  ::GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  const ClientDc source(window);
  if (!source) return false;
  const MemoryDc memory(source);
  if (!memory) return false;
  ScopedBitmap made(::CreateCompatibleBitmap(source, width, height));
  if (!made) return false;
  {
    const GdiSelection selected(memory, made);
    ::BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
  }
  bitmap = made.Release();  // out of the memory DC: the caller may select it elsewhere
  return true;
}

// ---- IVuzEruridWnd ----

bool IVuzEruridWnd::DrawWnd(HDC, const RECT&) { return false; }

// popup, popupSize and creationDpi are set before Create because WM_CREATE reads them. A 400 x 300
// popup on a 144 dpi primary monitor is made 600 x 450.
bool IVuzEruridWnd::CreatePopup(const std::string& name, int width, int height, DWORD exStyle,
                                const wchar_t* className) {
  if (!className) className = kViewWindowClass;
  if (!RegisterWindowClass(className)) return false;
  popup = true;
  popupSize = {width, height};
  creationDpi = PrimaryMonitorDpi();
  const PixelSize size = UiScale(creationDpi).Px(popupSize);
  if (!Create(className, ToWide(name), WS_POPUP, exStyle | WS_EX_CONTROLPARENT, 0, 0, size.width, size.height,
              nullptr)) {
    return false;
  }
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // A popup wider than the work area gets an x left of the work area's edge.
  const int x = work.left + ((work.right - work.left) - size.width) / 2;
  const int y = work.top + ((work.bottom - work.top) - size.height) / 2;
  ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

// popup is cleared before Create so WM_CREATE skips the popup branch; the control id goes in after
// creation.
bool IVuzEruridWnd::CreateChild(HWND parent, const std::string& name, bool visible, int id) {
  if (!parent || !RegisterWindowClass(kViewWindowClass)) return false;
  popup = false;
  RECT area{};
  ::GetClientRect(parent, &area);
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0);
  if (!Create(kViewWindowClass, ToWide(name), style, WS_EX_CONTROLPARENT, area.left, area.top, area.right - area.left,
              area.bottom - area.top, parent)) {
    return false;
  }
  ::SetWindowLongPtrW(hwnd, GWLP_ID, static_cast<LONG_PTR>(id));
  return true;
}

// OnActivate runs while the window is still hidden, so the first paint already sees the reset
// state.
void IVuzEruridWnd::Show() {
  if (!hwnd) return;
  OnActivate();
  ::ShowWindow(hwnd, SW_SHOW);
}

void IVuzEruridWnd::Hide() {
  if (!hwnd) return;
  OnDeactivate();
  ::ShowWindow(hwnd, SW_HIDE);
}

LRESULT IVuzEruridWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // When the base answers -1 creation is aborted and OnCreateContents is never called.
    case WM_CREATE: {
      const LRESULT result = CWindow::OnMessage(message, wParam, lParam);
      if (result == -1) return result;
      ::SetPropW(hwnd, kViewProperty, reinterpret_cast<HANDLE>(1));
      if (popup) {
        const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        // laid out at the scale it was made for; a monitor of another scale sends WM_DPICHANGED
        RememberWindowDpi(hwnd, creationDpi);
      }
      // Called last, after the property and the remembered dpi are in place.
      OnCreateContents();
      return result;
    }
    // Win32 sends WM_DESTROY to the parent before its children, so OnDestroyContents runs while
    // the child windows it made still exist.
    case WM_DESTROY: {
      const LRESULT result = CWindow::OnMessage(message, wParam, lParam);
      ::RemovePropW(hwnd, kViewProperty);
      if (popup) ForgetViewState(hwnd);
      OnDestroyContents();
      return result;
    }
    // The new size comes from the 100 % size at the new dpi, not from the rectangle the system
    // suggests; the position is kept. Child views fall through to the base.
    case WM_DPICHANGED:
      if (popup) {
        const UiScale scale(ApplyDpiChange(hwnd, wParam, lParam));
        const PixelSize size = scale.Px(popupSize);
        ::SetWindowPos(hwnd, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ReloadScale();
        ::InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      }
      break;
    // IsDialogMessage asks this for Enter; id 1 answers MAKELRESULT(1, DC_HASDEFID), 0 means no
    // default button.
    case DM_GETDEFID:
      if (popup) {
        const int id = DefaultButtonId();
        return id != 0 ? MAKELRESULT(id, DC_HASDEFID) : 0;
      }
      break;
    case WM_PAINT:
      PaintDoubleBuffered(hwnd, [this](HDC back, const RECT& client) { return DrawWnd(back, client); });
      return 0;
    // Drawn straight into the given DC without a back buffer; DrawWnd's answer is not used.
    case WM_PRINTCLIENT: {
      RECT client{};
      ::GetClientRect(hwnd, &client);
      DrawWnd(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    // No erase: the paint covers every pixel, and erasing first would show as a flash.
    case WM_ERASEBKGND: return TRUE;
    case WM_SIZE:
      // the whole client is painted from the back buffer: repaint all of it after a size change
      ::InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_COMMAND:
      // Escape, through the dialog keys of the message loop
      if (popup && wParam == IDCANCEL && OnEscape()) return 0;
      [[fallthrough]];
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      LRESULT result = 0;
      // A WM_COMMAND goes on to the base even when the child answered; the other messages end with
      // the child's non-zero answer.
      if (ReflectToChild(hwnd, message, wParam, lParam, result) && message != WM_COMMAND) return result;
      break;
    }
    default: break;
  }
  return CWindow::OnMessage(message, wParam, lParam);
}

// ---- ICustomDrawWnd ----

LRESULT ICustomDrawWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The same painting as IVuzEruridWnd, without its life-cycle calls or reflection.
  if (message == WM_PAINT) {
    PaintDoubleBuffered(hwnd, [this](HDC back, const RECT& client) { return DrawWnd(back, client); });
    return 0;
  }
  if (message == WM_PRINTCLIENT) {
    RECT client{};
    ::GetClientRect(hwnd, &client);
    DrawWnd(reinterpret_cast<HDC>(wParam), client);
    return 0;
  }
  if (message == WM_ERASEBKGND) return TRUE;
  return CWindow::OnMessage(message, wParam, lParam);
}

// ---- CDimmedWnd ----

bool CDimmedWnd::CreateOver(HWND owner) {
  if (!RegisterWindowClass(kViewWindowClass)) return false;
  // Made hidden and of zero size; the owner makes it an owned popup, and FitOwner gives it its
  // rectangle.
  if (!Create(kViewWindowClass, L"", WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, 0, 0, 0, 0, owner)) return false;
  FitOwner();
  return true;
}

// The owner is tried first, the parent second; its screen rectangle fits a popup's screen
// coordinates.
void CDimmedWnd::FitOwner() {
  if (!hwnd) return;
  HWND owner = ::GetWindow(hwnd, GW_OWNER);
  if (!owner) owner = ::GetParent(hwnd);
  if (!owner) return;
  RECT rect{};
  ::GetWindowRect(owner, &rect);
  ::SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CDimmedWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // The layered style is added after creation, then the whole window gets the alpha (127 is
      // about half opaque).
      const LRESULT result = CWindow::OnMessage(message, wParam, lParam);
      ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
      ::SetLayeredWindowAttributes(hwnd, 0, alpha, LWA_ALPHA);
      return result;
    }
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: {
      const PaintDc dc(hwnd);
      RECT client{};
      ::GetClientRect(hwnd, &client);
      // The translucency comes from the layered alpha; the paint only fills the plain colour.
      FillArea(dc, client, colour);
      return 0;
    }
    default: return CWindow::OnMessage(message, wParam, lParam);
  }
}

// ---- CLayerWnd ----

CLayerWnd::~CLayerWnd() { Destroy(); }

// Without a picture nothing is copied and the screen keeps what it had.
bool CLayerWnd::DrawWnd(HDC back, const RECT& client) {
  if (!picture) return false;
  const MemoryDc source(back);
  if (!source) return false;
  const GdiSelection selected(source, picture);
  ::BitBlt(back, 0, 0, client.right - client.left, client.bottom - client.top, source, 0, 0, SRCCOPY);
  return true;
}

bool CLayerWnd::CoverParent() {
  HWND parent = hwnd ? ::GetParent(hwnd) : nullptr;
  if (!parent) return false;
  // The old picture goes first, so after a failed capture HasPicture is false.
  picture.Reset();
  HBITMAP made = nullptr;
  if (!CaptureWindowImage(made, parent)) return false;
  picture.Reset(made);
  // The cover takes the picture's size, which is the parent's screen rectangle.
  BITMAP info{};
  ::GetObjectW(picture, sizeof(info), &info);
  ::SetWindowPos(hwnd, HWND_TOP, 0, 0, info.bmWidth, info.bmHeight, SWP_SHOWWINDOW);
  ::BringWindowToTop(hwnd);
  ::InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

void CLayerWnd::Uncover() {
  if (hwnd) ::ShowWindow(hwnd, SW_HIDE);
  picture.Reset();
}

}  // namespace VuzErurid::View
