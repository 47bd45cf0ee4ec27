#pragma once
// A system control (EDIT, COMBOBOX) whose messages pass through OnMessage first; the default hands
// them to the control's own procedure. User-interface thread only.
#include <windows.h>

#include <string>

#include "ui/window_win.h"

namespace VuzErurid::View {

class CSubclassedControl : public CWindow {
 public:
  ~CSubclassedControl() override;

 protected:
  bool CreateControl(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle, int x, int y,
                     int width, int height, HWND parent, int id);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  static LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  WNDPROC original = nullptr;
};

}  // namespace VuzErurid::View
