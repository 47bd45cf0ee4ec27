#include "controller/input.h"

#include <utility>

#include "base/numbers.h"
#include "net/remote_packet.h"

namespace VuzErurid::Controller {

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

void InputControl::OnMouse(const RemotePacket& packet) {
  if (device == nullptr) return;
  const std::string action = packet.GetParam("action");
  if (action == "move") {
    const int dx = ToInt(packet.GetParam("dx"));
    const int dy = ToInt(packet.GetParam("dy"));
    const int dz = ToInt(packet.GetParam("dz"));
    if (dx != 0 || dy != 0 || dz != 0) device->MouseEvent(kMouseMove | kMouseWheel, dx, dy, dz);
    return;
  }
  const bool click = action == "click";
  const bool down = action == "down";
  const bool up = action == "up";
  if (!click && !down && !up) return;
  bool left = packet.GetParam("lclick") == "y";
  bool right = packet.GetParam("rclick") == "y";
  if (!left && !right) return;
  // The phone names the logical buttons; with swapped buttons the physical ones are the other way round.
  if (device->ButtonsSwapped()) std::swap(left, right);
  const unsigned downFlags = (left ? kMouseLeftDown : 0) | (right ? kMouseRightDown : 0);
  const unsigned upFlags = (left ? kMouseLeftUp : 0) | (right ? kMouseRightUp : 0);
  const std::lock_guard<std::mutex> guard(lock);
  if (click || down) device->MouseEvent(downFlags, 0, 0, 0);
  if (click || up) device->MouseEvent(upFlags, 0, 0, 0);
  if (down) heldButtons |= downFlags;
  if (click || up) heldButtons &= ~downFlags;
}

void InputControl::ReleaseHeldButtons() {
  if (device == nullptr) return;
  const std::lock_guard<std::mutex> guard(lock);
  if (heldButtons == 0) return;
  const unsigned upFlags = ((heldButtons & kMouseLeftDown) != 0 ? kMouseLeftUp : 0) |
                           ((heldButtons & kMouseRightDown) != 0 ? kMouseRightUp : 0);
  device->MouseEvent(upFlags, 0, 0, 0);
  heldButtons = 0;
}

void InputControl::Press(std::uint16_t key) {
  device->KeyEvent(key, false);
  device->KeyEvent(key, true);
}

void InputControl::PressWithControl(std::uint16_t key) {
  device->KeyEvent(kKeyControl, false);
  Press(key);
  device->KeyEvent(kKeyControl, true);
}

void InputControl::OnKeyboard(const RemotePacket& packet) {
  if (device == nullptr) return;
  const std::string action = packet.GetParam("action");
  if (action == "pastetext") {
    if (!packet.HasParam("text")) return;
    // Keys are pressed only when the text is really on the clipboard.
    if (device->SetClipboardText(WithCrLf(packet.GetParam("text")))) PressWithControl(kKeyV);
    return;
  }
  if (action != "specialkey") return;
  const std::string key = packet.GetParam("key");
  if (key == "enter") {
    Press(kKeyEnter);
  } else if (key == "space") {
    Press(kKeySpace);
  } else if (key == "backspace") {
    Press(kKeyDelete);  // the phone's backspace deletes after the caret
  } else if (key == "copy") {
    PressWithControl(kKeyC);
  } else if (key == "paste") {
    PressWithControl(kKeyV);
  }
}

}  // namespace VuzErurid::Controller
