#include "input/script/input_functions.h"

#include <cmath>
#include <cstdint>

#include "input/hardware/input_polling.h"

namespace Torvan {

namespace {

bool IsKeyDown(SQInteger key) { return Brel::IsKeyboardKeyDown(key & 0xFF); }
bool IsPushKey(SQInteger /*key*/) { return false; }
SQInteger GetJoyNum() { return Brel::InputDeviceCount(); }

bool IsActivePad(SQInteger index) {
  return static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(Brel::InputDeviceCount());
}

SQInteger GetKeyboardState() {
  for (int key = 0; key < 256; ++key)
    if (Brel::IsKeyboardKeyDown(key)) return key;
  return -1;
}

SQInteger GetPadAxisState() {
  const int count = Brel::InputDeviceCount();
  for (int d = 0; d < count; ++d) {
    const Brel::JOYSTICKSTATE record = Brel::JoystickRecord(d);
    for (int code = Brel::kAxisCodeFirst; code <= Brel::kAxisCodeLast; ++code)
      if (std::fabs(Brel::GetJoystickAxis(&record, code)) > 0.5f) return code;
  }
  return -1;
}

SQInteger GetPadButtonState() {
  // 528 is past the last digital code and never on; it stays in the scan the functions were made with.
  constexpr int kDigitalScanLast = 528;
  const int count = Brel::InputDeviceCount();
  for (int d = 0; d < count; ++d) {
    const Brel::JOYSTICKSTATE record = Brel::JoystickRecord(d);
    for (int code = Brel::kDigitalCodeFirst; code <= kDigitalScanLast; ++code)
      if (Brel::GetJoystickButton(&record, code)) return code;
    for (int code = 0; code < 32; ++code)
      if (Brel::GetJoystickButton(&record, code)) return code;
  }
  return -1;
}

}  // namespace

void RegisterInputFunctions(Sqrat::Table& torvan) {
  torvan.Func("IsKeyDown", &IsKeyDown)
      .Func("IsPushKey", &IsPushKey)
      .Func("GetJoyNum", &GetJoyNum)
      .Func("GetPadNum", &GetJoyNum)
      .Func("IsActivePad", &IsActivePad)
      .Func("GetKeyboardState", &GetKeyboardState)
      .Func("GetPadAxisState", &GetPadAxisState)
      .Func("GetJoyAxisState", &GetPadAxisState)
      .Func("GetPadButtonState", &GetPadButtonState)
      .Func("GetJoyButtonState", &GetPadButtonState);
}

}  // namespace Torvan
