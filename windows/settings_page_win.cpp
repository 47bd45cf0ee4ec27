/*
 * Builds and runs the settings page, a child window of labelled controls in one column to the
 * right of its widest heading. OnCreateContents creates or re-labels the controls and calls
 * Layout, which places them top to bottom with a running y. OnActivate loads the controller's
 * stored settings into them. Check boxes, the folder radio groups, the code and port edits (on
 * losing focus) and the language list write their changes at once. CanDeactivate checks the whole
 * page and writes what is left. A controller thread reports paired-phone changes only by posting
 * UM_SETTINGS_PHONES to the stored window handle, so that work runs on the user-interface thread.
 */
#include "windows/settings_page_win.h"

#include <objidl.h>
#include <gdiplus.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "windows/program_windows_win.h"
#include "base/file_io.h"
#include "base/text.h"
#include "controller/controller.h"
#include "net/port_probe.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/paint_win.h"
#include "ui/skin_image.h"
#include "ui/skin_pictures.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;

constexpr int kMargin = 20;     // headings from the left edge, the first row from the top
constexpr int kColumnGap = 30;  // content column = widest heading + this
constexpr int kRowStep = 25;    // consecutive rows
constexpr int kCheckGap = 10;   // image to label
// Unscaled sizes: every use passes them through scale.Px first.
constexpr int kSmallEditWidth = 80;
constexpr int kSmallEditHeight = 24;
constexpr int kNoteGap = 3;        // edit to note, bullet to note
constexpr int kGroupHeight = 44;   // each radio group's band
constexpr int kRadioSpacing = 20;  // caption to item, item to item
constexpr int kFolderEditHeight = 28;
constexpr int kSectionGap = 8;         // between a note or folder row and what follows
constexpr int kFirstHeadingId = 1400;  // the static texts' own ids (they answer no command)
constexpr ColorRef kTextColour = MakeRgb(102, 102, 102);
constexpr ColorRef kCurrentLanguageColour = MakeRgb(52, 114, 172);
constexpr ColorRef kEditFrameColour = MakeRgb(204, 204, 204);
constexpr int kSmallButtonHeight = 24;  // the button that opens the list of paired phones
constexpr int kSmallButtonMargin = 8;
// The list of paired phones changed: what a controller thread posts the page.
constexpr UINT UM_SETTINGS_PHONES = WM_APP + 0x32;

// Returns the control's text as UTF-8, or an empty string for a null handle. The buffer has one
// extra slot for the terminator, and it is cut back to the count actually copied (never below 0),
// so no trailing nulls reach the result.
std::string EditText(HWND edit) {
  if (!edit) return {};
  const int length = ::GetWindowTextLengthW(edit);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, copied)));
  return ToUtf8(text);
}

// A null handle is ignored, so callers need not check whether creation succeeded.
void SetEditText(HWND edit, const std::string& text) {
  if (edit) ::SetWindowTextW(edit, ToWide(text).c_str());
}

