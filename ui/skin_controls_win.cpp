/*
 * Skinned Win32 controls drawn from caller-supplied bitmaps: a push button, an image check box, a
 * radio group built from check boxes, an owner-drawn combo box, a row of page dots and an edit
 * whose text band is centred vertically. The combo box and the edit subclass system controls
 * through CSubclassedControl, which keeps the object in a window property and routes messages to
 * OnMessage until WM_NCDESTROY undoes the subclass. The other controls are windows of this
 * module's own classes. The radio group owns its item check boxes and is their click handler, so a
 * click on an item becomes a Choose on the group, which moves the check mark and tells the group's
 * handler. Each control deletes the bitmaps it was given in SetSkin or SetImages, except images a
 * check box holds as shared.
 */
#include "ui/skin_controls_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>

#include "base/text.h"
#include "ui/control_layout.h"
#include "ui/paint_win.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {

namespace {

// Window property that holds the CSubclassedControl pointer; SubclassProcedure finds the object
// through it.
const wchar_t* const kControlProperty = L"VuzErurid.SkinControl";
const wchar_t* const kButtonClass = L"VuzEruridSkinButton";
const wchar_t* const kControlClass = L"VuzEruridSkinControl";

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !::GetObjectW(bitmap, sizeof(info), &info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

// The handle is taken by reference and set to null, so calling this twice on the same field
// deletes the object only once.
void DeleteBitmap(HBITMAP& bitmap) {
  if (bitmap) ::DeleteObject(bitmap);
  bitmap = nullptr;
}

// A brush is made and deleted for each fill, so callers only pass a colour.
void FillColour(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

// Draws a bitmap into rect: at natural size, stretched or tiled.
void DrawBitmap(HDC dc, HBITMAP bitmap, const RECT& rect, int mode) {
  HDC source = ::CreateCompatibleDC(dc);
  if (!source) return;
  // The old selection is put back before the DC is deleted, so the bitmap is not left selected in
  // a DC that is about to go.
  HGDIOBJ old = ::SelectObject(source, bitmap);
  const SIZE size = BitmapSize(bitmap);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // Tile repeats the bitmap from the rectangle's top-left and cuts the last column and row. For
  // example, a 16-pixel-wide bitmap in a 40-wide rectangle is copied at x offsets 0, 16 and 32,
  // the last copy 8 pixels wide. The size check keeps the loops from stepping by zero; a zero-size
  // bitmap falls to the plain copy.
  if (mode == CxSkinButton::stretch) {
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, rect.left, rect.top, width, height, source, 0, 0, size.cx, size.cy, SRCCOPY);
  } else if (mode == CxSkinButton::tile && size.cx > 0 && size.cy > 0) {
    for (int y = rect.top; y < rect.bottom; y += size.cy) {
      for (int x = rect.left; x < rect.right; x += size.cx) {
        ::BitBlt(dc, x, y, std::min<int>(size.cx, rect.right - x), std::min<int>(size.cy, rect.bottom - y), source,
                 0, 0, SRCCOPY);
      }
    }
  } else {
    ::BitBlt(dc, rect.left, rect.top, std::min<int>(size.cx, width), std::min<int>(size.cy, height), source, 0, 0,
             SRCCOPY);
  }
  ::SelectObject(source, old);
  ::DeleteDC(source);
}

SIZE MeasureText(HFONT font, const std::wstring& text, UINT format) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) return {0, 0};
  // With no font the memory DC's default font is measured, and there is nothing to put back.
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  RECT rect{0, 0, 10000, 10000};
  // Only the size is asked: a vertical placement would move the rectangle's top within the 10000 pixels.
  const UINT sizeOnly = format & ~static_cast<UINT>(DT_VCENTER | DT_BOTTOM);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, sizeOnly | DT_CALCRECT);
  if (old) ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

HFONT DefaultFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

// Whether a WM_GETDLGCODE asks about an Enter key press (which the control then wants for itself).
bool AsksForEnter(LPARAM lParam) {
  // For WM_GETDLGCODE lParam points to the message being checked, or is null; a null pointer
  // answers false.
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  return message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN;
}

void Notify(HWND control, WORD code) {
  HWND parent = ::GetParent(control);
  if (!parent) return;
  const int id = ::GetDlgCtrlID(control);
  ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

bool CreateOwnControl(CWindow& window, const wchar_t* className, const std::string& text, DWORD style, int x, int y,
                      int width, int height, HWND parent, int id) {
  if (!parent || !CWindow::RegisterWindowClass(className)) return false;
  if (!window.Create(className, ToWide(text), WS_CHILD | WS_VISIBLE | style, 0, x, y, width, height, parent)) {
    return false;
  }
  ::SetWindowLongPtrW(window.Handle(), GWLP_ID, static_cast<LONG_PTR>(id));
  return true;
}

}  // namespace

// ---- CSubclassedControl ----

CSubclassedControl::~CSubclassedControl() { Destroy(); }

// Creates a window of a system class and subclasses it. A second call on an object that already
// has a window is refused.
bool CSubclassedControl::CreateControl(const wchar_t* className, const std::wstring& text, DWORD style,
                                       DWORD exStyle, int x, int y, int width, int height, HWND parent, int id) {
  if (hwnd) return false;
  HWND made = ::CreateWindowExW(exStyle, className, text.c_str(), style, x, y, width, height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                nullptr);
  if (!made) return false;
  hwnd = made;
  ::SetPropW(made, kControlProperty, this);
  // original keeps the class's own procedure; OnMessage forwards to it by default.
  original = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(made, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubclassedControl::SubclassProcedure)));
  return true;
}

