#pragma once
// The display scale of the windows. The program is per-monitor dpi aware (its manifest says so): every
// top window is laid out at the dpi of the monitor it is on, keeps that dpi as a window property, and
// lays itself out again when WM_DPICHANGED tells it of a new one; its child windows draw at the dpi
// their top window keeps. The system calls that only newer systems have are looked up at run time;
// without them the system's one dpi serves every window. User-interface thread only.
#include <windows.h>

#include "ui/ui_metrics.h"

namespace VuzErurid::View {

// Makes this process per-monitor dpi aware (v2 where the system has it, else per-monitor, else system
// aware). For programs without the manifest's declaration (tools, tests); false when nothing could be set.
bool UsePerMonitorDpi();

// The dpi of the monitor (its effective dpi); the system dpi when the system cannot tell per monitor.
int MonitorDpi(HMONITOR monitor);
// The dpi of the primary monitor, where the popups come up.
int PrimaryMonitorDpi();
// The dpi the system reports for the window itself (GetDpiForWindow), or the system dpi.
int SystemWindowDpi(HWND window);

// The dpi a window is drawn at: the dpi its top window keeps (RememberWindowDpi), or what the system
// reports for the window.
int WindowDpi(HWND window);
UiScale WindowScale(HWND window);
// The top window keeps that dpi (on creation and on WM_DPICHANGED); forgets it when it is destroyed.
void RememberWindowDpi(HWND top, int dpi);
void ForgetWindowDpi(HWND top);

// WM_DPICHANGED on a top window: keeps the new dpi (LOWORD(wParam)) and moves the window to the rectangle
// the system suggests (lParam). Returns the new dpi.
int ApplyDpiChange(HWND top, WPARAM wParam, LPARAM lParam);

// A dialog of the program lays out its controls itself: the system is told not to move, size or
// re-font them when the dialog's dpi changes (per-monitor v2; nothing on older systems).
void KeepDialogLayoutOnDpiChange(HWND dialog);

}  // namespace VuzErurid::View
