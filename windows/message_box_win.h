#pragma once
// The program's skinned message box: CMessageWnd draws a title, a message and one or two text buttons
// under a light caption strip with a close button; CVuzEruridMessageBox is the modal dialog (template
// IDD_MESSAGE_BOX of the current language library) that holds one and ends with the button's answer.
// ZunMessageBox (program_windows_win.h) runs one. The dialog's window text is kMessageBoxTitle, by which the
// exit finds every open box and posts it UM_CLOSE_MESSAGEBOX. The message window's own text is the
// message, its buttons' texts are their labels: what screen readers and tests read.
// User-interface thread only.
#include <windows.h>

#include <string>

#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

class CMessageWnd;

class IMessageWndHandler {
 public:
  virtual void OnMessageClose(CMessageWnd* window) = 0;
  virtual void OnMessageOk(CMessageWnd* window) = 0;
  virtual void OnMessageCancel(CMessageWnd* window) = 0;

 protected:
  ~IMessageWndHandler() = default;
};

class CMessageWnd final : public View::IVuzEruridWnd {
 public:
  static constexpr const char* kWindowName = "VuzErurid Message Wnd";
  static constexpr int kCloseId = 1047;
  static constexpr int kOkId = 1048;
  static constexpr int kCancelId = 1049;
  enum Mode { kModeOk = 1, kModeOkCancel = 2, kModeYesNo = 3 };

  explicit CMessageWnd(IMessageWndHandler* handler) : handler(handler) {}
  ~CMessageWnd() override;

  // A visible child over the parent's client area.
  bool CreateIn(HWND parent);
  // New content; the window takes the size the message needs (mode 0 is 1).
  void SetContent(const std::string& message, const std::string& title, int mode);

  const std::string& Message() const { return message; }
  const std::string& TitleText() const { return title; }
  int Mode() const { return mode; }
  const std::string& OkText() const { return okText; }
  const std::string& CancelText() const { return cancelText; }
  SIZE WindowSize() const { return size; }
  HWND FirstButton() const { return ok.Handle(); }

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override;
  void ReloadScale() override;
  bool DrawWnd(HDC back, const RECT& client) override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();

  IMessageWndHandler* handler;
  // The caption's title line: a child of its own, so that its window text is the title it shows.
  class CTitleLine final : public View::ICustomDrawWnd {
   public:
    ~CTitleLine() override { Destroy(); }
    bool Create(HWND parent);
    void SetTitle(const std::string& text);
    bool DrawWnd(HDC back, const RECT& client) override;

   private:
    std::string title;
  };

  CTitleLine titleLine;
  View::CxSkinButton close;
  View::CxSkinButton ok;
  View::CxSkinButton cancel;
  std::string message = "DuvOdedov2 \nMessage";
  std::string title = "DuvOdedov2";
  int mode = kModeOk;
  std::string okText;  // what the buttons show now: their pictures are made again only on a change
  std::string cancelText;
  SIZE size{};
  RECT captionRect{};
  RECT titleRect{};
  RECT messageRect{};
};

// The box's mode for a message-box type (MB_OKCANCEL 2, MB_YESNO 3, anything else 1).
int MessageModeOf(UINT type);

class CVuzEruridMessageBox final : public View::CDialog, private IMessageWndHandler {
 public:
  CVuzEruridMessageBox(std::string message, std::string title, UINT type);
  ~CVuzEruridMessageBox() override;
  // Runs the box modally over `owner`; the answer: IDOK / IDYES for the first button, IDCANCEL / IDNO for
  // the second, IDCLOSE for the close button and UM_CLOSE_MESSAGEBOX; -1 when the dialog could not be
  // made. Keys: Tab between the buttons, Space or Enter on the focused one, Enter elsewhere for the first
  // button (the default), Escape for the Cancel button of an OK/Cancel box and the close button of the
  // others.
  INT_PTR Run(HWND owner);

 protected:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void OnMessageClose(CMessageWnd* window) override;
  void OnMessageOk(CMessageWnd* window) override;
  void OnMessageCancel(CMessageWnd* window) override;
  void OnInit();
  void OnEscape();
  // The dialog takes the message window's size.
  void FitContent();
  void Answer(INT_PTR code);

  std::string message;
  std::string title;
  UINT type;
  INT_PTR answer = -1;
  CMessageWnd wnd{this};
};

}  // namespace VuzErurid::App