// Anything a subclass does not take goes to the system control's own procedure.
LRESULT CSubclassedControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProcW(original, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CSubclassedControl::SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CSubclassedControl*>(::GetPropW(window, kControlProperty));
  // A message with no object attached, before the property is set or after it is removed, goes to
  // DefWindowProcW.
  if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
  const WNDPROC original = self->original;
  // On WM_NCDESTROY the property is removed, the old procedure put back and hwnd cleared first, so
  // no later message reaches this object. The old procedure still gets WM_NCDESTROY, and
  // OnDestroyed runs after it.
  if (message == WM_NCDESTROY) {
    ::RemovePropW(window, kControlProperty);
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    self->hwnd = nullptr;
    const LRESULT result = ::CallWindowProcW(original, window, message, wParam, lParam);
    self->OnDestroyed();
    return result;
  }
  return self->OnMessage(message, wParam, lParam);
}

// ---- CxSkinButton ----

CxSkinButton::~CxSkinButton() {
  Destroy();
  // From SetSkin on, the button owns the bitmap handles, so they are deleted here.
  FreeBitmaps();
}

void CxSkinButton::FreeBitmaps() {
  for (HBITMAP& bitmap : bitmaps) DeleteBitmap(bitmap);
}

bool CxSkinButton::Create(HWND parent, int id, const std::string& text, int x, int y, int width, int height) {
  // WS_TABSTOP lets dialog navigation reach the button.
  return CreateOwnControl(*this, kButtonClass, text, WS_TABSTOP, x, y, width, height, parent, id);
}

