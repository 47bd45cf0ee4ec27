/*
 * Builds and runs the diagnostics popup. One StatusWindow, a function-local static, owns both the
 * handler and the window, and ShowStatusWindow creates them on first use or after the window has
 * gone. The window pulls a StatusInfo through ISWndHandler in Refresh, which runs on activation,
 * on every paint and on each Reload click. ControllerStatus answers by asking the controller.
 * StatusLines turns that state into text blocks, which serve both as the window text and as the
 * painted content.
 */
#include "windows/status_window_win.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "windows/pages_win.h"
#include "base/text.h"
#include "ui/gdi_scoped_win.h"
#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;

constexpr int kTextLeft = 10;
constexpr int kTextTop = 30;
constexpr int kBlockGap = 10;
constexpr int kReloadPoints = 16;
constexpr int kReloadMinWidth = 160;
constexpr int kReloadHeight = 40;
constexpr int kReloadBottomMargin = 20;
constexpr int kFrameWidth = 2;
constexpr ColorRef kFrameColour = MakeRgb(204, 204, 204);
constexpr ColorRef kIdColour = MakeRgb(0, 0, 255);
constexpr ColorRef kTextColour = MakeRgb(0, 0, 0);

// The controller answers for the window.
class ControllerStatus final : public ISWndHandler {
 public:
  explicit ControllerStatus(Controller::CVuzEruridController& controller) : controller(controller) {}
  // Copies the controller's whole status over the window's copy; the window argument is not used.
  void GetStatusInfo(Controller::StatusInfo& info, CSWnd*) override { info = controller.GetStatusInfo(); }

 private:
  Controller::CVuzEruridController& controller;
};

// The handler is declared first, so the members are destroyed in reverse order: the window goes
// while the handler it points at still exists.
struct StatusWindow {
  std::unique_ptr<ControllerStatus> handler;
  std::unique_ptr<CSWnd> window;
};

StatusWindow& TheStatusWindow() {
  // Made on the first call and kept until the program exits.
  static StatusWindow status;
  return status;
}

}  // namespace

std::vector<std::string> StatusLines(const Controller::StatusInfo& info) {
  std::vector<std::string> lines;
  lines.push_back(info.pcId);
  // The protocol version is shown only once a relay address is known; before that it shows
  // question marks.
  lines.push_back("My PV : " + (info.relayAddress.empty() ? std::string("???????") : info.protocolVersion));
  lines.push_back(info.relayAddress.empty() ? std::string("0.0.0.0:0")
                                            : info.relayAddress + ":" + std::to_string(info.relayPort));
  // Two facts are joined into one block with '\n', so DrawWnd measures and wraps them together.
  lines.push_back(info.loggedIn ? "Connected Mobile PV : " + info.phoneProtocolVersion +
                                      "\nConnected Mobile Platform : " + info.phonePlatform
                                : std::string("Not Connected!"));
  lines.push_back("Network Delay ; " + std::to_string(info.networkDelay));
  return lines;
}

CSWnd::~CSWnd() { Destroy(); }

bool CSWnd::Create(HWND owner) {
  if (!CreatePopup(kWindowName, kWidth, kHeight, 0, kClass)) return false;
  // Setting GWLP_HWNDPARENT on a popup makes `owner` its owner window; with a null owner the popup
  // stays unowned.
  if (owner) ::SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  return true;
}

void CSWnd::OnCreateContents() {
  // The caption bar is made only if it has no window yet.
  if (!caption.Handle()) caption.Create(hwnd);
  // The 0,0 position is provisional; BuildReload places the button.
  reload.Create(hwnd, kReloadId, "Reload", 0, 0, kReloadMinWidth, kReloadHeight);
  BuildReload();
}

