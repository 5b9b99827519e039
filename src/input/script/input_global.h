#pragma once
// Torvan::InputGlobal: every device at once, for menus and single-player play. It owns one logical
// device per controller present at its construction, then the keyboard, and merges them in that order.
#include <cstdint>
#include <memory>
#include <vector>

#include "input/logical/input_device.h"

namespace Torvan {

class InputGlobal : public Brel::InputDeviceCluster {
 public:
  static constexpr float kStickDeadPower = 0.3f;  // at or below: the stick reads centred
  static constexpr float kAxisDeadZone = 0.2f;    // per axis, once the stick is past the power

  InputGlobal();
  ~InputGlobal() override = default;

  void Update() override;
  void Clear() override;
  // -1: the keyboard device takes the mapping; 0 .. own controller count - 1: every own controller
  // device i takes it with device i; any other device changes nothing.
  void SetMapping(const Brel::INPUTDEVICEASSIGN& mapping);
  void EnableMouse(bool enable) { mouseEnabled_ = enable; }
  bool MouseEnabled() const { return mouseEnabled_; }
  int ControllerCount() const { return static_cast<int>(devices_.size()) - 1; }

  // Script-visible fields.
  std::int32_t lastDevice = Brel::kNoDevice;
  float rotateRatio = 1.0f;
  float rotateRatioMouse = 0.1f;  // stored only
  float rotatePowerMax = 5.0f;    // stored only
  std::int32_t mx = 0, my = 0, mz = 0;
  std::int32_t s[10] = {};

 private:
  void ZeroExtras();

  std::vector<std::unique_ptr<Brel::InputDevice>> devices_;  // controllers, then the keyboard
  bool mouseEnabled_ = false;
};

}  // namespace Torvan