void CxSkinButton::SetSkin(HBITMAP normal, HBITMAP down, HBITMAP over, HBITMAP disabled) {
  const HBITMAP given[4] = {normal, down, over, disabled};
  for (int i = 0; i < 4; ++i) {
    // An old bitmap is deleted unless the same handle is passed again for that slot, so calling
    // SetSkin twice with the same handles keeps them alive.
    if (bitmaps[i] && bitmaps[i] != given[i]) ::DeleteObject(bitmaps[i]);
    bitmaps[i] = given[i];
  }
  // A skin replaces the plain look: no text, stretched faces, no edge and the focus mark right at
  // the client border.
  drawText = false;
  drawMode = stretch;
  border = false;
  focusMargin = 0;
  const SIZE size = BitmapSize(normal);
  // The button takes the normal bitmap's size. A null or unreadable normal bitmap leaves the size
  // as it is.
  if (hwnd && size.cx > 0 && size.cy > 0) {
    ::SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CxSkinButton::SetPushed(bool on) {
  // Repaints only on a change, so repeated mouse moves during a capture do not redraw each time.
  if (pushed == on) return;
  pushed = on;
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CxSkinButton::Click() {
  // A button with no window or a disabled one sends nothing.
  if (!hwnd || !::IsWindowEnabled(hwnd)) return;
  Notify(hwnd, BN_CLICKED);
}

void CxSkinButton::Draw(HDC dc, const RECT& client) {
  const bool disabled = !::IsWindowEnabled(hwnd);
  const bool available[4] = {bitmaps[0] != nullptr, bitmaps[1] != nullptr, bitmaps[2] != nullptr,
                             bitmaps[3] != nullptr};
  // available tells ChooseButtonFace which slots (normal, down, over, disabled) hold a bitmap. A
  // negative face means none fits, and the system button colour fills the client instead.
  const int face = ChooseButtonFace(disabled, pushed, mouseOver, available);
  if (face < 0) {
    FillColour(dc, client, ::GetSysColor(COLOR_BTNFACE));
  } else {
    DrawBitmap(dc, bitmaps[face], client, drawMode);
  }
  RECT edge = client;
  // With border on, the edge is sunken only while the button is pushed and enabled.
  if (border) ::DrawEdge(dc, &edge, pushed && !disabled ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  if (!disabled && ::GetFocus() == hwnd && FocusMarksShown(hwnd)) {
    RECT focus = client;
    ::InflateRect(&focus, -focusMargin, -focusMargin);
    DrawFocusMark(dc, focus, Scale());
  }
  if (!drawText) return;
  const int length = ::GetWindowTextLengthW(hwnd);
  if (length <= 0) return;
  // length + 1 leaves room for the terminator. The string is then cut to the count GetWindowTextW
  // actually copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  RECT textRect = client;
  // The label moves one pixel right and down while the button is pushed.
  if (pushed && !disabled) ::OffsetRect(&textRect, 1, 1);
  // WM_GETFONT is answered by this button's own handler below, from the stored window property.
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = ::SelectObject(dc, font ? font : DefaultFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, disabled ? ::GetSysColor(COLOR_GRAYTEXT) : textColour);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  ::SelectObject(dc, old);
}

LRESULT CxSkinButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintDoubleBuffered(hwnd, [this](HDC back, const RECT& client) {
        Draw(back, client);
        return true;
      });
      return 0;
    case WM_PRINTCLIENT: {
      RECT client{};
      ::GetClientRect(hwnd, &client);
      // WM_PRINTCLIENT draws straight into the DC passed in wParam, with no back buffer.
      Draw(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_ERASEBKGND:
      // The background is not erased separately, because painting covers the whole client.
      return TRUE;
    case WM_SETFONT: {
      const LRESULT result = CWindow::OnMessage(message, wParam, lParam);
      ::SetPropW(hwnd, L"VuzErurid.Font", reinterpret_cast<HANDLE>(wParam));
      if (LOWORD(lParam)) ::InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(::GetPropW(hwnd, L"VuzErurid.Font"));
    case WM_MOUSEMOVE: {
      if (!tracking) {
        // TME_LEAVE asks for one WM_MOUSELEAVE. tracking stays true until it arrives, so the
        // request is not repeated on every move.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
        tracking = ::TrackMouseEvent(&track) != FALSE;
      }
      if (!mouseOver) {
        mouseOver = true;
        ::InvalidateRect(hwnd, nullptr, FALSE);
      }
      // While the mouse is captured, the button shows pushed only with the pointer inside.
      // Dragging out of the client pops it up, and dragging back presses it again.
      if (capturing) {
        RECT client{};
        ::GetClientRect(hwnd, &client);
        // The coordinates are cast to short so that positions left of or above the client, which a
        // capture can report, come out negative and fail PtInRect.
        const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        SetPushed(::PtInRect(&client, point) != FALSE);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      tracking = false;
      mouseOver = false;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    // A double-click is handled as a second press, so quick clicks are not lost.
    case WM_LBUTTONDBLCLK:
      ::SetFocus(hwnd);
      ::SetCapture(hwnd);
      capturing = true;
      SetPushed(true);
      return 0;
    case WM_LBUTTONUP: {
      if (!capturing) return 0;
      // wasPushed is read before SetPushed(false). A release with the pointer outside the button,
      // where it is not pushed, clicks nothing.
      const bool wasPushed = pushed;
      capturing = false;
      ::ReleaseCapture();
      SetPushed(false);
      if (wasPushed) Click();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window cancels the press without a click.
      if (capturing) {
        capturing = false;
        SetPushed(false);
      }
      return 0;
    case WM_SETFOCUS:
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      // Releasing the capture sends WM_CAPTURECHANGED, and the handler above clears capturing and
      // the pushed look.
      if (capturing) ::ReleaseCapture();
      // A Space press that is still in progress is dropped without a click.
      if (spaceDown) {
        spaceDown = false;
        SetPushed(false);
      }
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      // Bit 30 of lParam is the key's previous state, so auto-repeat key downs are ignored. The
      // click comes on WM_KEYUP.
      if (wParam == VK_SPACE && !(lParam & (1 << 30))) {
        spaceDown = true;
        SetPushed(true);
        return 0;
      }
      // Enter clicks at once, on key down.
      if (wParam == VK_RETURN) {
        Click();
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && spaceDown) {
        spaceDown = false;
        SetPushed(false);
        Click();
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      // DLGC_WANTMESSAGE for Enter keeps the dialog manager from taking the key, so it reaches
      // WM_KEYDOWN above.
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON | (AsksForEnter(lParam) ? DLGC_WANTMESSAGE : 0);
    case WM_ENABLE:
      // Disabling clears the hover and pushed looks directly. The repaint below shows the change.
      if (!wParam) {
        mouseOver = false;
        pushed = false;
      }
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      const LRESULT result = CWindow::OnMessage(message, wParam, lParam);
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case BM_GETSTATE:  // 0x0200: hot (the mouse is over it)
      return (pushed ? BST_PUSHED : 0) | (::GetFocus() == hwnd ? BST_FOCUS : 0) | (mouseOver ? 0x0200 : 0);
    case BM_SETSTATE:
      // Any non-zero wParam shows the button pushed, without a click.
      SetPushed(wParam != 0);
      return 0;
    case BM_CLICK:
      Click();
      return 0;
    case WM_NCDESTROY:
      ::RemovePropW(hwnd, L"VuzErurid.Font");
      break;
    default:
      break;
  }
  return CWindow::OnMessage(message, wParam, lParam);
}

// ---- CImageCheckBox ----

CImageCheckBox::~CImageCheckBox() {
  Destroy();
  FreeImages();
  // ownFont is the font SetFont made. A font given through UseFont is borrowed and is not deleted
  // here.
  if (ownFont) ::DeleteObject(ownFont);
}

void CImageCheckBox::FreeImages() {
  // Shared images belong to the radio group, so they are only forgotten, not deleted.
  if (!shared) {
    DeleteBitmap(checkedImage);
    DeleteBitmap(uncheckedImage);
  }
  checkedImage = uncheckedImage = nullptr;
}

bool CImageCheckBox::Create(HWND parent, int id, const std::string& text, int x, int y, bool tabStop) {
  label = text;
  // The window is made 1x1. ResizeToContent gives it its real size once the images and font are in
  // place.
  return CreateOwnControl(*this, kControlClass, text, tabStop ? WS_TABSTOP : 0, x, y, 1, 1, parent, id);
}

void CImageCheckBox::SetImages(HBITMAP checkedBitmap, HBITMAP uncheckedBitmap, bool sharedBitmaps) {
  FreeImages();
  checkedImage = checkedBitmap;
  uncheckedImage = uncheckedBitmap;
  shared = sharedBitmaps;
  // Layout uses the checked image's size, or the unchecked image's when there is no checked one.
  // Both images are drawn into a rectangle of this size.
  imageSize = BitmapSize(checkedImage ? checkedImage : uncheckedImage);
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CImageCheckBox::SetLabel(const std::string& text) {
  label = text;
  SetText(text);
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CImageCheckBox::SetFont(const std::string& face, int points) {
  if (ownFont) ::DeleteObject(ownFont);
  // FontPixels turns the points into pixels at the control's scale.
  ownFont = CreateUiFont(face, Scale().FontPixels(points), false);
  font = ownFont;
}

void CImageCheckBox::UseFont(HFONT shared) {
  // Switching to a borrowed font frees any font this box made.
  if (ownFont) ::DeleteObject(ownFont);
  ownFont = nullptr;
  font = shared;
}

// A box with no font set measures and draws with the stock GUI font.
HFONT CImageCheckBox::Font() const { return font ? font : DefaultFont(); }

void CImageCheckBox::SetColours(ColorRef back, ColorRef text) {
  background = back;
  textColour = text;
}

void CImageCheckBox::ResizeToContent() {
  // Both images are needed. Without them the box keeps its current size.
  if (!hwnd || !checkedImage || !uncheckedImage) return;
  const std::wstring text = ToWide(label);
  // The label is measured with the same font that DrawWnd uses.
  const SIZE measured = label.empty() ? SIZE{0, 0} : MeasureText(Font(), text, DT_VCENTER | DT_CENTER);
  textHeight = measured.cy;
  // CheckBoxContentSize combines the image size, the text size and the gap into the window size.
  const PixelSize size = CheckBoxContentSize({static_cast<int>(imageSize.cx), static_cast<int>(imageSize.cy)},
                                             {static_cast<int>(measured.cx), static_cast<int>(measured.cy)},
                                             !label.empty(), gap);
  // one pixel (at 100 %) more for the label's offset
  ::SetWindowPos(hwnd, nullptr, 0, 0, size.width + (label.empty() ? 0 : Scale().Px(1)), size.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CImageCheckBox::SetChecked(bool on) {
  if (checked == on) return;
  checked = on;
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CImageCheckBox::Toggle() {
  // The handler can veto the toggle. The radio group always vetoes it and sets the check marks
  // itself through Choose.
  if (handler && !handler->OnImageCheckBoxClick(this)) return;
  checked = !checked;
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CImageCheckBox::DrawWnd(HDC back, const RECT& client) {
  FillColour(back, client, background);
  if (!checkedImage || !uncheckedImage) return true;
  // The image is centred vertically: a 30-pixel client with a 16-pixel image gives top = 7.
  const int top = client.top + ((client.bottom - client.top) - imageSize.cy) / 2;
  DrawBitmap(back, checked ? checkedImage : uncheckedImage,
             RECT{client.left, top, client.left + imageSize.cx, top + imageSize.cy}, CxSkinButton::copy);
  if (!label.empty()) {
    const std::wstring text = ToWide(label);
    // The text starts after the image, the gap and one scaled pixel. ResizeToContent adds the same
    // pixel to the width.
    RECT textRect{client.left + imageSize.cx + gap + Scale().Px(1), client.top, client.right, client.bottom};
    HGDIOBJ old = ::SelectObject(back, Font());
    ::SetBkMode(back, TRANSPARENT);
    ::SetTextColor(back, textColour);
    ::DrawTextW(back, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER);
    ::SelectObject(back, old);
  }
  if (HasFocusMark()) DrawFocusMark(back, client, Scale());
  return true;
}

bool CImageCheckBox::HasFocusMark() const {
  HWND focus = ::GetFocus();
  // Nothing is drawn when no window has the focus or the system hides focus marks.
  if (!focus || !FocusMarksShown(hwnd)) return false;
  if (focus == hwnd) return true;
  // an item of a radio group: the selected one shows the group's focus
  const bool tabStop = (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP) != 0;
  // A box without WS_TABSTOP is a radio item. It shows the mark when it is checked and its parent
  // group has the focus.
  return !tabStop && checked && focus == ::GetParent(hwnd);
}

LRESULT CImageCheckBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const bool tabStop = (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP) != 0;
      ::SetFocus(tabStop ? hwnd : ::GetParent(hwnd));
      if (hwnd) Toggle();
      return 0;
    }
    case WM_SETCURSOR:
      ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
      // TRUE ends WM_SETCURSOR handling, so the hand cursor stays.
      return TRUE;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Moving the focus cancels a Space press, so the later key up does not toggle.
      spaceDown = false;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        spaceDown = true;
        return 0;
      }
      if (wParam == VK_RETURN) {
        Toggle();
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && spaceDown) {
        spaceDown = false;
        Toggle();
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      // Enter is wanted so that WM_KEYDOWN above can toggle on it.
      return DLGC_BUTTON | (AsksForEnter(lParam) ? DLGC_WANTMESSAGE : 0);
    case BM_GETCHECK:
      return checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      // Only BST_CHECKED checks the box; any other state unchecks it.
      SetChecked(wParam == BST_CHECKED);
      return 0;
    default:
      break;
  }
  return ICustomDrawWnd::OnMessage(message, wParam, lParam);
}

// ---- CImageRadioButton ----

CImageRadioButton::~CImageRadioButton() {
  // The item objects are deleted first, then the group window. The group's images and font are
  // owned here and freed last.
  ClearItems();
  Destroy();
  DeleteBitmap(selectedImage);
  DeleteBitmap(unselectedImage);
  if (font) ::DeleteObject(font);
}

bool CImageRadioButton::Create(HWND parent, int id, int x, int y) {
  // WS_CLIPCHILDREN keeps the group's own painting off the item windows.
  return CreateOwnControl(*this, kControlClass, "", WS_TABSTOP | WS_CLIPCHILDREN, x, y, 1, 1, parent, id);
}

void CImageRadioButton::SetImages(HBITMAP selectedBitmap, HBITMAP unselectedBitmap) {
  // The items get the images as shared, so only the group deletes them. The old images are freed
  // only after the items have let go of them.
  for (CImageCheckBox* item : items) item->SetImages(selectedBitmap, unselectedBitmap, true);
  DeleteBitmap(selectedImage);
  DeleteBitmap(unselectedImage);
  selectedImage = selectedBitmap;
  unselectedImage = unselectedBitmap;
}

void CImageRadioButton::SetCaptionFont(const std::string& face) {
  // The caption font is 12 points at the group's scale. The items borrow it through UseFont, and
  // the old font is deleted only after every item has switched.
  HFONT made = CreateUiFont(face, Scale().FontPixels(12), false);
  for (CImageCheckBox* item : items) item->UseFont(made);
  if (font) ::DeleteObject(font);
  font = made;
}

void CImageRadioButton::SetColours(ColorRef back, ColorRef text) {
  background = back;
  textColour = text;
  for (CImageCheckBox* item : items) item->SetColours(back, text);
}

// These values are used by the next SetItems and Layout. Items that already exist keep their gap.
void CImageRadioButton::SetSpacing(int imageGap, int itemSpacing, int width) {
  gap = imageGap;
  spacing = itemSpacing;
  captionWidth = width;
}

void CImageRadioButton::ClearItems() {
  for (CImageCheckBox* item : items) delete item;
  items.clear();
  // selected -1 means no item is chosen.
  selected = -1;
}

void CImageRadioButton::SetItems(const std::string& text, const std::vector<std::string>& itemTexts) {
  ClearItems();
  caption = text;
  SetText(text);
  if (!hwnd) return;
  // Item ids start at 1 in creation order. An item whose window fails is skipped, but its id is
  // still used up.
  int id = 1;
  for (const std::string& itemText : itemTexts) {
    auto* item = new CImageCheckBox;
    if (!item->Create(hwnd, id++, itemText, 0, 0, false)) {
      delete item;
      continue;
    }
    item->SetImages(selectedImage, unselectedImage, true);
    item->UseFont(font);
    item->SetColours(background, textColour);
    item->SetGap(gap);
    item->SetHandler(this);
    items.push_back(item);
  }
  Layout();
}

void CImageRadioButton::Layout() {
  if (!hwnd) return;
  HFONT used = font ? font : DefaultFont();
  const std::wstring text = ToWide(caption);
  // The caption is measured single-line in the group font.
  const SIZE measured = caption.empty() ? SIZE{0, 0} : MeasureText(used, text, DT_SINGLELINE | DT_VCENTER);
  std::vector<PixelSize> sizes;
  for (CImageCheckBox* item : items) {
    // Each item is sized to its content first, and its window size is then read back for the
    // layout.
    item->ResizeToContent();
    RECT rect{};
    ::GetWindowRect(item->Handle(), &rect);
    sizes.push_back({static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)});
  }
  const RadioLayout layout =
      LayoutRadioGroup({static_cast<int>(measured.cx), static_cast<int>(measured.cy)}, captionWidth, sizes, spacing);
  captionRect = {layout.caption.left, layout.caption.top, layout.caption.right, layout.caption.bottom};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PixelRect& rect = layout.items[i];
    ::SetWindowPos(items[i]->Handle(), nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetWindowPos(hwnd, nullptr, 0, 0, std::max(1, layout.size.width), std::max(1, layout.size.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

HWND CImageRadioButton::ItemHandle(int index) const {
  // An index out of range gives null.
  return index >= 0 && index < ItemCount() ? items[static_cast<std::size_t>(index)]->Handle() : nullptr;
}

void CImageRadioButton::Choose(int index, bool notify) {
  // Choosing the current item does nothing and sends no notice.
  if (index == selected) return;
  if (selected >= 0 && selected < ItemCount()) items[static_cast<std::size_t>(selected)]->SetChecked(false);
  // Any index out of range clears the choice: Choose(5) with three items leaves none checked.
  selected = index >= 0 && index < ItemCount() ? index : -1;
  if (selected >= 0) items[static_cast<std::size_t>(selected)]->SetChecked(true);
  // SelectItem passes false, so a change made by the program does not call the handler. Clicks and
  // keys pass true.
  if (notify && handler) handler->OnImageRadioButtonChange(this);
}

void CImageRadioButton::SelectItem(int index) { Choose(index, false); }

bool CImageRadioButton::OnImageCheckBoxClick(CImageCheckBox* box) {
  // Clicking the checked item changes nothing. The false result always stops the box from toggling
  // itself, because Choose has already set the check marks.
  if (box->Checked()) return false;
  const auto found = std::find(items.begin(), items.end(), box);
  if (found != items.end()) Choose(static_cast<int>(found - items.begin()), true);
  return false;
}

bool CImageRadioButton::DrawWnd(HDC back, const RECT& client) {
  FillColour(back, client, background);
  if (!caption.empty()) {
    const std::wstring text = ToWide(caption);
    RECT rect = captionRect;
    HGDIOBJ old = ::SelectObject(back, font ? font : DefaultFont());
    ::SetBkMode(back, TRANSPARENT);
    ::SetTextColor(back, textColour);
    ::DrawTextW(back, text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE | DT_VCENTER);
    ::SelectObject(back, old);
  }
// The items draw themselves as child windows; the group paints only its background and caption.
return true;
}

LRESULT CImageRadioButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      // Arrow keys are wanted so the dialog manager does not move the focus with them.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN) {
        // NextRadioIndex picks the neighbour, forward for right and down. The redraw includes the
        // items so the focus mark follows the checked one.
        Choose(NextRadioIndex(selected, ItemCount(), wParam == VK_RIGHT || wParam == VK_DOWN), true);
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return 0;
      }
      // Space picks the first item only when none is chosen.
      if (wParam == VK_SPACE && selected < 0 && ItemCount() > 0) {
        Choose(0, true);
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // the selected item draws the group's focus mark
      ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
      return 0;
    case WM_LBUTTONDOWN:
      ::SetFocus(hwnd);
      return 0;
    case WM_DESTROY:
      // the item windows go with the group; their objects stay until ClearItems
      break;
    default:
      break;
  }
  return ICustomDrawWnd::OnMessage(message, wParam, lParam);
}

// ---- CImageComboBox ----

CImageComboBox::~CImageComboBox() {
  Destroy();
  // From SetSkin on, the combo box owns the skin bitmaps.
  for (HBITMAP& bitmap : bitmaps) DeleteBitmap(bitmap);
}

bool CImageComboBox::Create(HWND parent, int id, int x, int y, int width, int listHeight) {
  // CBS_OWNERDRAWFIXED with CBS_HASSTRINGS keeps the item text in the control while the drawing is
  // done here. The height passed to CreateControl includes the drop-down list.
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                      CBS_HASSTRINGS;
  if (!CreateControl(L"COMBOBOX", L"", style, 0, x, y, width, listHeight, parent, id)) return false;
  ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
  return true;
}

void CImageComboBox::SetSkin(HBITMAP normal, HBITMAP hover, HBITMAP pressedBitmap, HBITMAP disabled) {
  const HBITMAP given[4] = {normal, hover, pressedBitmap, disabled};
  for (int i = 0; i < 4; ++i) {
    // An old bitmap is deleted unless the same handle comes again for that slot.
    if (bitmaps[i] && bitmaps[i] != given[i]) ::DeleteObject(bitmaps[i]);
    bitmaps[i] = given[i];
  }
  skinSize = BitmapSize(normal);
  // Without a window, or without a usable normal bitmap, only the handles and the size are kept.
  if (!hwnd || skinSize.cx <= 0 || skinSize.cy <= 0) return;
  // the closed field as high as the skin (the system adds a 3-pixel frame above and below at 100 %)
  itemHeight = std::max(1, static_cast<int>(skinSize.cy) - Scale().Px(6));
  ::SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight);
  ::SendMessageW(hwnd, CB_SETITEMHEIGHT, 0, itemHeight);
  // CB_SETITEMHEIGHT with -1 sets the closed field and with 0 the list rows. The window height is
  // read back after both are set.
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  // a frame that does not grow with the scale: the item height makes up for it
  const int frame = (rect.bottom - rect.top) - itemHeight;
  // A second pass corrects for the real frame. For example, a 30-pixel skin at 150 % first gets 30
  // - 9 = 21. If the window then measures 27, the frame is 6 and the item height becomes 30 - 6 =
  // 24.
  if (frame > 0 && rect.bottom - rect.top != skinSize.cy) {
    itemHeight = std::max(1, static_cast<int>(skinSize.cy) - frame);
    ::SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight);
    ::SendMessageW(hwnd, CB_SETITEMHEIGHT, 0, itemHeight);
    ::GetWindowRect(hwnd, &rect);
  }
  ::SetWindowPos(hwnd, nullptr, 0, 0, skinSize.cx, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

int CImageComboBox::AddItem(const std::string& text, ULONG_PTR data) {
  const std::wstring wide = ToWide(text);
  // CB_ADDSTRING gives the new index or a negative error. The data is attached only to a real
  // item, and the handler later gets it in DrawComboItem.
  const auto index = static_cast<int>(::SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
  if (index >= 0) ::SendMessageW(hwnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
  return index;
}

std::string CImageComboBox::ItemText(int index) const {
  // A negative index, such as no selection, gives an empty string.
  if (index < 0) return {};
  const auto length = ::SendMessageW(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied = ::SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  // The text is cut to the count CB_GETLBTEXT returns, or to nothing when that call fails.
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return ToUtf8(text);
}

void CImageComboBox::DrawClosed(HDC dc, const RECT& client) {
  // White goes behind the skin, so any part the face bitmap leaves uncovered stays white.
  FillColour(dc, client, RGB(255, 255, 255));
  const bool available[4] = {bitmaps[0] != nullptr, bitmaps[1] != nullptr, bitmaps[2] != nullptr,
                             bitmaps[3] != nullptr};
  // ChooseComboFace gets which of the normal, hover, pressed and disabled slots hold bitmaps. A
  // negative face leaves only the white fill.
  const int face = ChooseComboFace(!::IsWindowEnabled(hwnd), pressed, mouseOver, available);
  if (face >= 0) DrawBitmap(dc, bitmaps[face], client, CxSkinButton::copy);
  if (::GetFocus() == hwnd && FocusMarksShown(hwnd)) {
    const RECT skin{client.left, client.top, client.left + skinSize.cx, client.top + skinSize.cy};
    // The focus mark fits the skin when there is one, and the whole client otherwise.
    DrawFocusMark(dc, skinSize.cx > 0 ? skin : client, Scale());
  }
  // current is the selection this control tracks, not a fresh CB_GETCURSEL, so the closed field
  // changes only when a selection is taken.
  const std::wstring text = ToWide(ItemText(current));
  if (text.empty()) return;
  const UiScale scale = Scale();
  const LONG left = client.left + scale.Px(10);
  // The text runs from 10 scaled pixels in up to the arrow area. std::max keeps the rectangle from
  // turning inside out in a narrow control.
  RECT textRect{left, client.top, std::max(left, client.right - scale.Px(kArrowWidth)), client.bottom};
  // The font is asked from the system control's procedure directly.
  HFONT font = reinterpret_cast<HFONT>(CSubclassedControl::OnMessage(WM_GETFONT, 0, 0));
  HGDIOBJ old = ::SelectObject(dc, font ? font : DefaultFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(51, 51, 51));
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  ::SelectObject(dc, old);
}

void CImageComboBox::DrawListItem(const DRAWITEMSTRUCT& item) {
  const int index = static_cast<int>(item.itemID);
  // Selected or focused rows get the highlight colour.
  const bool highlighted = (item.itemState & (ODS_SELECTED | ODS_FOCUS)) != 0;
  FillColour(item.hDC, item.rcItem, highlighted ? kFocusItemBackground : RGB(255, 255, 255));
  RECT textRect = item.rcItem;
  textRect.left += Scale().Px(10);
  const std::string text = ItemText(index);
  // A handler that draws the item returns true, and the default text is skipped.
  if (handler && handler->DrawComboItem(item.hDC, textRect.left, textRect.top, textRect.right, textRect.bottom, text,
                                        item.itemData)) {
    return;
  }
  const std::wstring wide = ToWide(text);
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, index == current ? kCurrentItemColour : ::GetSysColor(COLOR_GRAYTEXT));
  ::DrawTextW(item.hDC, wide.c_str(), static_cast<int>(wide.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

LRESULT CImageComboBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintDoubleBuffered(hwnd, [this](HDC back, const RECT& client) {
        DrawClosed(back, client);
        return true;
      });
      return 0;
    case WM_PRINTCLIENT: {
      RECT client{};
      ::GetClientRect(hwnd, &client);
      DrawClosed(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_ERASEBKGND:
      return TRUE;
    case WM_MOUSEMOVE:
      if (!tracking) {
        // TME_HOVER is asked as well as TME_LEAVE, with a 1 ms hover time.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_HOVER, hwnd, 1};
        tracking = ::TrackMouseEvent(&track) != FALSE;
      }
      if (!mouseOver) {
        mouseOver = true;
        ::InvalidateRect(hwnd, nullptr, FALSE);
      }
      // The break passes mouse moves on to the system control.
      break;
    case WM_MOUSEHOVER:
      if (!mouseOver) {
        mouseOver = true;
        ::InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_MOUSELEAVE:
      mouseOver = false;
      tracking = false;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      pressed = true;
      // current is refreshed on the press, so the closed field shows the selection as it stands
      // when the list opens.
      current = static_cast<int>(CSubclassedControl::OnMessage(CB_GETCURSEL, 0, 0));
      ::InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_LBUTTONUP:
      pressed = false;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_KEYDOWN:
      // Space opens or closes the list and is not passed on. WM_CHAR below drops the matching
      // space character.
      if (wParam == VK_SPACE) {
        const bool open = CSubclassedControl::OnMessage(CB_GETDROPPEDSTATE, 0, 0) != 0;
        CSubclassedControl::OnMessage(CB_SHOWDROPDOWN, open ? FALSE : TRUE, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == L' ') return 0;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ::InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case CB_SETCURSEL: {
      const LRESULT result = CSubclassedControl::OnMessage(message, wParam, lParam);
      // After a selection made by the program, current follows the control's own answer, which is
      // -1 for an invalid index.
      current = static_cast<int>(CSubclassedControl::OnMessage(CB_GETCURSEL, 0, 0));
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case CB_RESETCONTENT:
      // Emptying the list clears current before the system removes the items.
      current = -1;
      break;
    case kReflectBase + WM_COMMAND: {
      const WORD code = HIWORD(wParam);
      const bool open = CSubclassedControl::OnMessage(CB_GETDROPPEDSTATE, 0, 0) != 0;
      // While the list is open, a selection change is only a preview. current changes on
      // CBN_SELENDOK, or on a change made with the list closed, such as arrow keys on the closed
      // field.
      if (code == CBN_SELENDOK || (code == CBN_SELCHANGE && !open)) {
        current = static_cast<int>(CSubclassedControl::OnMessage(CB_GETCURSEL, 0, 0));
        ::InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case kReflectBase + WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      const int frame = Scale().Px(6);
      // The item height comes from SetSkin when that has set one, else from the skin height less a
      // 6-pixel frame, else it is 20 scaled pixels.
      measure->itemHeight = itemHeight > 0            ? static_cast<UINT>(itemHeight)
                            : skinSize.cy > frame ? static_cast<UINT>(skinSize.cy - frame)
                                                  : static_cast<UINT>(Scale().Px(20));
      return TRUE;
    }
    case kReflectBase + WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // ODS_COMBOBOXEDIT marks the closed field, which is drawn over the whole client. A negative
      // itemID, as with an empty list, draws nothing.
      if (item->itemState & ODS_COMBOBOXEDIT) {
        RECT client{};
        ::GetClientRect(hwnd, &client);
        DrawClosed(item->hDC, client);
      } else if (static_cast<int>(item->itemID) >= 0) {
        DrawListItem(*item);
      }
      return TRUE;
    }
    default:
      break;
  }
  return CSubclassedControl::OnMessage(message, wParam, lParam);
}

// ---- CPageControl ----

CPageControl::~CPageControl() {
  Destroy();
  // The page control owns both dot bitmaps.
  DeleteBitmap(dot);
  DeleteBitmap(currentDot);
}

bool CPageControl::Create(HWND parent, int id, int x, int y, int width, int height) {
  return CreateOwnControl(*this, kControlClass, "", WS_TABSTOP, x, y, width, height, parent, id);
}

namespace {

// A dot picture of the control's size at that scale: a circle of 12 (at 100 %) at (2, 2).
HBITMAP MakeDot(ColorRef colour, const UiScale& scale) {
  const int size = scale.Px(CPageControl::kDotSize);
  // 32-bit ARGB with a white clear, so the circle's anti-aliased edge blends into white.
  Gdiplus::Bitmap picture(size, size, PixelFormat32bppARGB);
  Gdiplus::Graphics graphics(&picture);
  graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::SolidBrush brush(Gdiplus::Color(255, static_cast<BYTE>(RedOf(colour)), static_cast<BYTE>(GreenOf(colour)),
                                           static_cast<BYTE>(BlueOf(colour))));
  graphics.FillEllipse(&brush, scale.Px(2), scale.Px(2), scale.Px(12), scale.Px(12));
  HBITMAP bitmap = nullptr;
  // GetHBITMAP puts the picture on a white background. A failure gives null, which BuildDots
  // reports as false.
  if (picture.GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &bitmap) != Gdiplus::Ok) return nullptr;
  return bitmap;
}

}  // namespace

bool CPageControl::BuildDots() {
  DeleteBitmap(dot);
  DeleteBitmap(currentDot);
  dot = MakeDot(kDotColour, Scale());
  currentDot = MakeDot(kCurrentDotColour, Scale());
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
  // False if either dot could not be made; DrawWnd then draws no dots.
  return dot && currentDot;
}

void CPageControl::SetPageCount(int count) {
  pageCount = std::max(0, count);
  // A current page past the new count is cleared: page 4 with a count of 3 becomes -1.
  if (currentPage >= pageCount) currentPage = -1;
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPageControl::SetCurrentPage(int index) {
  // An index out of range clears the current page.
  currentPage = index >= 0 && index < pageCount ? index : -1;
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPageControl::GoTo(int index) {
  if (index < 0) return;
  // The handler is asked before the range check, so it can veto any index, even one past the last
  // page.
  if (handler && !handler->OnPageChanging(this, index)) return;
  // a click right of the last dot moves nowhere and tells nobody
  if (index >= pageCount) return;
  currentPage = index;
  ::InvalidateRect(hwnd, nullptr, FALSE);
  // OnPageChanged comes after the dot has moved. Going to the current page again still notifies.
  if (handler) handler->OnPageChanged(this, index);
}

bool CPageControl::DrawWnd(HDC back, const RECT& client) {
  FillColour(back, client, RGB(255, 255, 255));
  const int dotSize = Scale().Px(kDotSize);
  if (pageCount > 0 && dot && currentDot) {
    const int top = client.top + ((client.bottom - client.top) - dotSize) / 2;
    for (int i = 0; i < pageCount; ++i) {
      // Dots start at x 0, one dot width apart: with a dot size of 16, page 2 covers 32 to 48.
      const RECT rect{i * dotSize, top, (i + 1) * dotSize, top + dotSize};
      DrawBitmap(back, i == currentPage ? currentDot : dot, rect, CxSkinButton::copy);
    }
  }
  if (::GetFocus() == hwnd && FocusMarksShown(hwnd)) {
    // The focus mark covers the dots, up to the client width at most.
    DrawFocusMark(back, RECT{0, 0, std::min<LONG>(client.right, pageCount * dotSize), client.bottom}, Scale());
  }
  return true;
}

LRESULT CPageControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      ::SetFocus(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      RECT client{};
      ::GetClientRect(hwnd, &client);
      // PageIndexAt maps the x position to a page from the client width and the page count. GoTo
      // ignores negative results.
      GoTo(PageIndexAt(static_cast<short>(LOWORD(lParam)), client.right, pageCount));
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      // Each key moves only when a neighbour page exists. Every key down is swallowed.
      if (wParam == VK_LEFT && currentPage > 0) GoTo(currentPage - 1);
      if (wParam == VK_RIGHT && currentPage + 1 < pageCount) GoTo(currentPage + 1);
      if (wParam == VK_HOME && pageCount > 0) GoTo(0);
      if (wParam == VK_END && pageCount > 0) GoTo(pageCount - 1);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      break;
  }
  return ICustomDrawWnd::OnMessage(message, wParam, lParam);
}

// ---- CVCEdit ----

bool CVCEdit::Create(HWND parent, int id, const std::string& text, int x, int y, int width, int height) {
  // A single-line edit that scrolls sideways. Its non-client area is filled by the band painting
  // below.
  if (!CreateControl(L"EDIT", ToWide(text), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, x, y, width,
                     height, parent, id)) {
    return false;
  }
  ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
  return true;
}

int CVCEdit::LineHeight() const {
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
  // The letters reach above and below the line, so their height stands for a full line of text.
  return static_cast<int>(MeasureText(font ? font : DefaultFont(), L"Ky", 0).cy);
}

LRESULT CVCEdit::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCALCSIZE: {
      // When wParam is FALSE, lParam is a plain RECT, and that case goes to the default handling.
      if (!wParam) break;
      auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
      RECT& rect = sizes->rgrc[0];
      const PixelRect window{rect.left, rect.top, rect.right, rect.bottom};
      // CenteredEditClient shrinks the window rectangle to a client band around one line of text.
      // The bands above and below are kept in window coordinates for WM_NCPAINT: a 30-pixel window
      // with a client from 7 to 23 gives bands 0 to 7 and 23 to 30.
      const PixelRect client = CenteredEditClient(window, LineHeight(), ::IsWindowEnabled(hwnd) != FALSE);
      const int width = window.Width();
      topBand = {0, 0, width, client.top - window.top};
      bottomBand = {0, client.bottom - window.top, width, window.Height()};
      rect = {client.left, client.top, client.right, client.bottom};
      return 0;
    }
    case WM_NCPAINT: {
      // The default non-client painting runs first. The bands and side insets are then painted
      // over in the window colour, or in the button face colour when the edit is disabled.
      const LRESULT result = CSubclassedControl::OnMessage(message, wParam, lParam);
      HDC dc = ::GetWindowDC(hwnd);
      if (dc) {
        const COLORREF colour = ::GetSysColor(::IsWindowEnabled(hwnd) ? COLOR_WINDOW : COLOR_BTNFACE);
        RECT window{};
        ::GetWindowRect(hwnd, &window);
        // The client rectangle is turned into window-relative coordinates: client to screen, then
        // minus the window origin.
        RECT client{};
        ::GetClientRect(hwnd, &client);
        ::MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
        ::OffsetRect(&client, -window.left, -window.top);
        FillColour(dc, topBand, colour);
        FillColour(dc, bottomBand, colour);
        // the side insets
        FillColour(dc, RECT{0, client.top, client.left, client.bottom}, colour);
        FillColour(dc, RECT{client.right, client.top, window.right - window.left, client.bottom}, colour);
        ::ReleaseDC(hwnd, dc);
      }
      return result;
    }
    case WM_SETFONT:
    case WM_ENABLE: {
      // A new font changes the line height, and enabling changes CenteredEditClient's input, so
      // SWP_FRAMECHANGED makes the frame be worked out again.
      const LRESULT result = CSubclassedControl::OnMessage(message, wParam, lParam);
      ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      return result;
    }
    case kReflectBase + WM_CTLCOLOREDIT:
      // The first colour request forces one frame recalculation; framed keeps it from happening
      // again.
      if (!framed) {
        framed = true;
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      }
      return 0;
    default:
      break;
  }
  return CSubclassedControl::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::View
