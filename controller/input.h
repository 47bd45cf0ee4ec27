#pragma once
// The phone as touch-pad and keyboard: "mouse" and "keyboard" turned into input events of the desktop
// session the program runs in.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/virtual_keys.h"

namespace VuzErurid::Controller {

class RemotePacket;

// Mouse event flags, as the system's input functions take them.
constexpr unsigned kMouseMove = 0x0001;
constexpr unsigned kMouseLeftDown = 0x0002;
constexpr unsigned kMouseLeftUp = 0x0004;
constexpr unsigned kMouseRightDown = 0x0008;
constexpr unsigned kMouseRightUp = 0x0010;
constexpr unsigned kMouseWheel = 0x0800;

// Where the events go: the system's input queue and clipboard, or a recorder in tests.
class IInputDevice {
 public:
  virtual ~IInputDevice() = default;
  // True when the system has the primary and secondary mouse buttons swapped.
  virtual bool ButtonsSwapped() = 0;
  // One mouse event: relative motion dx, dy and wheel amount with the flags above.
  virtual void MouseEvent(unsigned flags, int dx, int dy, int wheel) = 0;
  virtual void KeyEvent(std::uint16_t virtualKey, bool up) = 0;
  // Puts UTF-8 text on the clipboard as Unicode text; false when the clipboard could not be opened or set.
  // The clipboard is closed again on every path.
  virtual bool SetClipboardText(const std::string& text) = 0;
};

// The system's own device (SendInput and the clipboard on Windows); null where there is none.
std::unique_ptr<IInputDevice> CreateSystemInputDevice();

// Replaces every line feed by carriage return and line feed.
std::string WithCrLf(const std::string& text);

class InputControl {
 public:
  explicit InputControl(IInputDevice* device) : device(device) {}

  void OnMouse(const RemotePacket& packet);
  void OnKeyboard(const RemotePacket& packet);
  // Releases the buttons that "down" pressed and no "up" released yet (the session ended).
  void ReleaseHeldButtons();

 private:
  void Press(std::uint16_t key);
  void PressWithControl(std::uint16_t key);

  IInputDevice* const device;
  std::mutex lock;
  unsigned heldButtons = 0;  // down flags of the physical buttons held by "down"
};

}  // namespace VuzErurid::Controller
