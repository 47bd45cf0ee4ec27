#pragma once
// CSettingWnd: the main window's second page. It shows and edits the user's options: start with Windows,
// how phones are authorised (only new phones, a fixed code), the folder each player opens first, the
// discovery port and the interface language. Most options take effect at once; leaving the page checks
// everything and keeps the page, telling the user why, while a value is invalid. User-interface thread
// only.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "windows/pages_win.h"
#include "windows/paired_phones_win.h"
#include "windows/settings_rules.h"
#include "controller/interfaces.h"
#include "ui/skin_controls_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::App {

class CSettingWnd final : public View::IVuzEruridWnd,
                          public View::IImageCheckBoxEventHandler,
                          public View::IImageRadioButtonEventHandler,
                          public View::IImageComboBox,
                          private Controller::INotifyWindow {
 public:
  // Control ids (the code edit and both folder edits share theirs).
  static constexpr int kTextEditId = 1297;
  static constexpr int kPortEditId = 1298;
  static constexpr int kVideoSelId = 1281;
  static constexpr int kAudioSelId = 1282;
  static constexpr int kLanguageId = 1313;
  // Opens the list of paired phones (its label counts them).
  static constexpr int kPairedPhonesId = 1320;

  explicit CSettingWnd(const PageContext& context) : context(context) {}
  ~CSettingWnd() override;

  void OnCreateContents() override;
  void OnDestroyContents() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  bool CanDeactivate() override;
  bool DrawWnd(HDC back, const RECT& client) override;
  void ReloadText() override;

  bool OnImageCheckBoxClick(View::CImageCheckBox* box) override;
  void OnImageRadioButtonChange(View::CImageRadioButton* group) override;
  bool DrawComboItem(HDC dc, int left, int top, int right, int bottom, const std::string& text,
                     ULONG_PTR data) override;

  // What the controls hold now.
  SettingsPageValues Values() const;
  // The list of paired phones over the page, or the page's own controls again.
  void ShowPairedPhones(bool show);
  bool PairedPhonesShown() const;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  void FillLanguageList();
  void OnCommand(int id, int code, HWND control);
  void ApplyFolderChoice(bool video);
  void BrowseFolder(bool video);
  void EnableFolderRow(bool video, bool enabled);
  void Refuse(int messageId, HWND focus);
  HWND MakeStatic(HWND existing, const std::string& text, int id);
  // INotifyWindow (any thread): the list changed; the page refreshes on its own thread.
  void Post(unsigned) override {}
  void OnPairedPhonesChanged() override;
  void Unregister();
  void UpdatePairedPhonesButton();

  PageContext context;
  View::CLayerWnd cover;
  int headingWidth = 0;

  // section headings 118, 119, 120, 121, 205 and the notes 125 and 130
  HWND headings[5] = {};
  HWND codeNote = nullptr;
  HWND portNote = nullptr;
  RECT codeNoteRect{};
  RECT portNoteRect{};

  View::CImageCheckBox autoRunBox;
  View::CImageCheckBox newPhonesBox;
  View::CImageCheckBox fixedCodeBox;
  View::CVCEdit codeEdit;
  View::CImageRadioButton videoGroup;
  View::CVCEdit videoEdit;
  View::CxSkinButton videoSel;
  View::CImageRadioButton audioGroup;
  View::CVCEdit audioEdit;
  View::CxSkinButton audioSel;
  View::CVCEdit portEdit;
  View::CImageComboBox languageBox;
  std::vector<std::string> languageCodes;
  View::CxSkinButton pairedPhonesButton;
  std::unique_ptr<CPairedPhonesWnd> pairedPhones;
  std::vector<HWND> coveredControls;  // the page's own controls, hidden while the list shows
  std::atomic<HWND> target{nullptr};  // where the controller's threads post; null once going away
  bool registered = false;
};

}  // namespace VuzErurid::App
