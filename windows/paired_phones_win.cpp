/*
 * Builds and runs the paired-phones list window. OnCreateContents makes or relabels the heading,
 * the note, the empty-list label, a report-style list view and the Remove and Back buttons. Layout
 * then places them from the top down, with the buttons pinned to the bottom, and MakeColumns sizes
 * the three columns to the list's width. Refresh copies the controller's paired phones into
 * `phones` and rebuilds the rows in the same order; Selected, UpdateButtons and RemoveSelected all
 * index `phones` by the selected row. ReloadText reruns OnCreateContents, so the steps for the
 * heading, the list and the buttons reuse windows that already exist.
 */
#include "windows/paired_phones_win.h"

#include <commctrl.h>

#include <algorithm>

#include "windows/program_windows_win.h"
#include "windows/pairing_rules.h"
#include "windows/settings_rules.h"
#include "base/text.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/paint_win.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"

namespace VuzErurid::App {
namespace {

using namespace View;

constexpr int kMargin = 20;     // as the settings page
constexpr int kHeadingGap = 6;  // heading to note
constexpr int kListGap = 12;    // note to list, list to buttons
constexpr int kButtonHeight = 30;
constexpr int kButtonMinWidth = 90;
constexpr int kButtonMargin = 10;  // text to button edge
constexpr int kColumnPadding = 24;
// The heading takes this id and the note the next one.
constexpr int kFirstStaticId = 1410;
constexpr ColorRef kTextColour = MakeRgb(102, 102, 102);
constexpr ColorRef kFrameColour = MakeRgb(204, 204, 204);

// Null windows are skipped, so Layout still runs when a control could not be created.
void Place(HWND window, int x, int y, int width, int height) {
  if (window) ::SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// With an existing static, only its text is replaced and the same handle comes back, so a language
// reload never makes a second heading. A new static starts at 1x1 and Layout sizes it. SS_NOPREFIX
// shows '&' as it is.
HWND MakeStatic(HWND parent, HWND existing, const std::string& text, int id, UINT align) {
  if (existing) {
    ::SetWindowTextW(existing, ToWide(text).c_str());
    return existing;
  }
  return ::CreateWindowExW(0, L"STATIC", ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | align | SS_NOPREFIX, 0, 0, 1, 1,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                           nullptr);
}

// A text button in a standard style, as wide as its label needs (at least kButtonMinWidth); its disabled
// face shows the label faded.
void MakeTextButton(CxSkinButton& button, HWND parent, int id, const ButtonStyle& style, const std::string& label,
                    const UiScale& scale) {
  const UiFont font = PointFont(13, true, scale);
  PixelSize size = scale.Px(PixelSize{kButtonMinWidth, kButtonHeight});
  // A missing button is created at the minimum size, and nothing more is done if that fails. On a
  // reload the existing button is kept and only relabelled and reskinned.
  if (!button.Handle() && !button.Create(parent, id, label, 0, 0, size.width, size.height)) return;
  ::SetWindowTextW(button.Handle(), ToWide(label).c_str());
  const int margin = scale.Px(kButtonMargin);
  HBITMAP normal = MakeButtonBitmap(style.normal, style.text, font, label, size, true, margin);
  // The other faces and the final resize use this copy of `size`, taken after the normal face was
  // drawn, so all four bitmaps and the window share one size.
  PixelSize same = size;
  HBITMAP pressed = MakeButtonBitmap(style.pressed, style.text, font, label, same, false, margin);
  HBITMAP hover = MakeButtonBitmap(style.hover, style.text, font, label, same, false, margin);
  // The disabled face uses fixed colours rather than the style's.
  HBITMAP disabled = MakeButtonBitmap(MakeRgb(238, 238, 238), UiPalette::statusText, font, label, same, false, margin);
  button.SetSkin(normal, pressed, hover, disabled);
  ::SetWindowPos(button.Handle(), nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A plain function, so it can be passed wherever a text lookup by id is expected
// (MakePairedPhoneRow, RemovePhoneQuestion).
std::string LangText(int id) { return LoadLangString(id); }

}  // namespace

// `controller` may be null; Refresh and RemoveSelected then do nothing.
CPairedPhonesWnd::CPairedPhonesWnd(Controller::CVuzEruridController* controller, std::function<void()> onBack)
    : controller(controller), onBack(std::move(onBack)) {}

CPairedPhonesWnd::~CPairedPhonesWnd() { Destroy(); }

bool CPairedPhonesWnd::Create(HWND page) { return CreateChild(page, kPairedPhonesName, false); }

// Also called by ReloadText, so each step either creates a control or updates the one that is
// already there.
void CPairedPhonesWnd::OnCreateContents() {
  const UiScale scale = Scale();
  heading = MakeStatic(hwnd, heading, LoadLangString(IDS_PHONES_TITLE), kFirstStaticId, SS_LEFT);
  ::SendMessageW(heading, WM_SETFONT, reinterpret_cast<WPARAM>(PointFont(13, true, scale)), FALSE);
  note.Create(hwnd, kFirstStaticId + 1, 10, false, kTextColour, DT_WORDBREAK | DT_LEFT);
  note.SetLabel(LoadLangString(IDS_PHONES_NOTE));
  empty.Create(hwnd, kEmptyId, 12, false, UiPalette::statusText, DT_WORDBREAK | DT_CENTER);
  empty.SetLabel(LoadLangString(IDS_PHONES_EMPTY));

  // The list view is created only once. Full-row selection is switched on only when creation
  // succeeded.
  if (!list) {
    list = ::CreateWindowExW(
        0, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, 0, 0, 1,
        1, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), ::GetModuleHandleW(nullptr), nullptr);
    if (list) {
      ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    }
  }
  if (list) ::SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(PointFont(12, false, scale)), FALSE);

  MakeTextButton(remove, hwnd, kRemoveId, kSecondaryButton, LoadLangString(IDS_PHONES_REMOVE), scale);
  MakeTextButton(backButton, hwnd, kBackId, kPrimaryButton, LoadLangString(IDS_PHONES_BACK), scale);
  // Layout must run first: MakeColumns reads the list's client width, which Layout sets.
  Layout();
  MakeColumns();
}

// Places the controls from the top down: heading, note, then the list, which fills whatever is
// left above the buttons. Example at scale 1 with a client height of 400: buttonTop = 400 - 20 -
// 30 = 350 and listBottom = 338.
void CPairedPhonesWnd::Layout() {
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const UiScale scale = Scale();
  const int width = client.right - client.left;
  const int margin = scale.Px(kMargin);
  // Kept at least 1 so that a very narrow page never gives negative widths.
  const int inner = std::max(1, width - 2 * margin);
  int y = margin;
  const SIZE headingSize = MeasureText(PointFont(13, true, scale), LoadLangString(IDS_PHONES_TITLE), DT_SINGLELINE);
  // Two spare pixels beyond the measured text width.
  Place(heading, margin, y, headingSize.cx + scale.Px(2), headingSize.cy);
  y += headingSize.cy + scale.Px(kHeadingGap);
  const SIZE noteSize = MeasureText(PointFont(10, false, scale), LoadLangString(IDS_PHONES_NOTE), DT_WORDBREAK, inner);
  Place(note.Handle(), margin, y, inner, noteSize.cy);
  y += noteSize.cy + scale.Px(kListGap);

  const int buttonHeight = scale.Px(kButtonHeight);
  // The buttons sit at the bottom margin: Remove at the left, Back at the right.
  const int buttonTop = client.bottom - margin - buttonHeight;
  const SIZE removeSize = WindowSize(remove.Handle());
  const SIZE backSize = WindowSize(backButton.Handle());
  Place(remove.Handle(), margin, buttonTop, removeSize.cx, buttonHeight);
  Place(backButton.Handle(), client.right - margin - backSize.cx, buttonTop, backSize.cx, buttonHeight);

  // The list inside a one-pixel frame, as the page's edits have.
  const int listBottom = buttonTop - scale.Px(kListGap);
  const int frame = scale.Px(1);
  // The bottom is at least two frame widths below the top, so the frame never turns inside out on
  // a short page.
  listFrame = {margin, y, margin + inner, std::max(y + 2 * frame, listBottom)};
  Place(list, listFrame.left + frame, listFrame.top + frame, inner - 2 * frame,
        listFrame.bottom - listFrame.top - 2 * frame);
  const int emptyInset = scale.Px(20);
  const SIZE emptySize =
      MeasureText(PointFont(12, false, scale), LoadLangString(IDS_PHONES_EMPTY), DT_WORDBREAK, inner - 2 * emptyInset);
  // The empty-list note is centred vertically in the frame, inset 20 scaled pixels on each side.
  Place(empty.Handle(), listFrame.left + emptyInset, (listFrame.top + listFrame.bottom - emptySize.cy) / 2,
        inner - 2 * emptyInset, emptySize.cy);
}

void CPairedPhonesWnd::MakeColumns() {
  if (!list) return;
  // Deleting column 0 until that fails clears every column, so a rerun after a reload does not add
  // a second set.
  while (::SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {}
  const UiScale scale = Scale();
  const UiFont font = PointFont(12, false, scale);
  const int padding = scale.Px(kColumnPadding);
  int linkWidth = 0;
  // The link column is as wide as the widest of its header and the two link texts, plus padding.
  for (int id : {IDS_PHONES_COLUMN_LINK, IDS_PHONES_LAN, IDS_PHONES_RELAY}) {
    linkWidth = std::max<int>(linkWidth, MeasureText(font, LoadLangString(id), DT_SINGLELINE).cx);
  }
  linkWidth += padding;
  const int pairedWidth = std::max<int>(MeasureText(font, "0000-00-00 00:00", DT_SINGLELINE).cx,
                                        MeasureText(font, LoadLangString(IDS_PHONES_COLUMN_PAIRED), DT_SINGLELINE).cx) +
                          padding;
  RECT area{};
  ::GetClientRect(list, &area);
  const int scrollbar = ::GetSystemMetrics(SM_CXVSCROLL);
  // The name column takes the rest, less a scrollbar's width, and is never below 80 scaled pixels.
  // Example: a 500-px list with link 84, paired 134 and scrollbar 17 gives a name column of 265.
  const int nameWidth =
      std::max(scale.Px(80), static_cast<int>(area.right - area.left) - linkWidth - pairedWidth - scrollbar);
  const struct {
    int id;
    int width;
  } columns[] = {{IDS_PHONES_COLUMN_NAME, nameWidth},
                 {IDS_PHONES_COLUMN_LINK, linkWidth},
                 {IDS_PHONES_COLUMN_PAIRED, pairedWidth}};
  for (int i = 0; i < 3; ++i) {
    std::wstring title = ToWide(LoadLangString(columns[i].id));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = title.data();
    column.cx = columns[i].width;
    // Column i gets subitem i, matching the subitems 1 and 2 that Refresh fills.
    column.iSubItem = i;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
}

// Remembers the selected phone by udid rather than by row, so the selection follows that phone
// even when the order or count changes.
void CPairedPhonesWnd::Refresh() {
  if (!list || !controller) return;
  const int was = Selected();
  const std::string chosen =
      was >= 0 && was < static_cast<int>(phones.size()) ? phones[static_cast<std::size_t>(was)].udid : "";
  phones = controller->GetPairedPhones();
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  int select = -1;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    const Controller::PairedPhone& phone = phones[i];
    // The paired time is turned into local civil time before it is formatted into the row.
    const PairedPhoneRow row = MakePairedPhoneRow(phone.name, phone.viaRelay, LocalCivilTime(phone.pairedAt), LangText);
    std::wstring name = ToWide(row.name);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(i);
    item.pszText = name.data();
    const auto index = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // When an insert fails, that phone gets no subitems.
    if (index < 0) continue;
    std::wstring link = ToWide(row.link);
    std::wstring paired = ToWide(row.paired);
    for (auto [sub, text] : {std::pair<int, std::wstring*>{1, &link}, std::pair<int, std::wstring*>{2, &paired}}) {
      LVITEMW subItem{};
      subItem.iSubItem = sub;
      subItem.pszText = text->data();
      ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&subItem));
    }
    // An empty remembered udid never restores a selection.
    if (!chosen.empty() && phone.udid == chosen) select = index;
  }
  if (select >= 0) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(select), reinterpret_cast<LPARAM>(&state));
  }
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  ::ShowWindow(empty.Handle(), phones.empty() ? SW_SHOWNA : SW_HIDE);
  UpdateButtons();
}

