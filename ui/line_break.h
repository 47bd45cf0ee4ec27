#pragma once
// Line breaking for wrapped texts the skinned windows draw. The system's word break splits Korean text
// between syllables, in the middle of words; Korean is written with blanks between words, so such texts
// are broken at blanks here and handed to the system line by line.
#include <functional>
#include <string>
#include <vector>

namespace VuzErurid::View {

// True when the text holds Hangul (jamo, compatibility jamo or syllables).
bool HasHangul(const std::wstring& text);

// The text's lines no wider than `width`, broken at blanks (the blank at a break is dropped) and at the
// text's own line ends; a word wider than `width` on its own is broken between characters, one character
// at least per line. `measure` gives a piece's width. A width of 0 or less breaks only at line ends.
std::vector<std::wstring> BreakAtBlanks(const std::wstring& text, int width,
                                        const std::function<int(const std::wstring&)>& measure);

}  // namespace VuzErurid::View
