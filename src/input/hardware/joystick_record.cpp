#include "input/hardware/joystick_record.h"

namespace Brel {

namespace {

const std::int32_t& AxisField(const JOYSTICKSTATE& r, int index) {
  const std::int32_t* fields[] = {&r.x, &r.y, &r.z, &r.rx, &r.ry, &r.rz, &r.hatX, &r.hatY};
  return *fields[index];
}

}  // namespace

float GetJoystickAxis(const JOYSTICKSTATE* record, int code) {
  if (record == nullptr || code < kAxisCodeFirst || code > kAxisCodeLast) return 0.0f;
  const int index = code - kAxisCodeFirst;
  const auto value = static_cast<float>(AxisField(*record, index));
  return index < 6 ? value * 0.001f : value;
}

int GetJoystickButton(const JOYSTICKSTATE* record, int code) {
  if (record == nullptr) return 0;
  const JOYSTICKSTATE& r = *record;
  if (code >= 0 && code < 32) return r.buttons[code] != 0;
  if (code >= kButtonAliasFirst && code < kButtonAliasFirst + 32)
    return r.buttons[code - kButtonAliasFirst] != 0;
  if (code < kDigitalCodeFirst || code > kDigitalCodeLast) return 0;
  const int digital = code - kDigitalCodeFirst;
  if (digital < 12) {
    // 512-517 the first three axes, 518-523 the rotations: three "greater than", then three "less than".
    const int group = digital / 6;
    const int within = digital % 6;
    const auto value = static_cast<float>(AxisField(r, group * 3 + within % 3));
    return within < 3 ? value > 500.0f : value < -500.0f;
  }
  switch (code) {
    case 524: return r.hatY < 0;
    case 525: return r.hatX > 0;
    case 526: return r.hatY > 0;
    default: return r.hatX < 0;  // 527
  }
}

void PovToHat(std::uint32_t pov, std::int32_t* hatX, std::int32_t* hatY) {
  if ((pov & 0xFFFF) == 0xFFFF) {
    *hatX = *hatY = 0;
    return;
  }
  *hatX = pov > 18000 ? -1 : (pov >= 1 && pov <= 17999 ? 1 : 0);
  *hatY = (pov < 9000 || pov > 27000) ? -1 : (pov >= 9001 && pov <= 26999 ? 1 : 0);
}

void PadToRecord(const vemra::platform::PadGamepad& pad, JOYSTICKSTATE& record) {
  using namespace vemra::platform;
  record.x = pad.thumbLX * 1000 / 32768;
  record.y = pad.thumbLY * -1000 / 32768;
  record.rx = pad.thumbRX * 1000 / 32768;
  record.ry = pad.thumbRY * -1000 / 32768;
  record.z = pad.leftTrigger * 1000 / 255;
  record.rz = pad.rightTrigger * 1000 / 255;
  const auto held = [&](std::uint16_t bit) { return (pad.buttons & bit) != 0 ? 1 : 0; };
  record.hatX = held(kPadDpadRight) - held(kPadDpadLeft);
  record.hatY = held(kPadDpadDown) - held(kPadDpadUp);
  constexpr std::uint16_t kOrder[] = {kPadA,
                                      kPadB,
                                      kPadX,
                                      kPadY,
                                      kPadStart,
                                      kPadBack,
                                      kPadLeftThumb,
                                      kPadRightThumb,
                                      kPadLeftShoulder,
                                      kPadRightShoulder};
  for (int i = 0; i < 10; ++i) record.buttons[i] = static_cast<std::uint8_t>(held(kOrder[i]));
}

}  // namespace Brel
