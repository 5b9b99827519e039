#pragma once
// The input hardware as the input module polls it: a keyboard read as a 256-byte snapshot by DIK code,
// plain joysticks read as a fixed joystick record (axes, four POV values, 32 buttons), and up to four
// pads read by user index 0-3 as a fixed pad record with a packet number that changes with the state.
//
// Threads: OnWindowEvent runs on the main thread, every other call on the polling thread; the caller
// serialises them with one mutex (the input module's poll mutex), so a backend needs no lock of its own.
// Joystick and pad handles open and close only in the constructor, OnWindowEvent and the destructor,
// all on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window_event.h"

namespace vemra::platform {

inline constexpr int kPadUserCount = 4;
inline constexpr int kJoystickButtonCount = 32;
inline constexpr std::uint32_t kPovCentred = 0xFFFFFFFFu;

// A plain joystick's state. Axes run -1000..1000 (y positive downwards); a POV value is in hundredths of
// a degree clockwise from up, kPovCentred when centred; a held button reads 0x80.
struct JoystickReading {
  std::int32_t x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
  std::int32_t sliders[2] = {};
  std::uint32_t pov[4] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
  std::uint8_t buttons[kJoystickButtonCount] = {};
};

// Button bits of a pad record.
enum PadButtonBits : std::uint16_t {
  kPadDpadUp = 0x0001,
  kPadDpadDown = 0x0002,
  kPadDpadLeft = 0x0004,
  kPadDpadRight = 0x0008,
  kPadStart = 0x0010,
  kPadBack = 0x0020,
  kPadLeftThumb = 0x0040,
  kPadRightThumb = 0x0080,
  kPadLeftShoulder = 0x0100,
  kPadRightShoulder = 0x0200,
  kPadA = 0x1000,
  kPadB = 0x2000,
  kPadX = 0x4000,
  kPadY = 0x8000,
};

// A pad's state: sticks -32768..32767 with y positive upwards, triggers 0..255.
struct PadGamepad {
  std::uint16_t buttons = 0;
  std::uint8_t leftTrigger = 0, rightTrigger = 0;
  std::int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
  bool operator==(const PadGamepad&) const = default;
};

struct PadReading {
  std::uint32_t packetNumber = 0;  // changes whenever the gamepad state does
  PadGamepad gamepad;
};

// A joystick present at start-up, in enumeration order.
struct JoystickDescription {
  int id = -1;  // what ReadJoystick takes
  std::string productName;
  std::uint32_t buttonCount = 0;
  bool isPad = false;  // it can also be read as a pad, through a user index
};

class InputBackend {
 public:
  virtual ~InputBackend() = default;

  // Keys, focus and device arrival and removal from the main window's event records.
  virtual void OnWindowEvent(const WindowEvent& event) = 0;
  // Brackets one poll (the SDL backend holds SDL's joystick lock across it).
  virtual void BeginPoll() {}
  virtual void EndPoll() {}

  // 256 bytes by DIK code, 0x80 while held. False while the keyboard is lost (the window has lost
  // focus); `keys` is then left as it was.
  virtual bool ReadKeyboard(std::uint8_t* keys) = 0;
  virtual std::vector<JoystickDescription> EnumerateJoysticks() = 0;
  // False while the joystick is lost (no focus) or unplugged.
  virtual bool ReadJoystick(int id, JoystickReading& reading) = 0;
  // A pad is connected at this user index.
  virtual bool PadCapabilities(int userIndex) = 0;
  // False when no pad is connected at this user index.
  virtual bool ReadPad(int userIndex, PadReading& reading) = 0;
};

// The keyboard and focus rules both backends share: a key snapshot kept from KeyDown/KeyUp records
// (unmapped keys dropped), cleared and reported lost from a FocusLost record until FocusGained. Only
// focus records change the focus, so a window that never receives one (offscreen) reads normally.
class EventKeyboard {
 public:
  // True when the event was a key or focus record.
  bool OnWindowEvent(const WindowEvent& event);
  bool Read(std::uint8_t* keys) const;
  bool Focused() const { return focused_; }

 private:
  std::uint8_t keys_[256] = {};
  bool focused_ = true;
};

// The pad packet rule: the number moves on whenever the state differs from the last one read.
class PadPacketCounter {
 public:
  std::uint32_t Next(const PadGamepad& gamepad);
  void Reset() { seen_ = false; }

 private:
  PadGamepad last_{};
  std::uint32_t packet_ = 0;
  bool seen_ = false;
};

}  // namespace vemra::platform
