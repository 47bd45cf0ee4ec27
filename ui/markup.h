#pragma once
// Coloured headline text. A marked-up text is a flat sequence of tags and text:
//   <text color='0xRRGGBB'>  starts a coloured run; its text reaches up to the next '<' (or the end);
//                           without a colour the run keeps the colour of the tag before (black first);
//   <ln>                    ends the current line (when it holds a run);
// every other tag is skipped, text outside a "text" tag is ignored and runs without text are dropped.
// Windows build their headlines as "<text color='...'>" + a language string, so a language string may
// colour words and break lines with further tags.
#include <string>
#include <vector>

#include "ui/palette.h"

namespace VuzErurid::View {

struct CUtilize {
  // One coloured run of marked-up text.
  struct _ColorFormItem {
    ColorRef color = 0;
    std::string text;
    bool operator==(const _ColorFormItem&) const = default;
  };
  using ColorFormLine = std::vector<_ColorFormItem>;
};

// "0xRRGGBB" exactly (8 characters, lower-case "0x", six hex digits) to a colour; anything else is
// black.
ColorRef ParseColor(const std::string& text);
// The headline default colour as markup colour text: "0x666666".
std::string DefaultMarkupColor();
// "<text color='0x666666'>": what a headline built from a language string starts with.
std::string DefaultMarkupPrefix();

// The lines of a marked-up text, each a list of runs; true when at least one line resulted.
bool ParseColorForm(const std::string& markup, std::vector<CUtilize::ColorFormLine>& lines);

// Where each run of a rendered headline goes. Lines are centred in the widest line and stacked at the
// height of the tallest; runs follow each other from the line's left edge.
struct ColorFormSize {
  int width = 0;
  int height = 0;
};
struct ColorFormPlacement {
  int width = 0;   // of the whole picture
  int height = 0;  // lines x tallest line
  struct Run {
    std::size_t line = 0;
    std::size_t index = 0;
    int x = 0;
    int y = 0;
  };
  std::vector<Run> runs;
};
// lineSizes[i]: the measured size of line i's runs joined; runWidths[i][j]: each run's own width.
ColorFormPlacement PlaceColorForm(const std::vector<ColorFormSize>& lineSizes,
                                  const std::vector<std::vector<int>>& runWidths);

}  // namespace VuzErurid::View
