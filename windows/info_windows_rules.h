#pragma once
// The rules of the about page, the help page, the tutorial and the promotion apart from their windows:
// which update state the launcher's answer leads to and which text each state shows, which of the
// tutorial's buttons a page shows and where paging goes, and how the store buttons sit side by side.
#include <string>
#include <vector>

namespace VuzErurid::App {

// The about page's update states.
inline constexpr int kAboutIdle = 0;             // not asked yet: no text
inline constexpr int kAboutChecking = 1;         // the launcher was asked
inline constexpr int kAboutCheckFailed = 2;      // no launcher, or no usable answer
inline constexpr int kAboutUpdateAvailable = 3;  // the update button instead of a text
inline constexpr int kAboutLatest = 4;           // up to date

// The state after the launcher's answer (the wParam of its message): 1 up to date; 2 and 3 an update
// exists; anything else failed.
int AboutStateForAnswer(long long answer);
// The language string a state shows; 0 for none (states 0 and 3, and unknown states).
int AboutStateTextId(int state);

inline constexpr int kTutorialPageCount = 8;

// Which of the tutorial's buttons page `page` shows: Prev everywhere but on the first page, Next
// everywhere but on the last, Start only on the last.
struct TutorialButtons {
  bool prev = false;
  bool next = false;
  bool start = false;
  bool operator==(const TutorialButtons&) const = default;
};
TutorialButtons TutorialButtonsFor(int page);
// The page `delta` pages away from `page`, kept within the first and the last page.
int TutorialPageAfter(int page, int delta);

// Whether a language library's address may be opened: an http or https address (any case) without
// blanks, control characters or quotes. Anything else (an empty text, a file, a program) is left alone.
bool IsWebAddress(const std::string& text);

// The left edge of two items of widths a and b side by side with `gap` between them, the pair centred
// in `width` (0 when it is wider).
int CentredPairLeft(int width, int a, int b, int gap);

// A row of buttons of which some may be left out (a button whose address is empty is not shown): the left
// edges of the items of these widths, `gap` apart, the row centred in `width` (never left of 0). An item
// of width 0 is left out: its left edge is -1 and the others close up.
std::vector<int> CentredRowLefts(int width, const std::vector<int>& widths, int gap);
// The same row against the right edge, `margin` from it.
std::vector<int> RightAlignedRowLefts(int width, int margin, const std::vector<int>& widths, int gap);

}  // namespace VuzErurid::App
