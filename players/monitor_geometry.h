#pragma once
// Where "changemonitor" puts the video player: the same size and relative place on the next display.
#include <vector>

#include "players/player_platform.h"

namespace VuzErurid::AppController {

struct WindowPlacement {
  Rect rect;
  int fullscreen = 0;
  bool operator==(const WindowPlacement&) const = default;
};

// The placements to send, in order (none, one, or two when full screen is restored on the target).
std::vector<WindowPlacement> NextMonitorPlacements(const std::vector<Rect>& displays, int x, int y, int width,
                                                   int height, int fullscreen);

}  // namespace VuzErurid::AppController
