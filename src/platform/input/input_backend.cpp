#include "platform/input/input_backend.h"

#include <cstring>

#include "platform/input/dik_codes.h"

namespace vemra::platform {

bool EventKeyboard::OnWindowEvent(const WindowEvent& event) {
  switch (event.type) {
    case WindowEventType::KeyDown:
    case WindowEventType::KeyUp: {
      const std::uint8_t dik = DikFromScancode(event.scancode);
      if (dik != 0) keys_[dik] = event.type == WindowEventType::KeyDown ? 0x80 : 0;
      return true;
    }
    case WindowEventType::FocusLost:
      // Keys let go while another window has the focus send no KeyUp here.
      focused_ = false;
      std::memset(keys_, 0, sizeof keys_);
      return true;
    case WindowEventType::FocusGained: focused_ = true; return true;
    default: return false;
  }
}

bool EventKeyboard::Read(std::uint8_t* keys) const {
  if (!focused_) return false;
  std::memcpy(keys, keys_, sizeof keys_);
  return true;
}

std::uint32_t PadPacketCounter::Next(const PadGamepad& gamepad) {
  if (!seen_ || !(gamepad == last_)) ++packet_;
  seen_ = true;
  last_ = gamepad;
  return packet_;
}

}  // namespace vemra::platform
