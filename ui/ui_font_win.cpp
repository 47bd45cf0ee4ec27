// Interface fonts through GDI.
#include <windows.h>

#include <optional>

#include "base/windows_version.h"
#include "base/text.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/ui_cache.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {

namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

}  // namespace

bool IsFontInstalled(const std::string& face) {
  const std::wstring wide = ToWide(face);
  if (wide.empty() || wide.size() >= LF_FACESIZE) return false;
  const MemoryDc dc;
  if (!dc) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wide.copy(wanted.lfFaceName, wide.size());
  bool found = false;
  ::EnumFontFamiliesExW(dc, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

std::string GetUiFontFace(bool reset) {
  static std::optional<std::string> kept;
  if (reset) kept.reset();
  if (kept) return *kept;
  std::string face = ChooseUiFontFace(IsLegacyWindows(), WindowsMajorVersion(), LoadLangString, IsFontInstalled);
  // Without a language library there is no face yet; it is asked again once one is loaded.
  if (!face.empty()) kept = face;
  return face;
}

UiFont CreateUiFont(const std::string& face, int pixelHeight, bool bold) {
  const std::wstring name = ToWide(face.empty() ? GetUiFontFace() : face);
  const int charset = UiFontCharset(LoadLangString(IDS_CHARSET));
  return ::CreateFontW(pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       static_cast<DWORD>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS,
                       name.c_str());
}

UiFont GetUiFont(int pixelHeight, bool bold, bool clear) {
  // The cache owns its fonts: each released one goes with an owner made for the moment.
  static auto& cache = *new HandleCache<std::string, HFONT>([](HFONT font) { const ScopedFont owner(font); }, false);
  if (clear) {
    cache.Clear();
    return nullptr;
  }
  return cache.Get(FontCacheKey(pixelHeight, bold), [&] { return CreateUiFont({}, pixelHeight, bold); });
}

}  // namespace VuzErurid::View
