#include "ui/line_break.h"

namespace VuzErurid::View {

bool HasHangul(const std::wstring& text) {
  for (const wchar_t c : text) {
    const auto u = static_cast<unsigned long>(c);
    if ((u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F) || (u >= 0xAC00 && u <= 0xD7A3)) return true;
  }
  return false;
}

namespace {

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) return parts;
    start = end + 1;
  }
}

// A word too wide for a line of its own, in pieces that fit (one character at least each); the last piece
// is left open for the words after it.
void BreakWord(const std::wstring& word, int width, const std::function<int(const std::wstring&)>& measure,
               std::vector<std::wstring>& lines, std::wstring& open) {
  std::wstring piece;
  for (const wchar_t c : word) {
    if (!piece.empty() && measure(piece + c) > width) {
      lines.push_back(piece);
      piece.clear();
    }
    piece += c;
  }
  open = piece;
}

}  // namespace

std::vector<std::wstring> BreakAtBlanks(const std::wstring& text, int width,
                                        const std::function<int(const std::wstring&)>& measure) {
  std::vector<std::wstring> lines;
  for (std::wstring paragraph : Split(text, L'\n')) {
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.pop_back();
    if (width <= 0) {
      lines.push_back(paragraph);
      continue;
    }
    std::wstring line;
    bool started = false;  // the line holds a word (an empty word stands for one of several blanks)
    for (const std::wstring& word : Split(paragraph, L' ')) {
      if (started) {
        std::wstring joined = line + L' ' + word;
        if (measure(joined) <= width) {
          line = std::move(joined);
          continue;
        }
        lines.push_back(line);  // the blank between them becomes the break
        line.clear();
      }
      if (measure(word) <= width) {
        line = word;
      } else {
        BreakWord(word, width, measure, lines, line);
      }
      started = true;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace VuzErurid::View
