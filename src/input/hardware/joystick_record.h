#pragma once
// The joystick record every reader of a controller uses, and the input codes that address one of its
// inputs:
//   0-31      button held                      (axis value 0)
//   256-261   axis value x, y, z, rx, ry, rz × 0.001, so -1.0..1.0 with y downwards
//   262, 263  axis value hatX, hatY as -1, 0 or 1
//   512-517   x, y, z > 500, then x, y, z < -500 (strict: exactly 500 is off)
//   518-523   rx, ry, rz > 500, then rx, ry, rz < -500
//   524-527   hat up, right, down, left
//   768-799   button (code - 768) held
// Any other code, negative ones included, reads 0 / off.
#include <cstdint>

#include "platform/input/input_backend.h"

namespace Brel {

struct JOYSTICKSTATE {
  std::int32_t x, y, z, rx, ry, rz;  // -1000..1000; y and ry positive downwards
  std::int32_t hatX;                 // -1 left, 0 centre, +1 right
  std::int32_t hatY;                 // -1 up, 0 centre, +1 down
  std::uint8_t buttons[32];          // non-zero while held
};

inline constexpr int kAxisCodeFirst = 256;
inline constexpr int kAxisCodeLast = 263;
inline constexpr int kDigitalCodeFirst = 512;
inline constexpr int kDigitalCodeLast = 527;
inline constexpr int kButtonAliasFirst = 768;

float GetJoystickAxis(const JOYSTICKSTATE* record, int code);
// Non-zero while the input is on; 0 for a null record.
int GetJoystickButton(const JOYSTICKSTATE* record, int code);

// A POV value (hundredths of a degree clockwise from up; low 16 bits 0xFFFF when centred) as a hat.
void PovToHat(std::uint32_t pov, std::int32_t* hatX, std::int32_t* hatY);
// A pad's state as a record: sticks and triggers to -1000..1000 / 0..1000 (truncating), y downwards,
// d-pad to the hat, buttons 0-9 = A B X Y Start Back LS RS LB RB as 1. Buttons 10-31 are left alone.
void PadToRecord(const vemra::platform::PadGamepad& pad, JOYSTICKSTATE& record);

}  // namespace Brel
