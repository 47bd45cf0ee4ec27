// The pairing page's intro, relay-pending and connected states: the computer's name over a state picture.
#include "windows/pairing_page_win.h"

#include <algorithm>

#include "windows/pairing_parts_win.h"
#include "ui/dpi_win.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/paint_win.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;
using namespace PairingParts;

// Shown in place of a phone name that is empty.
constexpr const char* kUnknownDevice = "[Unknown Device]";

}  // namespace

// ---- CPairingPictureWnd ----

bool CPairingPictureWnd::Create(HWND parent, const char* name) { return CreateChild(parent, name, false); }

// The name is kept as well as set on the label, so OnCreateContents can put it on a newly created
// label.
void CPairingPictureWnd::SetComputerName(const std::string& name) {
  computerName = name;
  nameLabel.SetLabel(name);
}

void CPairingPictureWnd::OnCreateContents() {
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  const SIZE picture = PictureSize(pictureId, scale);
  // This centres the picture in the client area: a client 600 wide with a 400 wide picture gives
  // left = 100.
  const int left = (width - picture.cx) / 2;
  const int pictureTop = scale.Px(kPictureTop);
  // The name sits over the point 122 pixels right of the picture's left edge (its computer on the picture).
  nameLabel.Create(hwnd, kComputerNameLabelId, 16, true, MakeRgb(0, 0, 0), DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
  // The label runs from 0 to 2*left + 244 px, so its centre is left + 122. With left 100 at 100 %,
  // the right edge is 444 and the centre is 222. Its bottom is the picture's top, so DT_BOTTOM
  // puts the text just above the picture.
  nameLabel.Place({0, scale.Px(67), 2 * left + scale.Px(244), pictureTop});
  nameLabel.SetLabel(computerName);
  // The state gets the band from the picture's bottom edge to the client's bottom, with the
  // picture's left and width.
  MakeContents(left, picture.cx, pictureTop + picture.cy, client.bottom);
}

void CPairingPictureWnd::OnDestroyContents() {
  nameLabel.Destroy();
  FreeContents();
}

void CPairingPictureWnd::ReloadText() {
  if (!hwnd) return;
  // The contents are freed and the whole layout is run again, so texts are reloaded and buttons
  // are measured anew. Nothing happens before the window exists.
  FreeContents();
  OnCreateContents();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CPairingPictureWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  const UiScale scale = Scale();
  const SIZE picture = PictureSize(pictureId, scale);
  // The x here uses client.right, so it matches OnCreateContents' left only because the client
  // rectangle starts at 0.
  DrawPicture(back, pictureId, (client.right - picture.cx) / 2, scale.Px(kPictureTop), scale);
  DrawContents(back);
  return true;
}

LRESULT CPairingPictureWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Clicks on the request and disconnect buttons are handed to the page; all else goes to the
  // default handling.
  if (message == WM_COMMAND && PassCommandUp(hwnd, wParam, lParam, {kRequestKeyId, kDisconnectId})) return 0;
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

void CPairingPictureWnd::MakePrimaryButton(CxSkinButton& button, HWND parent, int id, const std::string& windowText,
                                           const std::string& label, int minWidth, int centre, int top) {
  // Destroying first lets a repeated layout replace the button instead of adding a second one. If
  // creation fails, there is no button.
  button.Destroy();
  const UiScale scale = WindowScale(parent);
  PixelSize size = scale.Px(PixelSize{minWidth, 40});
  if (!button.Create(parent, id, windowText, 0, top, size.width, size.height)) return;
  // The button is created at x 0, then SkinTextButton widens size to fit the label. Only then is
  // it centred, so a 190 wide button on a centre of 300 lands at x 205.
  SkinTextButton(button, kPrimaryButton, PointFont(16, true, scale), label, size, true);
  ::SetWindowPos(button.Handle(), nullptr, centre - size.width / 2, top, size.width, size.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- the intro ----

CPairingIntroWnd::~CPairingIntroWnd() { Destroy(); }

void CPairingIntroWnd::MakeContents(int left, int width, int top, int bottom) {
  const UiScale scale = Scale();
  body = LoadLangString(IDS_PAIRING_INTRO);
  const int bodyHeight = WrappedHeight(ClientDc(hwnd), PointFont(16, false, scale), body, width);
  const int buttonHeight = scale.Px(40);
  const int gap = scale.Px(10);
  const int block = bodyHeight + gap + buttonHeight;
  // Body, gap and button form one block, centred vertically below the picture. With top 235,
  // bottom 500 and a block of 90, it starts at 322. When the block is taller than the space, the
  // max pins it to the top.
  const int blockTop = top + std::max(0, (bottom - top - block) / 2);
  bodyRect = {left, blockTop, left + width, blockTop + bodyHeight};
  const int clientWidth = ClientWidth(hwnd);
  // The button is centred on the client's middle, not on the picture.
  MakePrimaryButton(request, hwnd, kRequestKeyId, "Request Pairing Key", LoadLangString(IDS_PAIRING_REQUEST_KEY), 160,
                    clientWidth / 2, bodyRect.bottom + gap);
  // The promotion strip is created once; later rebuilds only lay it out again.
  if (!promotion.Handle()) {
    promotion.Create(hwnd);
  } else {
    promotion.Layout();
  }
  // first in the Tab order, as it is first from the top
  ::SetWindowPos(promotion.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CPairingIntroWnd::FreeContents() {
  request.Destroy();
  // the promotion strip stays; it is destroyed with the window
}

void CPairingIntroWnd::ReloadText() {
  CPairingPictureWnd::ReloadText();
  promotion.ReloadText();
}

void CPairingIntroWnd::ReloadScale() {
  // A new scale needs the same full rebuild as a new language, so this reuses the base ReloadText
  // and then rescales the strip.
  CPairingPictureWnd::ReloadText();
  promotion.ReloadScale();
}

void CPairingIntroWnd::DrawContents(HDC back) {
  DrawTextIn(back, PointFont(16, false, Scale()), UiPalette::bodyText, body, bodyRect, DT_WORDBREAK | DT_CENTER);
}

// ---- relay pending ----

CPairingRelayConnectPendingWnd::~CPairingRelayConnectPendingWnd() { Destroy(); }

void CPairingRelayConnectPendingWnd::MakeContents(int left, int width, int top, int bottom) {
  body = LoadLangString(IDS_PAIRING_RELAY_PENDING);
  const int bodyHeight = WrappedHeight(ClientDc(hwnd), PointFont(16, false, Scale()), body, width);
  // Here the body alone is centred in the band below the picture.
  const int bodyTop = top + std::max(0, (bottom - top - bodyHeight) / 2);
  bodyRect = {left, bodyTop, left + width, bodyTop + bodyHeight};
}

void CPairingRelayConnectPendingWnd::DrawContents(HDC back) {
  DrawTextIn(back, PointFont(16, false, Scale()), UiPalette::bodyText, body, bodyRect, DT_WORDBREAK | DT_CENTER);
}

// ---- connected ----

CPairingConnectedWnd::~CPairingConnectedWnd() { Destroy(); }

void CPairingConnectedWnd::SetPhoneName(const std::string& name) {
  // After this, phoneName is never empty.
  phoneName = name.empty() ? std::string(kUnknownDevice) : name;
  phoneLabel.SetLabel(phoneName);
}

void CPairingConnectedWnd::MakeContents(int left, int width, int top, int bottom) {
  const UiScale scale = Scale();
  body = LoadLangString(IDS_PAIRING_CONNECTED);
  int nameHeight = 0;
  int bodyHeight = 0;
  {
    const ClientDc dc(hwnd);
    // Measuring "Ag" gives one line's height, with ascender and descender, which becomes the name
    // label's height.
    nameHeight = TextSize(dc, PointFont(20, false, scale), "Ag").cy;
    bodyHeight = WrappedHeight(dc, PointFont(16, false, scale), body, width);
  }
  const int nameGap = scale.Px(6);
  const int buttonGap = scale.Px(10);
  // The block is name, 6 px, body, 10 px and a 40 px button, all scaled.
  const int block = nameHeight + nameGap + bodyHeight + buttonGap + scale.Px(40);
  const int blockTop = top + std::max(0, (bottom - top - block) / 2);
  phoneLabel.Create(hwnd, kPhoneNameLabelId, 20, false, UiPalette::accent, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  phoneLabel.Place({left, blockTop, left + width, blockTop + nameHeight});
  // The fallback here covers the case where SetPhoneName was never called before the contents were
  // made.
  phoneLabel.SetLabel(phoneName.empty() ? std::string(kUnknownDevice) : phoneName);
  bodyRect = {left, blockTop + nameHeight + nameGap, left + width, blockTop + nameHeight + nameGap + bodyHeight};
  MakePrimaryButton(disconnect, hwnd, kDisconnectId, "Request Pairing Key", LoadLangString(IDS_PAIRING_DISCONNECT), 110,
                    ClientWidth(hwnd) / 2, bodyRect.bottom + buttonGap);
}

void CPairingConnectedWnd::FreeContents() {
  // Both the button and the phone label are destroyed, so ReloadText's rebuild creates them
  // afresh.
  disconnect.Destroy();
  phoneLabel.Destroy();
}

void CPairingConnectedWnd::DrawContents(HDC back) {
  DrawTextIn(back, PointFont(16, false, Scale()), UiPalette::bodyText, body, bodyRect, DT_WORDBREAK | DT_CENTER);
}

}  // namespace VuzErurid::App
