/*
 * Finds the DPI that sizes each window and declares the process DPI-aware. Newer system functions
 * are looked up at run time, so older systems fall back to monitor or screen DPI. WindowDpi
 * prefers a value kept as a property on the root window, which RememberWindowDpi and
 * ApplyDpiChange set and ForgetWindowDpi removes; otherwise it asks the system. WindowScale wraps
 * that DPI for the drawing code.
 */
#include "ui/dpi_win.h"

#include "ui/gdi_scoped_win.h"

namespace VuzErurid::View {
namespace {

constexpr const wchar_t* kDpiProperty = L"VuzErurid.Dpi";

// The functions of newer systems, looked up once.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using SetDialogDpiChangeBehaviorFn = BOOL(WINAPI*)(HWND, int, int);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE, PROCESS_PER_MONITOR_DPI_AWARE,
// MDT_EFFECTIVE_DPI, DDC_DISABLE_ALL: the values of the system headers, which only newer targets declare.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kEffectiveDpi = 0;
constexpr int kDialogDisableAll = 0x0001;

// Returns nullptr when the module cannot be found or loaded, or when it lacks the export. Callers
// test the result before calling it.
template <class Fn>
Fn Lookup(const wchar_t* module, const char* name) {
  HMODULE loaded = ::GetModuleHandleW(module);
  if (!loaded) loaded = ::LoadLibraryW(module);
  return loaded ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(loaded, name))) : nullptr;
}

int SystemDpi() {
  const ClientDc screen(nullptr);
  // Without a screen DC, or on a non-positive answer, the base DPI is used, so callers never get
  // 0.
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : kBaseDpi;
  return dpi > 0 ? dpi : kBaseDpi;
}

}  // namespace

bool UsePerMonitorDpi() {
  if (auto set = Lookup<SetProcessDpiAwarenessContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    // The V2 context is tried first and the older per-monitor context second. Later steps run only
    // if both fail or the function is absent.
    if (set(kPerMonitorAwareV2) || set(kPerMonitorAware)) return true;
  }
  if (auto set = Lookup<SetProcessDpiAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(set(kProcessPerMonitorDpiAware))) return true;
  }
  // The last resort is the system-wide awareness call, which has no per-monitor support.
  return ::SetProcessDPIAware() != FALSE;
}

int MonitorDpi(HMONITOR monitor) {
  // The static local caches the lookup, so the module is searched only on the first call.
  static const auto get = Lookup<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  if (get && monitor && SUCCEEDED(get(monitor, kEffectiveDpi, &x, &y)) && x > 0) return static_cast<int>(x);
  return SystemDpi();
}

int PrimaryMonitorDpi() { return MonitorDpi(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)); }

int SystemWindowDpi(HWND window) {
  static const auto get = Lookup<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (get && window) {
    const UINT dpi = get(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  // Without a window there is no monitor to ask, so the screen DPI is used.
  return window ? MonitorDpi(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) : SystemDpi();
}

int WindowDpi(HWND window) {
  HWND top = window ? ::GetAncestor(window, GA_ROOT) : nullptr;
  if (top) {
    // The DPI is stored in the handle-sized property value itself. Zero, which is what a missing
    // property returns, falls through to the system query.
    const auto kept = reinterpret_cast<INT_PTR>(::GetPropW(top, kDpiProperty));
    if (kept > 0) return static_cast<int>(kept);
  }
  return SystemWindowDpi(window);
}

UiScale WindowScale(HWND window) { return UiScale(WindowDpi(window)); }

void RememberWindowDpi(HWND top, int dpi) {
  if (top && dpi > 0) ::SetPropW(top, kDpiProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(dpi)));
}

void ForgetWindowDpi(HWND top) {
  if (top) ::RemovePropW(top, kDpiProperty);
}

int ApplyDpiChange(HWND top, WPARAM wParam, LPARAM lParam) {
  // For WM_DPICHANGED the low word of wParam carries the new horizontal DPI, and lParam points to
  // the suggested window rectangle. The DPI is remembered before the resize, so layout run during
  // SetWindowPos already sees it.
  const int dpi = LOWORD(wParam);
  RememberWindowDpi(top, dpi);
  if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
    ::SetWindowPos(top, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return dpi;
}

void KeepDialogLayoutOnDpiChange(HWND dialog) {
  static const auto set = Lookup<SetDialogDpiChangeBehaviorFn>(L"user32.dll", "SetDialogDpiChangeBehavior");
  // The disable-all flag is passed as both mask and values, so the system neither rescales the
  // dialog's fonts nor repositions its controls, and the program's own layout handles DPI changes.
  if (set && dialog) set(dialog, kDialogDisableAll, kDialogDisableAll);
}

}  // namespace VuzErurid::View