// Moves and sizes without touching z-order or activation, which keeps the tab order set in
// OnCreateContents. A null handle is ignored.
void Place(HWND window, int x, int y, int width, int height) {
  if (window) ::SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Folder dialog hook. Once the dialog is initialised, data is the lParam from BrowseFolder, a wide
// path, and TRUE tells the dialog to read it as a path. Zero means no starting folder.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) {
    ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

// The code and port edits: a client edge and room for their few characters.
void FrameSmallEdit(HWND edit, int limit) {
  // Adding WS_EX_CLIENTEDGE to an existing window only shows after SWP_FRAMECHANGED, which the
  // last call sends. The limit caps how many characters can be typed.
  if (!edit) return;
  const LONG_PTR exStyle = ::GetWindowLongPtrW(edit, GWL_EXSTYLE);
  ::SetWindowLongPtrW(edit, GWL_EXSTYLE, exStyle | WS_EX_CLIENTEDGE);
  ::SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
  ::SetWindowPos(edit, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

// Unregisters before destroying, so the controller stops notifying before the window handle goes
// away.
CSettingWnd::~CSettingWnd() {
  Unregister();
  Destroy();
}

// Can be called more than once: the registered flag keeps the controller call to a single one.
// target is cleared first, so a notification that arrives during or after unregistering finds no
// window to post to.
void CSettingWnd::Unregister() {
  target = nullptr;
  if (registered && context.controller) context.controller->UnregisterNotifyWindow(this);
  registered = false;
}

// Runs on a controller thread. It only posts, and only while target holds a window, so the button
// and list are touched on the user-interface thread in OnMessage.
void CSettingWnd::OnPairedPhonesChanged() {
  if (HWND window = target.load()) ::PostMessageW(window, UM_SETTINGS_PHONES, 0, 0);
}

// Re-labels the button with the paired-phone count (0 without a controller), rebuilds its three
// state bitmaps at the current scale and places it.
void CSettingWnd::UpdatePairedPhonesButton() {
  if (!pairedPhonesButton.Handle()) return;
  const std::size_t count = context.controller ? context.controller->GetPairedPhones().size() : 0;
  const std::string label = PairedPhonesLabel(count, [](int id) { return LoadLangString(id); });
  ::SetWindowTextW(pairedPhonesButton.Handle(), ToWide(label).c_str());
  const UiScale scale = Scale();
  const UiFont font = PointFont(11, true, scale);
  PixelSize size = scale.Px(PixelSize{60, kSmallButtonHeight});
  const int margin = scale.Px(kSmallButtonMargin);
  // The pressed and hover bitmaps are made with same, a copy of size taken after the normal bitmap
  // is made. All three therefore share one size, and size also places the button.
  HBITMAP normal = MakeButtonBitmap(kSecondaryButton.normal, kSecondaryButton.text, font, label, size, true, margin);
  PixelSize same = size;
  HBITMAP pressed = MakeButtonBitmap(kSecondaryButton.pressed, kSecondaryButton.text, font, label, same, false, margin);
  HBITMAP hover = MakeButtonBitmap(kSecondaryButton.hover, kSecondaryButton.text, font, label, same, false, margin);
  pairedPhonesButton.SetSkin(normal, pressed, hover, nullptr);
  // At the right end of the row of the first "Phones" check box.
  RECT client{};
  ::GetClientRect(hwnd, &client);
  // The check box's screen rectangle is mapped into page coordinates. The button is then centred
  // on it vertically: a row at 45 that is 20 tall and a 24-tall button give 45 + (20 - 24) / 2 =
  // 43.
  RECT row{};
  ::GetWindowRect(newPhonesBox.Handle(), &row);
  ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&row), 2);
  const int top = row.top + (row.bottom - row.top - size.height) / 2;
  Place(pairedPhonesButton.Handle(), client.right - scale.Px(kMargin) - size.width, top, size.width, size.height);
}

// False as well when the list window was never created.
bool CSettingWnd::PairedPhonesShown() const {
  return pairedPhones && pairedPhones->Handle() && ::IsWindowVisible(pairedPhones->Handle());
}

// Asking for the state the list is already in does nothing. Nothing happens either when the list
// does not exist.
void CSettingWnd::ShowPairedPhones(bool show) {
  if (!pairedPhones || !pairedPhones->Handle() || show == PairedPhonesShown()) return;
  if (show) {
    // The list covers the page: the page's own controls step aside until it is closed.
    coveredControls.clear();
    // Records only visible children other than the list and the cover. Controls hidden for another
    // reason are therefore not shown again when the list closes.
    for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (child == pairedPhones->Handle() || child == cover.Handle() || !::IsWindowVisible(child)) continue;
      coveredControls.push_back(child);
    }
    // Hidden only after the walk over the children has finished.
    for (HWND child : coveredControls) ::ShowWindow(child, SW_HIDE);
    ::SetWindowPos(pairedPhones->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    pairedPhones->Show();
    return;
  }
  // SW_SHOWNA restores the controls without activating them. IsWindow skips any that were
  // destroyed in the meantime.
  pairedPhones->Hide();
  for (HWND child : coveredControls) {
    if (::IsWindow(child)) ::ShowWindow(child, SW_SHOWNA);
  }
  coveredControls.clear();
  // Pairings may have changed while the list was open, so the count is relabelled.
  UpdatePairedPhonesButton();
  ::InvalidateRect(hwnd, nullptr, TRUE);
}

// Reuses an existing static by only changing its text, which is how a change of language relabels.
// A new one starts at 1 x 1 at the origin until Layout sizes it. SS_NOPREFIX shows an ampersand
// literally.
HWND CSettingWnd::MakeStatic(HWND existing, const std::string& text, int id) {
  if (existing) {
    ::SetWindowTextW(existing, ToWide(text).c_str());
    return existing;
  }
  return ::CreateWindowExW(0, L"STATIC", ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 1,
                           1, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                           nullptr);
}

void CSettingWnd::OnCreateContents() {
  // Texts first: the layout measures them. Controls that exist already are only re-labelled and moved
  // (and, after a change of scale, given their pictures and fonts at the new one).
  const UiScale scale = Scale();
  // Heading order is fixed: start, pairing, folders, network, language. Layout's placeHeading
  // relies on these indices. Their ids are kFirstHeadingId + 0 to 4; the notes take + 5 and + 6.
  static const int kHeadingIds[5] = {IDS_SETTING_START, IDS_SETTING_PAIRING, IDS_SETTING_FOLDERS, IDS_SETTING_NETWORK,
                                     IDS_SETTING_LANGUAGE};
  for (int i = 0; i < 5; ++i) {
    headings[i] = MakeStatic(headings[i], LoadLangString(kHeadingIds[i]), kFirstHeadingId + i);
    ::SendMessageW(headings[i], WM_SETFONT, reinterpret_cast<WPARAM>(PointFont(13, true, scale)), FALSE);
  }
  codeNote = MakeStatic(codeNote, LoadLangString(IDS_SETTING_FIXED_CODE_NOTE), kFirstHeadingId + 5);
  portNote = MakeStatic(portNote, LoadLangString(IDS_SETTING_PORT_NOTE), kFirstHeadingId + 6);
  for (HWND note : {codeNote, portNote}) {
    ::SendMessageW(note, WM_SETFONT, reinterpret_cast<WPARAM>(PointFont(10, false, scale)), FALSE);
  }

  // Holds a reference, so the loop acts on the member boxes themselves.
  struct LabelledBox {
    CImageCheckBox& box;
    int label;
  };
  for (const LabelledBox& entry :
       {LabelledBox{autoRunBox, IDS_SETTING_AUTORUN}, LabelledBox{newPhonesBox, IDS_SETTING_REMEMBER_PHONES},
        LabelledBox{fixedCodeBox, IDS_SETTING_FIXED_CODE}}) {
    const std::string label = LoadLangString(entry.label);
    if (!entry.box.Handle()) {
      // A box that fails to be created is skipped. Colours and handler are set once at creation.
      // Images, gap, label and font are set on every call, because the scale or language may have
      // changed.
      if (!entry.box.Create(hwnd, -1, label, 0, 0)) continue;
      entry.box.SetColours(UiPalette::background, kTextColour);
      entry.box.SetHandler(this);
    }
    entry.box.SetImages(SkinImageBitmap(IDP_SKIN_CHECK_ON, scale), SkinImageBitmap(IDP_SKIN_CHECK_OFF, scale), false);
    entry.box.SetGap(scale.Px(kCheckGap));
    entry.box.SetLabel(label);
    entry.box.SetFont("", 12);  // the face of the language now in effect
    entry.box.ResizeToContent();
  }

  // The code edit shows round dots for its characters and accepts at most kFixedCodeLength of
  // them. The cue banner is set on every call so that it follows the language.
  if (!codeEdit.Handle() &&
      codeEdit.Create(hwnd, kTextEditId, "", 0, 0, scale.Px(kSmallEditWidth), scale.Px(kSmallEditHeight))) {
    ::SendMessageW(codeEdit.Handle(), EM_SETPASSWORDCHAR, static_cast<WPARAM>(L'\x25CF'), 0);
    FrameSmallEdit(codeEdit.Handle(), kFixedCodeLength);
  }
  ::SendMessageW(codeEdit.Handle(), EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(ToWide(LoadLangString(IDS_SETTING_CODE_CUE)).c_str()));

  // The two radio groups keep their selection over a change of texts.
  const std::string captions[2] = {LoadLangString(IDS_SETTING_VIDEO), LoadLangString(IDS_SETTING_AUDIO)};
  // Both groups share these two items: index 0 means the last folder used, index 1 means this
  // folder. Values and ApplyFolderChoice read any index other than 1 as the last folder.
  const std::vector<std::string> items = {LoadLangString(IDS_SETTING_LAST_FOLDER),
                                          LoadLangString(IDS_SETTING_THIS_FOLDER)};
  const UiFont captionFont = PointFont(12, false, scale);
  // Both groups get the wider caption's width, so their items line up with each other.
  const int captionWidth = static_cast<int>(std::max(MeasureText(captionFont, captions[0], DT_SINGLELINE).cx,
                                                     MeasureText(captionFont, captions[1], DT_SINGLELINE).cx));
  struct FolderRow {
    CImageRadioButton& group;
    CVCEdit& edit;
    CxSkinButton& sel;
    int selId;
    const std::string& caption;
  };
  for (const FolderRow& row : {FolderRow{videoGroup, videoEdit, videoSel, kVideoSelId, captions[0]},
                               FolderRow{audioGroup, audioEdit, audioSel, kAudioSelId, captions[1]}}) {
    // -1 for a group not yet created, so a fresh group gets no selection here; OnActivate selects
    // one.
    const int selected = row.group.Handle() ? row.group.SelectedIndex() : -1;
    if (!row.group.Handle()) {
      if (row.group.Create(hwnd, -1, 0, 0)) {
        row.group.SetColours(UiPalette::background, kTextColour);
        row.group.SetHandler(this);
      }
    }
    row.group.SetImages(SkinImageBitmap(IDP_SKIN_RADIO_ON, scale), SkinImageBitmap(IDP_SKIN_RADIO_OFF, scale));
    row.group.SetCaptionFont("");
    row.group.SetSpacing(scale.Px(kCheckGap), scale.Px(kRadioSpacing), captionWidth);
    row.group.SetItems(row.caption, items);
    if (selected >= 0) row.group.SelectItem(selected);
    // Width 100 and the folder button's 29 x 28 are starting sizes only. Layout stretches the edit
    // to reach the folder button.
    if (!row.edit.Handle()) row.edit.Create(hwnd, kTextEditId, "", 0, 0, 100, scale.Px(kFolderEditHeight));
    if (!row.sel.Handle()) row.sel.Create(hwnd, row.selId, "Sel", 0, 0, 29, 28);
    row.sel.SetSkin(SkinImageBitmap(IDP_SKIN_FOLDER_NORMAL, scale), SkinImageBitmap(IDP_SKIN_FOLDER_DOWN, scale),
                    SkinImageBitmap(IDP_SKIN_FOLDER_OVER, scale), SkinImageBitmap(IDP_SKIN_FOLDER_DOWN, scale));
  }

  if (!portEdit.Handle() &&
      portEdit.Create(hwnd, kPortEditId, "", 0, 0, scale.Px(kSmallEditWidth), scale.Px(kSmallEditHeight))) {
    // Five characters cover the largest 16-bit port, 65535.
    FrameSmallEdit(portEdit.Handle(), 5);
  }

  // For a combo box the height given at creation includes its drop-down list, here 200 scaled
  // pixels.
  if (!languageBox.Handle() && languageBox.Create(hwnd, kLanguageId, 0, 0, 163, scale.Px(200))) {
    languageBox.SetHandler(this);
  }

  for (HWND edit :
       {codeEdit.Handle(), videoEdit.Handle(), audioEdit.Handle(), portEdit.Handle(), languageBox.Handle()}) {
    // Fonts are re-sent on every call so they match the current scale.
    if (edit) ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(PointFont(12, false, scale)), FALSE);
  }
  // the combo box measures its items again after a font change
  if (languageBox.Handle()) {
    languageBox.SetSkin(SkinImageBitmap(IDP_SKIN_COMBO_NORMAL, scale), SkinImageBitmap(IDP_SKIN_COMBO_OVER, scale),
                        SkinImageBitmap(IDP_SKIN_COMBO_DOWN, scale));
  }

  if (!pairedPhonesButton.Handle() &&
      pairedPhonesButton.Create(hwnd, kPairedPhonesId, "", 0, 0, 60, kSmallButtonHeight)) {
    // Tab reaches it where it stands: at the end of the new-phones row.
    ::SetWindowPos(pairedPhonesButton.Handle(), newPhonesBox.Handle(), 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // The list is created once and hides itself through the callback. If creation fails the pointer
  // is reset, so PairedPhonesShown stays false and ShowPairedPhones does nothing.
  if (!pairedPhones) {
    pairedPhones = std::make_unique<CPairedPhonesWnd>(context.controller, [this] { ShowPairedPhones(false); });
    if (!pairedPhones->Create(hwnd)) pairedPhones.reset();
  }
  // target is set before registering, so a notification that comes straight after registration
  // already has a window to post to.
  if (context.controller && !registered) {
    target = hwnd;
    context.controller->RegisterNotifyWindow(this);
    registered = true;
  }

  if (!cover.Handle()) cover.CreateChild(hwnd, "", false);
  // Layout must run first: the button's placement reads newPhonesBox's position, which Layout
  // sets.
  Layout();
  UpdatePairedPhonesButton();
}

// Places everything top to bottom with a running y. It reads heading texts back from their
// windows, so OnCreateContents must have run.
void CSettingWnd::Layout() {
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  const int margin = scale.Px(kMargin);
  const int rowStep = scale.Px(kRowStep);
  const int noteGap = scale.Px(kNoteGap);
  const int sectionGap = scale.Px(kSectionGap);
  const PixelSize smallEdit = scale.Px(PixelSize{kSmallEditWidth, kSmallEditHeight});
  const int folderEditHeight = scale.Px(kFolderEditHeight);

  // The widest heading fixes the content column.
  const UiFont headingFont = PointFont(13, true, scale);
  SIZE headingSizes[5] = {};
  headingWidth = 0;
  for (int i = 0; i < 5; ++i) {
    headingSizes[i] = MeasureText(headingFont, EditText(headings[i]), DT_SINGLELINE);
    headingWidth = std::max(headingWidth, static_cast<int>(headingSizes[i].cx));
  }
  // At scale 1 with a widest heading of 90: 90 + 30 + 20 = 140.
  const int column = headingWidth + scale.Px(kColumnGap) + margin;
  // Centres a heading on a control's vertical middle: a 24-tall control at 100 and an 18-tall
  // heading give y = 100 + (24 - 18) / 2 = 103. The heading gets two scaled pixels more than its
  // measured width.
  const auto placeHeading = [&](int index, HWND control) {
    const SIZE size = WindowSize(control);
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    const int y = r.top + (size.cy - headingSizes[index].cy) / 2;
    Place(headings[index], margin, y, headingSizes[index].cx + scale.Px(2), headingSizes[index].cy);
  };

  // Each box is centred in the top rowStep - 5 pixels of its row. At scale 1: rows at 20, 45 and
  // 70, and y is 95 after the loop.
  int y = margin;
  for (CImageCheckBox* box : {&autoRunBox, &newPhonesBox, &fixedCodeBox}) {
    const SIZE size = WindowSize(box->Handle());
    Place(box->Handle(), column, y + (rowStep - scale.Px(5) - size.cy) / 2, size.cx, size.cy);
    y += rowStep;
  }
  // Only the first two boxes carry headings. The fixed-code box sits under the pairing heading.
  placeHeading(0, autoRunBox.Handle());
  placeHeading(1, newPhonesBox.Handle());

  // the code edit under check box 3, its note three pixels under it after the bullet
  Place(codeEdit.Handle(), column, y, smallEdit.width, smallEdit.height);
  // Code edit under the third box, then its note.
  y += smallEdit.height + noteGap;
  const UiFont noteFont = PointFont(10, false, scale);
  const SkinPicture* bullet = FindSkinPicture(IDP_SKIN_NOTE_BULLET);
  // With no bullet picture, 11 stands in for its width: at scale 1, 140 + 11 + 3 = 154.
  const int noteLeft = column + scale.Px(bullet ? bullet->width : 11) + noteGap;
  // At least 1, so MeasureText always gets a positive wrap width on a narrow page.
  const int noteWidth = std::max(1, width - margin - noteLeft);
  SIZE noteSize = MeasureText(noteFont, EditText(codeNote), DT_WORDBREAK, noteWidth);
  // Kept for DrawWnd, which draws the bullet beside it.
  codeNoteRect = {noteLeft, y, noteLeft + noteWidth, y + noteSize.cy};
  Place(codeNote, noteLeft, y, noteWidth, noteSize.cy);
  y = codeNoteRect.bottom + sectionGap;

  // the radio groups, each in a band of its own and followed by its folder row
  const int selRight = width - margin;
  const int groupHeight = scale.Px(kGroupHeight);
  bool first = true;
  // Only the first (video) group is aligned with the folders heading.
  for (auto [group, edit, sel] :
       {std::tuple{&videoGroup, &videoEdit, &videoSel}, std::tuple{&audioGroup, &audioEdit, &audioSel}}) {
    const SIZE groupSize = WindowSize(group->Handle());
    Place(group->Handle(), column, y + (groupHeight - groupSize.cy) / 2, groupSize.cx, groupSize.cy);
    if (first) placeHeading(2, group->Handle());
    first = false;
    y += groupHeight;
    const SIZE selSize = WindowSize(sel->Handle());
    // The folder button is right-aligned at width - margin, and the edit fills from the column to
    // one pixel short of it. With width 600, a 29-wide button and column 140: button at 551, edit
    // width 551 - 1 - 140 = 410.
    const int selLeft = selRight - selSize.cx;
    Place(sel->Handle(), selLeft, y, selSize.cx, selSize.cy);
    Place(edit->Handle(), column, y + (selSize.cy - folderEditHeight) / 2, std::max(1, selLeft - scale.Px(1) - column),
          folderEditHeight);
    // Advances by the taller of button and edit plus two pixels.
    y += std::max<int>(selSize.cy, folderEditHeight) + scale.Px(2);
  }

  // the port with its note, then the language list
  y += sectionGap;
  Place(portEdit.Handle(), column, y, smallEdit.width, smallEdit.height);
  placeHeading(3, portEdit.Handle());
  y += smallEdit.height + noteGap;
  noteSize = MeasureText(noteFont, EditText(portNote), DT_WORDBREAK, noteWidth);
  portNoteRect = {noteLeft, y, noteLeft + noteWidth, y + noteSize.cy};
  Place(portNote, noteLeft, y, noteWidth, noteSize.cy);
  // The language list goes below the port note plus a section gap, but never less than two row
  // steps below the port edit's top. With the edit at 300, note bottom 330 and scale 1: max(338,
  // 350) = 350.
  y = std::max<int>(portNoteRect.bottom + sectionGap, y - noteGap - smallEdit.height + rowStep * 2);
  ::SetWindowPos(languageBox.Handle(), nullptr, column, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The combo box keeps its created size; only its position changes.
  placeHeading(4, languageBox.Handle());
  // The list of paired phones covers the whole page.
  if (pairedPhones && pairedPhones->Handle()) Place(pairedPhones->Handle(), 0, 0, width, client.bottom - client.top);
}

// Unregistering comes first so no post arrives during teardown. The static handles are only
// cleared, as they die with the page, so a later OnCreateContents creates new ones.
// coveredControls is cleared because its handles go with the children.
void CSettingWnd::OnDestroyContents() {
  Unregister();
  pairedPhones.reset();
  pairedPhonesButton.Destroy();
  coveredControls.clear();
  cover.Destroy();
  autoRunBox.Destroy();
  newPhonesBox.Destroy();
  fixedCodeBox.Destroy();
  codeEdit.Destroy();
  videoGroup.Destroy();
  videoEdit.Destroy();
  videoSel.Destroy();
  audioGroup.Destroy();
  audioEdit.Destroy();
  audioSel.Destroy();
  portEdit.Destroy();
  languageBox.Destroy();
  for (HWND& heading : headings) heading = nullptr;  // children: gone with the page
  codeNote = portNote = nullptr;
  languageCodes.clear();
}

// Overwrites anything typed but not yet applied with the stored settings, and opens on the page's
// own controls.
void CSettingWnd::OnActivate() {
  if (!context.controller) return;
  ShowPairedPhones(false);  // the page opens on its own controls
  UpdatePairedPhonesButton();
  const Controller::SettingsRecord settings = context.controller->GetSettings();
  autoRunBox.SetChecked(settings.startWithWindows);
  newPhonesBox.SetChecked(settings.authOnlyNewDevice);
  fixedCodeBox.SetChecked(settings.useFixedAuthCode);
  ::EnableWindow(codeEdit.Handle(), settings.useFixedAuthCode ? TRUE : FALSE);
  SetEditText(codeEdit.Handle(), settings.fixedAuthCode);

  // The folder row is enabled only when this folder (index 1) is chosen.
  videoGroup.SelectItem(settings.videoUseLastFolder ? 0 : 1);
  SetEditText(videoEdit.Handle(), settings.videoReservedFolderPath);
  EnableFolderRow(true, !settings.videoUseLastFolder);
  audioGroup.SelectItem(settings.audioUseLastFolder ? 0 : 1);
  SetEditText(audioEdit.Handle(), settings.audioReservedFolderPath);
  EnableFolderRow(false, !settings.audioUseLastFolder);

  // 16 bytes hold any int in decimal.
  char port[16];
  std::snprintf(port, sizeof(port), "%d", static_cast<int>(settings.udpPort));
  SetEditText(portEdit.Handle(), port);
  FillLanguageList();
}

void CSettingWnd::EnableFolderRow(bool video, bool enabled) {
  ::EnableWindow((video ? videoEdit : audioEdit).Handle(), enabled ? TRUE : FALSE);
  ::EnableWindow((video ? videoSel : audioSel).Handle(), enabled ? TRUE : FALSE);
}

// Each item's data is a pointer to its language record, which DrawComboItem reads back, so the
// records must outlive the items. languageCodes gets one code per item added, in order, and is
// looked up by list index. When no record matches the current code, select stays -1 and the
// selection is cleared.
void CSettingWnd::FillLanguageList() {
  HWND box = languageBox.Handle();
  if (!box) return;
  ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
  languageCodes.clear();
  if (!context.languages) return;
  int select = -1;
  for (const _LanguageResInfo& language : context.languages->Records()) {
    const int index = languageBox.AddItem(language.displayName, reinterpret_cast<ULONG_PTR>(&language));
    if (index < 0) continue;
    languageCodes.push_back(language.code);
    if (language.code == context.languages->CurrentCode()) select = index;
  }
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

// Raw page state, not yet checked. A group with no selection counts as last folder.
SettingsPageValues CSettingWnd::Values() const {
  SettingsPageValues values;
  values.autoRun = autoRunBox.Checked();
  values.authOnlyNewDevice = newPhonesBox.Checked();
  values.useFixedAuthCode = fixedCodeBox.Checked();
  values.fixedAuthCode = EditText(codeEdit.Handle());
  values.videoUseLastFolder = videoGroup.SelectedIndex() != 1;
  values.videoFolder = EditText(videoEdit.Handle());
  values.audioUseLastFolder = audioGroup.SelectedIndex() != 1;
  values.audioFolder = EditText(audioEdit.Handle());
  values.portText = EditText(portEdit.Handle());
  return values;
}

// The message box is owned by the top-level window. Focus returns to the offending field
// afterwards; a null focus leaves it where it is.
void CSettingWnd::Refuse(int messageId, HWND focus) {
  HWND owner = ::GetAncestor(hwnd, GA_ROOT);
  ZunMessageBox(owner, LoadLangString(messageId), LoadLangString(IDS_MESSAGE_TITLE), MB_OK);
  if (focus && ::IsWindow(focus)) ::SetFocus(focus);
}

// Returning false keeps the user on the page. Without a controller or window, leaving is always
// allowed.
bool CSettingWnd::CanDeactivate() {
  if (!context.controller || !hwnd) return true;
  ShowPairedPhones(false);
  const Controller::SettingsRecord stored = context.controller->GetSettings();
  const SettingsPageValues values = Values();
  SettingsProbes probes;
  probes.isDirectory = IsFolder;
  probes.isPortFree = [](std::uint16_t port) { return Controller::IsPortFree(port); };
  const SettingsProblem problem = CheckSettingsPage(values, stored.udpPort, probes);
  switch (problem) {
    case SettingsProblem::None: break;
    case SettingsProblem::CodeIncomplete: Refuse(SettingsProblemMessage(problem), codeEdit.Handle()); return false;
    case SettingsProblem::VideoFolder: Refuse(SettingsProblemMessage(problem), videoEdit.Handle()); return false;
    case SettingsProblem::AudioFolder: Refuse(SettingsProblemMessage(problem), audioEdit.Handle()); return false;
    // A port that cannot be used is replaced by the stored one before the message.
    case SettingsProblem::PortInvalid: {
      char port[16];
      std::snprintf(port, sizeof(port), "%d", static_cast<int>(stored.udpPort));
      SetEditText(portEdit.Handle(), port);
      Refuse(SettingsProblemMessage(problem), portEdit.Handle());
      return false;
    }
    case SettingsProblem::PortBusy: Refuse(SettingsProblemMessage(problem), portEdit.Handle()); return false;
  }
  // Writes only when something differs. A failed write is reported, yet leaving is still allowed.
  const Controller::SettingsRecord changed = CollectSettings(stored, values);
  if (!SameSettings(changed, stored) && !context.controller->ApplySettings(changed)) {
    // discovery could not move: every setting stays as it was, and the page may still be left
    Refuse(IDS_SETTING_PORT_MOVE_FAILED, nullptr);
  }
  return true;
}

bool CSettingWnd::OnImageCheckBoxClick(CImageCheckBox* box) {
  Controller::CVuzEruridController* controller = context.controller;
  if (!controller) return true;
  // Because the box toggles afterwards, now is the state it is about to take.
  const bool now = !box->Checked();  // the box toggles after this returns
  if (box == &autoRunBox || box == &newPhonesBox) {
    ::SetFocus(box->Handle());
    Controller::SettingsRecord settings = controller->GetSettings();
    // Writes into whichever stored field this box owns. The write only happens when that field
    // actually changes.
    bool& field = box == &autoRunBox ? settings.startWithWindows : settings.authOnlyNewDevice;
    if (field != now) {
      field = now;
      controller->ApplySettings(settings);  // the port is unchanged: only this field is written
    }
  } else if (box == &fixedCodeBox) {
    ::EnableWindow(codeEdit.Handle(), now ? TRUE : FALSE);
    const std::string code = EditText(codeEdit.Handle());
    // an incomplete code is never stored; turning the fixed code off keeps the stored one
    controller->SetFixedAuthCode(now, IsCompleteFixedCode(code) ? code : controller->GetSettings().fixedAuthCode);
    if (now) ::SetFocus(codeEdit.Handle());
  }
  return true;
}

// Choosing this folder (index 1) enables the row, and the choice is written at once.
void CSettingWnd::OnImageRadioButtonChange(CImageRadioButton* group) {
  const bool video = group == &videoGroup;
  EnableFolderRow(video, group->SelectedIndex() == 1);
  ApplyFolderChoice(video);
}

// The edit's path is sent even when the last folder is chosen.
void CSettingWnd::ApplyFolderChoice(bool video) {
  if (!context.controller) return;
  const bool useLast = (video ? videoGroup : audioGroup).SelectedIndex() != 1;
  const std::string path = EditText((video ? videoEdit : audioEdit).Handle());
  if (video) {
    context.controller->SetVideoFolder(useLast, path);
  } else {
    context.controller->SetAudioFolder(useLast, path);
  }
}

// start must live until SHBrowseForFolderW returns, because lParam points into it. The chosen
// folder only reaches the edit: it is written when the radio choice changes or the page is left.
// The returned PIDL is always freed.
void CSettingWnd::BrowseFolder(bool video) {
  CVCEdit& edit = video ? videoEdit : audioEdit;
  const std::wstring title = ToWide(LoadLangString(video ? IDS_SETTING_BROWSE_VIDEO : IDS_SETTING_BROWSE_AUDIO));
  const std::wstring start = ToWide(EditText(edit.Handle()));
  BROWSEINFOW info{};
  info.hwndOwner = hwnd;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = BrowseCallback;
  info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
  if (!chosen) return;
  wchar_t path[MAX_PATH] = {};
  if (::SHGetPathFromIDListW(chosen, path) && path[0] != L'\0') ::SetWindowTextW(edit.Handle(), path);
  ::CoTaskMemFree(chosen);
}

// The code edit and both folder edits share kTextEditId, so the code-edit branch also compares the
// control.
void CSettingWnd::OnCommand(int id, int code, HWND control) {
  if (!context.controller) return;
  if (id == kTextEditId && code == EN_KILLFOCUS && control == codeEdit.Handle()) {
    const std::string text = EditText(codeEdit.Handle());
    if (IsCompleteFixedCode(text)) context.controller->SetFixedAuthCode(fixedCodeBox.Checked(), text);
  } else if (id == kPortEditId && code == EN_KILLFOCUS) {
    // No value means nothing is applied now; CanDeactivate checks the port again on leaving.
    const std::optional<std::uint16_t> port =
        PortToApplyAtOnce(EditText(portEdit.Handle()), context.controller->GetSettings().udpPort,
                          [](std::uint16_t p) { return Controller::IsPortFree(p); });
    if (port) context.controller->SetUdpPort(*port);
  } else if (id == kPairedPhonesId && code == BN_CLICKED) {
    ShowPairedPhones(true);
  } else if ((id == kVideoSelId || id == kAudioSelId) && code == BN_CLICKED) {
    BrowseFolder(id == kVideoSelId);
  } else if (id == kLanguageId && code == CBN_SELCHANGE) {
    // A missing selection (-1) or an index beyond languageCodes is ignored. The language changes
    // only when a different one is chosen.
    const auto index = static_cast<int>(::SendMessageW(languageBox.Handle(), CB_GETCURSEL, 0, 0));
    if (index < 0 || index >= static_cast<int>(languageCodes.size())) return;
    const std::string& chosen = languageCodes[static_cast<std::size_t>(index)];
    if (context.events && context.languages && chosen != context.languages->CurrentCode()) {
      context.events->ChangeLanguage(chosen);
    }
  }
}

// data is the record pointer stored by FillLanguageList. A record with a specific charset uses 18
// scaled pixels instead of 16, in its own font face. The current language is drawn in
// kCurrentLanguageColour, the others in grey text.
bool CSettingWnd::DrawComboItem(HDC dc, int left, int top, int right, int bottom, const std::string& text,
                                ULONG_PTR data) {
  const auto* language = reinterpret_cast<const _LanguageResInfo*>(data);
  const int charset = language && language->charset >= 0 ? language->charset : DEFAULT_CHARSET;
  const std::wstring face = ToWide(language ? language->fontFace : std::string());
  const ScopedFont font(::CreateFontW(Scale().Px(charset == DEFAULT_CHARSET ? 16 : 18), 0, 0, 0, FW_NORMAL, FALSE,
                                      FALSE, FALSE, static_cast<DWORD>(charset), OUT_DEFAULT_PRECIS,
                                      CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                      face.c_str()));
  const GdiSelection selected(dc, font);
  bool current = false;
  if (language) {
    const int index = languageBox.CurrentIndex();
    current = index >= 0 && index < static_cast<int>(languageCodes.size()) &&
              languageCodes[static_cast<std::size_t>(index)] == language->code;
  }
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, current ? kCurrentLanguageColour : ::GetSysColor(COLOR_GRAYTEXT));
  const std::wstring wide = ToWide(language ? language->displayName : text);
  RECT area{left, top, right, bottom};
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  return true;
}

// Paints the page background and frames into the back buffer before the children draw.
bool CSettingWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  // a thin frame around each edit, so that an empty one still reads as a field
  const UiScale scale = Scale();
  // Each frame lies frameWidth outside the edit. A 1-pixel frame uses FrameRect; wider ones use
  // FrameArea.
  const int frameWidth = scale.Px(1);
  const ScopedBrush frame(::CreateSolidBrush(kEditFrameColour));
  for (HWND edit : {codeEdit.Handle(), videoEdit.Handle(), audioEdit.Handle(), portEdit.Handle()}) {
    if (!edit || !::IsWindowVisible(edit)) continue;
    RECT r{};
    ::GetWindowRect(edit, &r);
    ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    ::InflateRect(&r, frameWidth, frameWidth);
    if (frameWidth == 1) {
      ::FrameRect(back, &r, frame);
    } else {
      FrameArea(back, r, kEditFrameColour, frameWidth);
    }
  }
  // The bullet is drawn left of each note, where Layout left room for it. Note rectangles still
  // empty (right <= left), as before the first Layout, are skipped.
  if (Gdiplus::Bitmap* bullet = LoadSkinImage(IDP_SKIN_NOTE_BULLET, scale)) {
    Gdiplus::Graphics graphics(back);
    const int size = static_cast<int>(bullet->GetWidth());
    for (const RECT& note : {codeNoteRect, portNoteRect}) {
      if (note.right <= note.left) continue;
      graphics.DrawImage(bullet, static_cast<int>(note.left) - scale.Px(kNoteGap) - size,
                         static_cast<int>(note.top) + scale.Px(2), size, static_cast<int>(bullet->GetHeight()));
    }
  }
  return true;
}

// While the page is visible, the cover hides the rebuild. The language list is refilled because
// display names follow the language. RDW_UPDATENOW paints everything before the cover is lifted.
void CSettingWnd::ReloadText() {
  if (!hwnd) return;
  const bool shown = ::IsWindowVisible(hwnd) != FALSE;
  if (shown) cover.CoverParent();
  OnCreateContents();
  FillLanguageList();
  if (pairedPhones) pairedPhones->ReloadText();
  ::InvalidateRect(hwnd, nullptr, TRUE);
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  if (shown) cover.Uncover();
}

LRESULT CSettingWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Only the page's own headings and notes are handled: the page background is painted under
    // them and a null brush returned, so their text draws on that background in kTextColour. Other
    // statics go to the base class.
    case WM_CTLCOLORSTATIC: {
      const auto control = reinterpret_cast<HWND>(lParam);
      const bool ours = control == codeNote || control == portNote ||
                        std::find(std::begin(headings), std::end(headings), control) != std::end(headings);
      if (!ours) break;
      const auto dc = reinterpret_cast<HDC>(wParam);
      RECT area{};
      ::GetClientRect(control, &area);
      FillArea(dc, area, UiPalette::background);
      ::SetTextColor(dc, kTextColour);
      ::SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
    }
    // Posted by OnPairedPhonesChanged. The open list is refreshed as well.
    case UM_SETTINGS_PHONES:
      UpdatePairedPhonesButton();
      if (PairedPhonesShown()) pairedPhones->Refresh();
      return 0;
    case WM_COMMAND: {
      const LRESULT result = IVuzEruridWnd::OnMessage(message, wParam, lParam);  // the combo box sees it first
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return result;
    }
    default: break;
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

// Returns null when the child window cannot be created; the page object is then freed with the
// unique_ptr.
std::unique_ptr<View::IVuzEruridWnd> CreateSettingsPage(HWND host, const PageContext& context) {
  auto page = std::make_unique<CSettingWnd>(context);
  if (!page->CreateChild(host, kSettingsPageName, false)) return nullptr;
  return page;
}

}  // namespace VuzErurid::App
