/*
 * Parses a flat tag-and-text headline into lines of coloured runs, then places measured runs into
 * one centred picture. ParseColorForm walks the markup once and carries the current colour from
 * tag to tag; TrimQuotes and ParseColor turn a color attribute into a ColorRef. The caller
 * measures the runs that ParseColorForm returns and passes their sizes to PlaceColorForm, which
 * does only the arithmetic.
 */
#include "ui/markup.h"

#include <algorithm>
#include <cstdio>

namespace VuzErurid::View {

namespace {

// -1 marks a character that is not a hex digit, so ParseColor can reject the whole colour.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The words of a tag, separated by spaces (runs of spaces give no empty words).
std::vector<std::string> TagWords(const std::string& tag) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < tag.size()) {
    const std::size_t space = tag.find(' ', pos);
    const std::size_t end = space == std::string::npos ? tag.size() : space;
    if (end > pos) words.push_back(tag.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// Strips single quotes at both ends, so "'0x1a2b3c'" gives "0x1a2b3c"; a value made only of quotes
// gives an empty string, which ParseColor turns into black.
std::string TrimQuotes(const std::string& value) {
  const std::size_t first = value.find_first_not_of('\'');
  if (first == std::string::npos) return {};
  const std::size_t last = value.find_last_not_of('\'');
  return value.substr(first, last - first + 1);
}

}  // namespace

ColorRef ParseColor(const std::string& text) {
  // Any text that is not exactly eight characters long, or that does not start with lower-case
  // "0x", is black (0).
  if (text.size() != 8 || text[0] != '0' || text[1] != 'x') return 0;
  int channel[3] = {};
  for (int i = 0; i < 3; ++i) {
    const int high = HexValue(text[2 + 2 * i]);
    const int low = HexValue(text[3 + 2 * i]);
    if (high < 0 || low < 0) return 0;
    // "0x1a2b3c" gives channels 26, 43 and 60.
    channel[i] = high * 16 + low;
  }
  return MakeRgb(channel[0], channel[1], channel[2]);
}

std::string DefaultMarkupColor() {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x%02x%02x", 102, 102, 102);
  return text;
}

std::string DefaultMarkupPrefix() { return "<text color='" + DefaultMarkupColor() + "'>"; }

bool ParseColorForm(const std::string& markup, std::vector<CUtilize::ColorFormLine>& lines) {
  lines.clear();
  CUtilize::ColorFormLine line;
  ColorRef colour = 0;  // black until a tag names a colour; carried from tag to tag
  std::size_t pos = 0;
  while (pos < markup.size()) {
    if (markup[pos] != '<') {
      // text outside a "text" tag
      const std::size_t next = markup.find('<', pos);
      pos = next == std::string::npos ? markup.size() : next;
      continue;
    }
    const std::size_t close = markup.find('>', pos + 1);
    if (close == std::string::npos) break;  // an unfinished tag ends the text
    const std::vector<std::string> words = TagWords(markup.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    const std::string name = words.empty() ? std::string() : words.front();
    if (name == "text") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        const std::size_t equals = words[i].find('=');
        // Only a word whose part before '=' is exactly "color" counts. An unreadable colour sets
        // black rather than keeping the colour from before.
        if (equals != std::string::npos && words[i].compare(0, equals, "color") == 0) {
          colour = ParseColor(TrimQuotes(words[i].substr(equals + 1)));
        }
      }
      const std::size_t next = markup.find('<', pos);
      const std::size_t end = next == std::string::npos ? markup.size() : next;
      // A run stops at the next '<', so each text tag yields at most one run; an empty run is
      // dropped, but its colour still carries on to later tags.
      if (end > pos) line.push_back({colour, markup.substr(pos, end - pos)});
      pos = end;
    } else if (name == "ln") {
      // An <ln> on an empty line adds nothing, so repeated <ln> tags never make blank lines.
      if (!line.empty()) {
        lines.push_back(std::move(line));
        line.clear();
      }
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return !lines.empty();
}

ColorFormPlacement PlaceColorForm(const std::vector<ColorFormSize>& lineSizes,
                                  const std::vector<std::vector<int>>& runWidths) {
  ColorFormPlacement placement;
  int tallest = 0;
  for (const auto& size : lineSizes) {
    placement.width = std::max(placement.width, size.width);
    tallest = std::max(tallest, size.height);
  }
  // Every line takes the tallest line's height: line heights 20 and 24 give 48 in all.
  placement.height = tallest * static_cast<int>(lineSizes.size());
  for (std::size_t i = 0; i < lineSizes.size(); ++i) {
    // Centring: with widths 200 and 150, the second line starts at x 25; an odd difference rounds
    // down.
    int x = (placement.width - lineSizes[i].width) / 2;
    const int y = static_cast<int>(i) * tallest;
    // A line with no run widths gets no runs placed, but it still takes its share of the height.
    if (i >= runWidths.size()) continue;
    for (std::size_t j = 0; j < runWidths[i].size(); ++j) {
      placement.runs.push_back({i, j, x, y});
      x += runWidths[i][j];
    }
  }
  return placement;
}

}  // namespace VuzErurid::View
