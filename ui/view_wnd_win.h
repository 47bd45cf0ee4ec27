#pragma once
// The base of every window the program draws itself: IVuzEruridWnd with its life-cycle (contents made
// on creation and destroyed with the window, activate before show, deactivate before hide, texts
// re-read on a language change) and double-buffered painting; ICustomDrawWnd for owner-painted
// controls; the translucent overlay CDimmedWnd and the snapshot cover CLayerWnd. User-interface
// thread only.
#include <windows.h>

#include <functional>
#include <string>

#include "ui/gdi_scoped_win.h"
#include "ui/palette.h"
#include "ui/window_win.h"

namespace VuzErurid::View {

// Notifications a skinned window sends its parent (WM_COMMAND, WM_DRAWITEM, WM_MEASUREITEM,
// WM_CTLCOLOR...) come back to the child that sent them as kReflectBase + message, so that a control
// can answer them itself. A child that does not know the reflected message answers 0.
inline constexpr UINT kReflectBase = WM_USER + 0x1C00;

// Paints the window's invalid area through a back buffer of the client size: draw paints the whole
// client into it; when draw returns true the buffer is copied to the screen. Call on WM_PAINT.
void PaintDoubleBuffered(HWND window, const std::function<bool(HDC back, const RECT& client)>& draw);

// Sends a parent's notification back to the child it concerns as kReflectBase + message; true (and
// the child's answer in result) when the child answered with something other than 0.
bool ReflectToChild(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The keyboard interface of the skinned windows: Tab and Shift+Tab between the controls with
// WS_TABSTOP, Space and Enter on the focused control, Enter elsewhere for the window's default button
// and Escape for its cancel (IVuzEruridWnd::DefaultButtonId, OnEscape). A key that moves the focus
// makes the focus marks show in that top window from then on (FocusMarksShown). Call from the message
// loop before translating a message; true when the message was used.
bool TranslateViewMessage(MSG& message);

// Whether the controls of the window's top window draw their focus mark: once the keyboard moved the
// focus there (Tab, the arrow keys). As in the system's own dialogs, a window used only with the mouse
// shows none.
bool FocusMarksShown(HWND window);
// The keyboard moved the focus in that top window: its controls show their focus marks from now on.
void ShowFocusMarks(HWND window);
// What a top window kept for its views (its dpi, its focus marks) goes with it: call while it is
// destroyed (the views' popups do it themselves).
void ForgetViewState(HWND top);

// A picture of the window as it is on the screen: a bitmap of its screen rectangle's size with the
// window's DC copied into it. False (nothing made) when `bitmap` already holds one or the window
// does not exist. The caller deletes the bitmap.
bool CaptureWindowImage(HBITMAP& bitmap, HWND window);

// The window class of the skinned windows (arrow cursor, no background brush: they paint every pixel).
extern const wchar_t* const kViewWindowClass;

// A concrete window calls Destroy() in its own destructor: once the base destructors run, the window's
// last messages no longer reach OnDestroyContents.
class IVuzEruridWnd : public CWindow {
 public:
  // Create child windows, fonts, text bitmaps; compute the layout. Called on creation.
  virtual void OnCreateContents() = 0;
  // Destroy what OnCreateContents made. Called while the window is destroyed.
  virtual void OnDestroyContents() = 0;
  // Called just before the window is shown: reset state, start timers.
  virtual void OnActivate() = 0;
  // Called just before the window is hidden: stop timers.
  virtual void OnDeactivate() = 0;
  // Asked before the window is hidden for another page or its top window closes; false keeps it.
  virtual bool CanDeactivate() { return true; }
  // Paints the whole client area into the back buffer; true copies the buffer to the screen.
  virtual bool DrawWnd(HDC back, const RECT& client);
  // The language changed: re-read every text, rebuild text pictures, re-layout, repaint.
  virtual void ReloadText() = 0;
  // The window's scale changed (its top window moved to a monitor of another dpi): rebuild pictures and
  // fonts at the new scale and lay out again. What a language change does serves by default.
  virtual void ReloadScale() { ReloadText(); }
  // A popup's button that Enter presses when the focus is on none of its buttons; 0 for none.
  virtual int DefaultButtonId() const { return 0; }
  // Escape in a popup (its cancel); false when the popup has none.
  virtual bool OnEscape() { return false; }

  // A hidden popup window of that name and size (in 100 % pixels, made pixels at the primary monitor's
  // scale), centred on the primary work area; of the views' class unless a class name is given (it is
  // registered here like the views' class). On WM_DPICHANGED it takes the size at the new scale and
  // calls ReloadScale.
  bool CreatePopup(const std::string& name, int width, int height, DWORD exStyle, const wchar_t* className = nullptr);
  // A child window over the parent's whole client area; hidden unless visible, with that control id.
  bool CreateChild(HWND parent, const std::string& name, bool visible, int id = -1);
  // OnActivate, then show; OnDeactivate, then hide.
  void Show();
  void Hide();

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool popup = false;
  PixelSize popupSize{};  // at 100 %
  int creationDpi = kBaseDpi;
};

// An owner-painted control: double-buffered painting through DrawWnd, nothing more.
class ICustomDrawWnd : public CWindow {
 public:
  virtual bool DrawWnd(HDC back, const RECT& client) = 0;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A translucent plain colour laid over a window (black at alpha 127 over the main window while a
// popup is up).
class CDimmedWnd : public CWindow {
 public:
  CDimmedWnd(ColorRef colour = MakeRgb(0, 0, 0), BYTE alpha = 127) : colour(colour), alpha(alpha) {}
  // A hidden owned popup over the owner.
  bool CreateOver(HWND owner);
  // Moves and sizes it to the owner's screen rectangle.
  void FitOwner();
  ColorRef Colour() const { return colour; }
  BYTE Alpha() const { return alpha; }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  ColorRef colour;
  BYTE alpha;
};

// A child window showing a still picture of its parent, laid over it while the parent re-lays itself
// out, so the user sees no flicker.
class CLayerWnd : public IVuzEruridWnd {
 public:
  ~CLayerWnd() override;
  void OnCreateContents() override {}
  void OnDestroyContents() override {}
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override {}
  bool DrawWnd(HDC back, const RECT& client) override;

  // Takes a picture of the parent, moves to (0, 0), takes the picture's size, shows itself on top.
  bool CoverParent();
  // Hides itself and drops the picture.
  void Uncover();
  bool HasPicture() const { return picture != nullptr; }

 private:
  ScopedBitmap picture;
};

}  // namespace VuzErurid::View
