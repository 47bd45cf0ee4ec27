#pragma once
// The small window layer of the program on plain Win32: a window or dialog object whose messages reach a
// virtual handler, dialogs made from templates (of the current language library or any module), a modal
// run with its own message loop, and timers. Every object belongs to the user-interface thread that
// created its window.
#include <windows.h>

#include <string>

#include "ui/ui_metrics.h"

namespace VuzErurid::View {

class CWindow {
 public:
  CWindow() = default;
  virtual ~CWindow();
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  HWND Handle() const { return hwnd; }
  bool Exists() const { return hwnd != nullptr && ::IsWindow(hwnd); }
  // The scale the window is drawn at (its top window's dpi, ui/dpi_win.h); 100 % without a window.
  UiScale Scale() const;

  // Registers a window class whose windows are served by CWindow objects (once per name).
  static bool RegisterWindowClass(const wchar_t* className, HICON icon = nullptr, HBRUSH background = nullptr);
  // Creates a window of a class registered above; this object receives its messages.
  bool Create(const wchar_t* className, const std::wstring& title, DWORD style, DWORD exStyle, int x, int y, int width,
              int height, HWND parent);
  void Destroy();

  void SetText(const std::string& utf8);
  std::string Text() const;
  void StartTimer(UINT_PTR id, UINT milliseconds);
  void StopTimer(UINT_PTR id);

 protected:
  // Every message of the window; the default passes it on to the system.
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The window is gone (WM_NCDESTROY); Handle() is null afterwards.
  virtual void OnDestroyed() {}

  HWND hwnd = nullptr;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

class CDialog {
 public:
  CDialog() = default;
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  HWND Handle() const { return hwnd; }
  bool Exists() const { return hwnd != nullptr && ::IsWindow(hwnd); }
  UiScale Scale() const;

  // Creates the dialog (hidden unless its template says visible) from template `templateId` of module.
  bool Create(HINSTANCE module, int templateId, HWND parent);
  // Runs a message loop until End is called or the window is destroyed; returns the end code (-1 when
  // the window went away without End). The owner is disabled meanwhile.
  INT_PTR RunModal(HWND owner = nullptr);
  void End(INT_PTR code);
  bool Ending() const { return ending; }
  void Destroy();

  void StartTimer(UINT_PTR id, UINT milliseconds);
  void StopTimer(UINT_PTR id);

 protected:
  // Every message of the dialog: return true when handled, with `result` the value the message answers.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  virtual void OnDestroyed() {}

  HWND hwnd = nullptr;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  bool ending = false;
  INT_PTR endCode = -1;
};

// Registers a dialog class under its own name from the system dialog class "#32770", usable by dialog
// templates of any module (the language libraries' templates name it).
bool RegisterDialogClass(const wchar_t* className, HINSTANCE instance);

}  // namespace VuzErurid::View