void CSWnd::BuildReload() {
  if (!reload.Handle()) return;
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const std::string label = "Reload";
  const UiFont font = GetUiFont(scale.FontPixels(kReloadPoints), true);
  // Normal, pressed and hover, in the order SetSkin takes them below.
  const ColorRef backgrounds[3] = {kPrimaryButton.normal, kPrimaryButton.pressed, kPrimaryButton.hover};
  HBITMAP faces[3] = {};
  const PixelSize least = scale.Px(PixelSize{kReloadMinWidth, kReloadHeight});
  PixelSize size = least;
  for (int i = 0; i < 3; ++i) {
    PixelSize face = least;
    faces[i] = MakeButtonBitmap(backgrounds[i], kPrimaryButton.text, font, label, face, true, scale.Px(5));
    // Only the normal face's size, as MakeButtonBitmap leaves it, is kept; it decides the region
    // and the placement.
    if (i == 0) size = face;
  }
  reload.SetSkin(faces[0], faces[1], faces[2], nullptr);
  const int corner = scale.Px(2);
  // The round-rect region clips the button to corners of scale.Px(2). At scale 1 in a
  // 600-pixel-wide client, a 160-wide face sits at x = (600 - 160) / 2 = 220, with its bottom 20
  // pixels above the client's bottom.
  SetWindowRegion(reload.Handle(), ScopedRegion(::CreateRoundRectRgn(0, 0, size.width, size.height, corner, corner)));
  ::SetWindowPos(reload.Handle(), nullptr, (client.right - size.width) / 2,
                 client.bottom - scale.Px(kReloadBottomMargin) - size.height, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSWnd::ReloadScale() {
  caption.ReloadScale();
  // After a scale change, the faces, region and place are all rebuilt.
  BuildReload();
}

bool CSWnd::OnEscape() {
  // Escape only hides; the window object stays for the next ShowStatusWindow.
  Hide();
  return true;
}

void CSWnd::OnDestroyContents() {
  caption.Destroy();
  reload.Destroy();
}

void CSWnd::OnActivate() { Refresh(); }

void CSWnd::Refresh() {
  // Without a handler, the last state read stays.
  if (handler) handler->GetStatusInfo(info, this);
  std::string text;
  // The blocks are joined by newlines, and the window text is set only when it differs, so
  // repaints do not reset it needlessly.
  for (const std::string& line : StatusLines(info)) text += (text.empty() ? "" : "\n") + line;
  if (hwnd && Text() != text) SetText(text);
}

bool CSWnd::DrawWnd(HDC back, const RECT& client) {
  // Every paint reads the state afresh, so what is drawn is never older than the paint.
  Refresh();
  FillArea(back, client, UiPalette::background);

  // One block under the other in the DC's own font (the system's, which follows the system's dpi).
  const UiScale scale = Scale();
  ::SetBkMode(back, TRANSPARENT);
  int top = scale.Px(kTextTop);
  const int left = scale.Px(kTextLeft);
  bool first = true;
  for (const std::string& line : StatusLines(info)) {
    const std::wstring wide = ToWide(line);
    RECT area{left, top, client.right - left, client.bottom};
    RECT measured = area;
    // Measuring on a copy with DT_CALCRECT gives the wrapped height: at scale 1 the first block
    // starts at 30; if it measures 16 high, the next starts at 30 + 16 + 10 = 56.
    DrawWrappedText(back, wide, measured, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
    ::SetTextColor(back, first ? kIdColour : kTextColour);
    DrawWrappedText(back, wide, area, DT_NOPREFIX | DT_WORDBREAK);
    top = measured.bottom + scale.Px(kBlockGap);
    first = false;
  }

  // A two-pixel frame along the client edges.
  const ScopedBrush frame(::CreateSolidBrush(kFrameColour));
  const int frameWidth = scale.Px(kFrameWidth);
  // Top, bottom, left and right strips; they overlap at the corners.
  const RECT edges[4] = {{client.left, client.top, client.right, client.top + frameWidth},
                         {client.left, client.bottom - frameWidth, client.right, client.bottom},
                         {client.left, client.top, client.left + frameWidth, client.bottom},
                         {client.right - frameWidth, client.top, client.right, client.bottom}};
  for (const RECT& edge : edges) ::FillRect(back, &edge, frame);
  return true;
}

LRESULT CSWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Only clicks on Reload are handled here; other commands go to the base class.
      if (LOWORD(wParam) == kReloadId && HIWORD(wParam) == BN_CLICKED) {
        Refresh();
        ::InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      }
      break;
    // Closing hides the window, as Escape does.
    case WM_CLOSE: Hide(); return 0;
    default: break;
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

void ShowStatusWindow(HWND owner, Controller::CVuzEruridController& controller) {
  StatusWindow& status = TheStatusWindow();
  // A new window is made if there was none or its system window is gone. The old object is reset
  // before the handler it points at is replaced.
  if (!status.window || !status.window->Exists()) {
    status.window.reset();
    status.handler = std::make_unique<ControllerStatus>(controller);
    auto window = std::make_unique<CSWnd>(status.handler.get());
    // On failure the new window is dropped and status.window stays empty, so the next call tries
    // again.
    if (!window->Create(owner)) return;
    status.window = std::move(window);
  }
  // An already visible window is left as it is, not brought forward.
  if (::IsWindowVisible(status.window->Handle())) return;
  status.window->Show();
}

}  // namespace VuzErurid::App
