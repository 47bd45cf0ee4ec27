#include "players/monitor_geometry.h"

namespace VuzErurid::AppController {

namespace {

bool Contains(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The window's offset on the source display carried over to the target display, in proportion to the
// room each display leaves beside the window. Without room on the source (the window as wide as it) the
// window starts at the target's edge.
int Carry(int offset, int srcSize, int dstSize, int size) {
  if (offset <= 0) return offset;
  const long long srcRoom = static_cast<long long>(srcSize) - size;
  if (srcRoom <= 0) return 0;
  const long long dstRoom = static_cast<long long>(dstSize) - size;
  const float scaled = static_cast<float>(offset) / static_cast<float>(srcRoom) * static_cast<float>(dstRoom);
  return static_cast<int>(scaled);
}

}  // namespace

std::vector<WindowPlacement> NextMonitorPlacements(const std::vector<Rect>& displays, int x, int y, int width,
                                                   int height, int fullscreen) {
  std::size_t src = displays.size();
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (Contains(displays[i], x, y)) {
      src = i;
      break;
    }
  }
  if (src == displays.size()) return {WindowPlacement{Rect{0, 0, width, height}, 0}};
  if (displays.size() < 2) return {};
  const Rect& from = displays[src];
  const Rect& to = displays[(src + 1) % displays.size()];
  const int toWidth = to.right - to.left;
  const int toHeight = to.bottom - to.top;
  Rect placed;
  if (width > toWidth || height > toHeight) {
    placed = to;
  } else {
    const int dx = Carry(x - from.left, from.right - from.left, toWidth, width);
    const int dy = Carry(y - from.top, from.bottom - from.top, toHeight, height);
    placed.left = to.left + dx;
    placed.top = to.top + dy;
    placed.right = placed.left + width;
    placed.bottom = placed.top + height;
    if (placed.right > to.right) {
      const int excess = placed.right - to.right;
      placed.left -= excess;
      placed.right -= excess;
    }
    if (placed.bottom > to.bottom) {
      const int excess = placed.bottom - to.bottom;
      placed.top -= excess;
      placed.bottom -= excess;
    }
  }
  if (fullscreen != 0) return {WindowPlacement{placed, 0}, WindowPlacement{placed, 1}};
  return {WindowPlacement{placed, 0}};
}

}  // namespace VuzErurid::AppController
