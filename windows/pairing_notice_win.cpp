// The notice over the pairing page: pairing paused (until when, why) with the resume button, and the
// pairings that failed since the last success.
#include "windows/pairing_page_win.h"

#include <algorithm>

#include "windows/pairing_parts_win.h"
#include "base/text.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/paint_win.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;
using namespace PairingParts;

}  // namespace

// ---- the notice ----

CPairingNoticeWnd::~CPairingNoticeWnd() { Destroy(); }

bool CPairingNoticeWnd::Create(HWND parent) {
  if (!CreateChild(parent, kPairingNoticeName, false)) return false;
  // Laid out right away, so the notice has a size before any lines are set.
  Layout();
  return true;
}

// The height follows the texts, so each change lays the window out again.
void CPairingNoticeWnd::SetLines(const std::string& pausedLine, const std::string& failedLine) {
  paused = pausedLine;
  failed = failedLine;
  pausedLabel.SetLabel(paused);
  failedLabel.SetLabel(failed);
  Layout();
}

void CPairingNoticeWnd::OnCreateContents() {
  pausedLabel.Create(hwnd, kPausedLabelId, 10, true, UiPalette::accent, DT_WORDBREAK | DT_LEFT);
  pausedLabel.SetBackground(UiPalette::promotionBackground);
  failedLabel.Create(hwnd, kFailedLabelId, 10, false, UiPalette::secondaryText, DT_WORDBREAK | DT_LEFT);
  failedLabel.SetBackground(UiPalette::promotionBackground);
  // Makes the resume button and lays out.
  ReloadText();
}

void CPairingNoticeWnd::ReloadText() {
  if (!hwnd) return;
  const UiScale scale = Scale();
  const std::string label = LoadLangString(IDS_PAIRING_RESUME);
  const PixelSize buttonSize = scale.Px(PixelSize{110, 30});
  // The button is created once; on each reload it is relabelled and reskinned.
  if (!resume.Handle()) resume.Create(hwnd, kResumePairingId, label, 0, 0, buttonSize.width, buttonSize.height);
  if (resume.Handle()) {
    ::SetWindowTextW(resume.Handle(), ToWide(label).c_str());
    PixelSize size = buttonSize;
    SkinTextButton(resume, kPrimaryButton, PointFont(12, true, scale), label, size, true);
  }
  Layout();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

// Takes the parent's width. The text column is on the left; the resume button sits at the right
// only while there is a paused line. Example at scale 1: paused text 20 high and failed text 15
// high give between = 2 and block = 37. The height is clamp(49, kMinHeight, kMaxHeight), and the
// block is centred in it.
void CPairingNoticeWnd::Layout() {
  HWND parent = hwnd ? ::GetParent(hwnd) : nullptr;
  if (!parent) return;
  const UiScale scale = Scale();
  const int width = ClientWidth(parent);
  const int margin = scale.Px(20);
  const int gap = scale.Px(12);
  const bool withButton = !paused.empty() && resume.Handle();
  const SIZE buttonSize = withButton ? WindowSize(resume.Handle()) : SIZE{0, 0};
  // Without the button, the text runs to the right margin.
  const int textRight = withButton ? width - margin - buttonSize.cx - gap : width - margin;
  const int textWidth = std::max(1, textRight - margin);
  int pausedHeight = 0;
  int failedHeight = 0;
  {
    const ClientDc dc(parent);
    if (!paused.empty()) pausedHeight = WrappedHeight(dc, PointFont(10, true, scale), paused, textWidth);
    if (!failed.empty()) failedHeight = WrappedHeight(dc, PointFont(10, false, scale), failed, textWidth);
  }
  // The 2-pixel gap is used only when both lines are present.
  const int between = pausedHeight > 0 && failedHeight > 0 ? scale.Px(2) : 0;
  const int block = pausedHeight + between + failedHeight;
  const int height = std::clamp(block + scale.Px(12), scale.Px(kMinHeight), scale.Px(kMaxHeight));
  ::SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  const int top = std::max(0, (height - block) / 2);
  pausedLabel.Place({margin, top, textRight, top + pausedHeight});
  failedLabel.Place({margin, top + pausedHeight + between, textRight, top + pausedHeight + between + failedHeight});
  if (resume.Handle()) {
    ::SetWindowPos(resume.Handle(), nullptr, width - margin - buttonSize.cx, (height - buttonSize.cy) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With no paused line the resume button is hidden, but it is still positioned.
    ShowChild(resume.Handle(), withButton);
  }
}

void CPairingNoticeWnd::OnDestroyContents() {
  pausedLabel.Destroy();
  failedLabel.Destroy();
  resume.Destroy();
}

bool CPairingNoticeWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::promotionBackground);
  return true;
}

LRESULT CPairingNoticeWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Resume clicks are passed up to the page.
  if (message == WM_COMMAND && PassCommandUp(hwnd, wParam, lParam, {kResumePairingId})) return 0;
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::App
