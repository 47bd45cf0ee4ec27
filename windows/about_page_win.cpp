/*
 * Builds and runs the about page. OnCreateContents makes the skin buttons and text lines once,
 * then Build lays them out from the logo downwards: the version line, the state row and the store
 * buttons, with the footer pinned to the client bottom. ApplyState decides whether the state row
 * shows text or the update button. OnActivate asks the launcher for an update check each time the
 * page comes up. The answer arrives later as UM_ABOUT_UPDATE_STATE, and ReloadText repeats Build
 * and ApplyState after a language change.
 */
#include "windows/about_page_win.h"

#include <algorithm>

#include "windows/program_windows_win.h"
#include "windows/info_windows_rules.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/skin_pictures.h"
#include "ui/ui_bitmaps.h"

namespace VuzErurid::App {

using namespace View;

namespace {

// Sizes in points or pixels at 100 %; every use goes through PointFont or scale.Px.
constexpr int kVersionPoints = 16;
constexpr int kStatePoints = 13;
constexpr int kFooterPoints = 12;
constexpr int kUpdatePoints = 16;
constexpr int kUpdateHeight = 36;
constexpr int kGapBelowLogo = 10;
constexpr int kGapBelowVersion = 12;
constexpr int kGapAboveStores = 16;
constexpr int kFooterMargin = 20;

}  // namespace

// languages may be null; LanguageCode then yields an empty code.
CAboutWnd::CAboutWnd(const PageContext& context) : languages(context.languages), launcher(context.updateLauncher) {}

CAboutWnd::~CAboutWnd() { Destroy(); }

bool CAboutWnd::Create(HWND host) { return CreateChild(host, kAboutPageName, false); }

std::string CAboutWnd::LanguageCode() const { return languages ? languages->CurrentCode() : std::string(); }

void CAboutWnd::OnCreateContents() {
  // The version is read at each content creation; without an ownVersion callback the version text
  // stays empty.
  version = launcher.ownVersion ? launcher.ownVersion() : std::string();
  // Each control is made only while it has no handle, so a repeated OnCreateContents keeps the
  // existing windows; Build then gives them their real positions and sizes.
  if (!update.Handle()) update.Create(hwnd, kUpdateId, "Application Update", 0, 0, 10, kUpdateHeight);
  if (!googlePlay.Handle()) googlePlay.Create(hwnd, kGooglePlayId, "GooglePlay", 0, 0, 150, 44);
  if (!appStore.Handle()) appStore.Create(hwnd, kAppStoreId, "AppStore", 0, 0, 150, 44);
  if (!versionLine.Handle()) versionLine.Create(hwnd, kVersionLineId, 0, 0, 10, 10);
  if (!stateLine.Handle()) stateLine.Create(hwnd, kStateLineId, 0, 0, 10, 10);
  if (!footerLine.Handle()) footerLine.Create(hwnd, kFooterLineId, 0, 0, 10, 10);
  Build();
  ::ShowWindow(update.Handle(), SW_HIDE);
  // Runs after the hide, so the update button reappears only if the current state offers an
  // update.
  ApplyState();
}

// Texts, the update button's faces and the layout.
void CAboutWnd::Build() {
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left;

  googlePlay.SetSkin(SkinImageBitmap(IDP_SKIN_GOOGLE_PLAY_NORMAL, scale),
                     SkinImageBitmap(IDP_SKIN_GOOGLE_PLAY_DOWN, scale),
                     SkinImageBitmap(IDP_SKIN_GOOGLE_PLAY_OVER, scale), nullptr);
  appStore.SetSkin(SkinImageBitmap(IDP_SKIN_APP_STORE_NORMAL, scale), SkinImageBitmap(IDP_SKIN_APP_STORE_DOWN, scale),
                   SkinImageBitmap(IDP_SKIN_APP_STORE_OVER, scale), nullptr);

  const SIZE logo = SkinPictureSize(IDP_SKIN_ABOUT_LOGO, scale);
  const int logoTop = scale.Px(kLogoTop);
  // The logo is centred horizontally; e.g. width 600 and logo 200 px wide give x 200.
  logoAt = POINT{(width - logo.cx) / 2, logoTop};

  versionLine.SetRuns(
      {TextRun{LoadLangString(IDS_ABOUT_VERSION), UiPalette::secondaryText}, TextRun{version, UiPalette::accent}},
      PointFont(kVersionPoints, false, scale), scale.Px(3));
  const int versionTop = logoTop + logo.cy + scale.Px(kGapBelowLogo);
  const int versionHeight = versionLine.LineHeight() + scale.Px(4);
  ::MoveWindow(versionLine.Handle(), 0, versionTop, width, versionHeight, FALSE);

  HBITMAP faces[3] = {};
  SIZE button{};
  MakePrimaryButtonFaces(LoadLangString(IDS_ABOUT_UPDATE), kUpdatePoints, 0, kUpdateHeight, faces, button, scale);
  update.SetSkin(faces[0], faces[1], faces[2], nullptr);

  // Sets the line's own current text again, only to give it the font of the current scale.
  stateLine.SetText(stateLine.Text(), UiPalette::secondaryText, PointFont(kStatePoints, false, scale));
  const int stateTop = versionTop + versionHeight + scale.Px(kGapBelowVersion);
  // The row is at least as tall as the update button, because the button and the state text take
  // turns in the same row; e.g. at 100 % with a line height of 20 the row is max(36, 24) = 36.
  const int rowHeight = std::max<int>(scale.Px(kUpdateHeight), stateLine.LineHeight() + scale.Px(4));
  stateRow = RECT{0, stateTop, width, stateTop + rowHeight};
  ::MoveWindow(stateLine.Handle(), 0, stateTop, width, rowHeight, FALSE);
  ::SetWindowPos(update.Handle(), nullptr, (width - button.cx) / 2, stateTop + (rowHeight - button.cy) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  // (the language may have changed: its store addresses decide which buttons show)
  PlaceStoreButtons(googlePlay.Handle(), appStore.Handle(), width, stateRow.bottom + scale.Px(kGapAboveStores),
                    scale.Px(kStoreGap));

  footerLine.SetText(LoadLangString(IDS_ABOUT_FOOTER), UiPalette::secondaryText,
                     PointFont(kFooterPoints, false, scale));
  // The footer hangs from the client bottom and does not depend on the content above it.
  const int footerHeight = footerLine.LineHeight() + scale.Px(4);
  ::MoveWindow(footerLine.Handle(), 0, client.bottom - scale.Px(kFooterMargin) - footerHeight, width, footerHeight,
               FALSE);
}

void CAboutWnd::ApplyState() {
  // A text id of 0 leaves the state line empty.
  const int textId = AboutStateTextId(state);
  stateLine.SetText(textId != 0 ? LoadLangString(textId) : std::string(), UiPalette::secondaryText,
                    PointFont(kStatePoints, false, Scale()));
  // The row shows either the state text or the update button, not both.
  const bool offered = state == kAboutUpdateAvailable;
  ::ShowWindow(stateLine.Handle(), offered ? SW_HIDE : SW_SHOW);
  ::ShowWindow(update.Handle(), offered ? SW_SHOW : SW_HIDE);
}

void CAboutWnd::OnActivate() {
  const std::string code = LanguageCode();
  // With no askForUpdate callback, or a false answer, the page shows the failed state at once;
  // otherwise it shows checking until UM_ABOUT_UPDATE_STATE arrives.
  const bool asked = launcher.askForUpdate && launcher.askForUpdate(hwnd, code);
  state = asked ? kAboutChecking : kAboutCheckFailed;
  ApplyState();
}

void CAboutWnd::StartUpdate() {
  const std::string code = LanguageCode();
  // If the update starts, nothing more happens; a missing callback or a failed run ends in a
  // message box over the root window.
  if (launcher.runUpdate && launcher.runUpdate(code)) return;
  ZunMessageBox(::GetAncestor(hwnd, GA_ROOT), LoadLangString(IDS_UPDATER_FAILED), LoadLangString(IDS_MESSAGE_TITLE),
                MB_OK);
}

void CAboutWnd::OnDestroyContents() {
  update.Destroy();
  googlePlay.Destroy();
  appStore.Destroy();
  versionLine.Destroy();
  stateLine.Destroy();
  footerLine.Destroy();
}

void CAboutWnd::ReloadText() {
  // Before creation there is nothing to lay out.
  if (!hwnd) return;
  Build();
  ApplyState();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

// The child controls draw themselves; the page paints only the background and the logo at the
// point Build computed.
bool CAboutWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  DrawSkinPicture(back, IDP_SKIN_ABOUT_LOGO, logoAt.x, logoAt.y, Scale());
  return true;
}

LRESULT CAboutWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_ABOUT_UPDATE_STATE) {
    // wParam carries the launcher's answer; AboutStateForAnswer maps it to one of the page's
    // states.
    state = AboutStateForAnswer(static_cast<long long>(wParam));
    ApplyState();
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kUpdateId:
        // A click that arrives while the button is hidden starts nothing.
        if (::IsWindowVisible(update.Handle())) StartUpdate();
        return 0;
      case kGooglePlayId: OpenLanguageAddress(IDS_URL_ANDROID_STORE); return 0;
      case kAppStoreId: OpenLanguageAddress(IDS_URL_IOS_STORE); return 0;
      default: break;
    }
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

std::unique_ptr<IVuzEruridWnd> CreateAboutPage(HWND host, const PageContext& context) {
  auto page = std::make_unique<CAboutWnd>(context);
  // A page whose window cannot be created is freed, and the caller gets null.
  if (!page->Create(host)) return nullptr;
  return page;
}

}  // namespace VuzErurid::App