int CPairedPhonesWnd::Selected() const {
  if (!list) return -1;
  // Searching from -1 finds the first selected row; the result is -1 when nothing is selected or
  // there is no list.
  return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CPairedPhonesWnd::UpdateButtons() {
  const int selected = Selected();
  ::EnableWindow(remove.Handle(), selected >= 0 && selected < static_cast<int>(phones.size()) ? TRUE : FALSE);
}

void CPairedPhonesWnd::RemoveSelected() {
  const int selected = Selected();
  if (!controller || selected < 0 || selected >= static_cast<int>(phones.size())) return;
  // A copy, so it stays valid even if `phones` is replaced while the modal question is open.
  const Controller::PairedPhone phone = phones[static_cast<std::size_t>(selected)];
  // The question is owned by the top-level window, so it is modal over the whole main window.
  HWND owner = ::GetAncestor(hwnd, GA_ROOT);
  if (ZunMessageBox(owner, RemovePhoneQuestion(phone.name, LangText), LoadLangString(IDS_MESSAGE_TITLE), MB_YESNO) !=
      IDYES) {
    return;
  }
  // After removal the list is read again, which also updates the empty note and the Remove button.
  controller->RemovePairedPhone(phone.udid);
  Refresh();
}

void CPairedPhonesWnd::OnDestroyContents() {
  remove.Destroy();
  backButton.Destroy();
  note.Destroy();
  empty.Destroy();
  // These two are plain children destroyed along with the page, so only their handles are cleared.
  heading = list = nullptr;  // children: gone with the window
  phones.clear();
}

void CPairedPhonesWnd::ReloadText() {
  if (!hwnd) return;
  // Re-creating the contents relabels the controls, lays them out again and rebuilds the column
  // headers. Refresh rebuilds the rows, whose texts also come from the language strings.
  OnCreateContents();
  Refresh();
  ::InvalidateRect(hwnd, nullptr, TRUE);
}

bool CPairedPhonesWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  // The frame is drawn only after Layout has given listFrame a width.
  if (listFrame.right > listFrame.left) FrameArea(back, listFrame, kFrameColour, Scale().Px(1));
  return true;
}

LRESULT CPairedPhonesWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      const auto control = reinterpret_cast<HWND>(lParam);
      // Only the heading is coloured here; other statics fall through to the base handler.
      if (control != heading) break;
      const auto dc = reinterpret_cast<HDC>(wParam);
      RECT area{};
      ::GetClientRect(control, &area);
      FillArea(dc, area, UiPalette::background);
      ::SetTextColor(dc, kTextColour);
      ::SetBkMode(dc, TRANSPARENT);
      // The area is already filled, and NULL_BRUSH stops the control painting over it.
      return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // LVN_ITEMCHANGED also fires on selection changes, so the Remove button follows the
      // selection.
      if (header != nullptr && header->hwndFrom == list && header->code == LVN_ITEMCHANGED) UpdateButtons();
      break;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kRemoveId) {
          RemoveSelected();
          return 0;
        }
        if (LOWORD(wParam) == kBackId) {
          if (onBack) onBack();
          return 0;
        }
      }
      break;
    default: break;
  }
  // All other messages go to the base window.
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::App
