/*
 * Pure functions behind the info pages. They map the launcher's numeric answer to an about state
 * and that state to a language string, clamp tutorial paging, screen addresses before they are
 * opened, and compute left edges for rows of buttons. Rows are built in two steps: RowFromZero
 * packs the shown items from 0 and totals their width, then Shifted moves every placed item by one
 * offset. Centring and right alignment therefore share one packing rule.
 */
#include "windows/info_windows_rules.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/text.h"
#include "ui/language_ids.h"

namespace VuzErurid::App {

int AboutStateForAnswer(long long answer) {
  if (answer == 1) return kAboutLatest;
  if (answer == 2 || answer == 3) return kAboutUpdateAvailable;
  return kAboutCheckFailed;
}

int AboutStateTextId(int state) {
  switch (state) {
    case kAboutChecking: return IDS_ABOUT_CHECKING;
    case kAboutCheckFailed: return IDS_ABOUT_CHECK_FAILED;
    case kAboutLatest: return IDS_ABOUT_LATEST;
    default: return 0;
  }
}

// With 8 pages last is 7: page 0 gives {false, true, false} and page 7 gives {true, false, true}.
TutorialButtons TutorialButtonsFor(int page) {
  const int last = kTutorialPageCount - 1;
  return {page > 0, page < last, page == last};
}

// E.g. page 6 with delta 5 becomes 7, and page 1 with delta -3 becomes 0.
int TutorialPageAfter(int page, int delta) { return std::clamp(page + delta, 0, kTutorialPageCount - 1); }

bool IsWebAddress(const std::string& text) {
  std::size_t scheme = 0;
  if (StartsWithNoCase(text, "https://")) {
    scheme = 8;
  } else if (StartsWithNoCase(text, "http://")) {
    scheme = 7;
  }
  if (scheme == 0 || text.size() <= scheme) return false;
  for (const char c : text) {
    // Any byte up to 0x20 (controls and the blank) or a double quote anywhere rejects the whole
    // text; bytes from 0x80 up pass.
    if (static_cast<unsigned char>(c) <= 0x20 || c == '"') return false;
  }
  return true;
}

// E.g. width 600, a 200, b 150, gap 10: (600 - 360) / 2 = 120.
int CentredPairLeft(int width, int a, int b, int gap) { return std::max(0, (width - (a + gap + b)) / 2); }

namespace {

// The row's width and its items' lefts from 0 (left-out items -1).
std::vector<int> RowFromZero(const std::vector<int>& widths, int gap, int& total) {
  std::vector<int> lefts(widths.size(), -1);
  total = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (widths[i] <= 0) continue;
    // The gap goes only between placed items, so a skipped item leaves none: widths {100, 0, 50}
    // with gap 10 give lefts {0, -1, 110} and total 160.
    if (total > 0) total += gap;
    lefts[i] = total;
    total += widths[i];
  }
  return lefts;
}

std::vector<int> Shifted(std::vector<int> lefts, int by) {
  for (int& left : lefts) {
    // -1 marks a left-out item and stays as it is.
    if (left >= 0) left += by;
  }
  return lefts;
}

}  // namespace

std::vector<int> CentredRowLefts(int width, const std::vector<int>& widths, int gap) {
  int total = 0;
  std::vector<int> lefts = RowFromZero(widths, gap, total);
  // Width 300 with the row above: offset (300 - 160) / 2 = 70, lefts {70, -1, 180}.
  return Shifted(std::move(lefts), std::max(0, (width - total) / 2));
}

std::vector<int> RightAlignedRowLefts(int width, int margin, const std::vector<int>& widths, int gap) {
  int total = 0;
  std::vector<int> lefts = RowFromZero(widths, gap, total);
  // Clamped at 0, so a row wider than width - margin starts at the left edge rather than off it.
  return Shifted(std::move(lefts), std::max(0, width - margin - total));
}

}  // namespace VuzErurid::App
