#include "input/script/input_global.h"

#include <algorithm>
#include <cmath>

#include "input/hardware/input_polling.h"

namespace Torvan {

namespace {

void DeadZone(float& value) {
  if (std::fabs(value) < InputGlobal::kAxisDeadZone) value = 0.0f;
}

}  // namespace

InputGlobal::InputGlobal() {
  const int controllers = Brel::InputDeviceCount();
  for (int d = 0; d <= controllers; ++d) {
    auto device = std::make_unique<Brel::InputDevice>();
    device->Initialize();
    if (d < controllers) {
      device->SetDeviceAssign(Brel::ControllerDefaultAssign(d));
    } else {
      Brel::INPUTDEVICEASSIGN keyboard = Brel::KeyboardDefaultAssign();
      std::fill(keyboard.b + 6, keyboard.b + 12, 255);  // a code that never reads as down
      keyboard.analogX = keyboard.analogY = keyboard.rotateX = keyboard.rotateY = 0;
      device->SetDeviceAssign(keyboard);
    }
    AddMember(device.get());
    devices_.push_back(std::move(device));
  }
  Clear();
}

void InputGlobal::ZeroExtras() {
  mx = my = mz = 0;
  std::fill(std::begin(s), std::end(s), 0);
}

void InputGlobal::Update() {
  mx = my = mz = 0;
  for (const auto& device : devices_) device->Update();
  InputDeviceCluster::Update();
  lastDevice = GetLastDevice();
  if (power > kStickDeadPower) {
    DeadZone(ax);
    DeadZone(ay);
  } else {
    ax = ay = 0.0f;
  }
  DeadZone(rx);
  DeadZone(ry);
  rx *= rotateRatio;
  ry *= rotateRatio;
  std::fill(std::begin(s), std::end(s), 0);
}

void InputGlobal::Clear() {
  InputDeviceCluster::Clear();
  ZeroExtras();
}

void InputGlobal::SetMapping(const Brel::INPUTDEVICEASSIGN& mapping) {
  if (mapping.device == Brel::kKeyboardDevice) {
    devices_.back()->SetDeviceAssign(mapping);
  } else if (mapping.device >= 0 && mapping.device < ControllerCount()) {
    for (int d = 0; d < ControllerCount(); ++d) {
      Brel::INPUTDEVICEASSIGN copy = mapping;
      copy.device = d;
      devices_[d]->SetDeviceAssign(copy);
    }
  }
}

}  // namespace Torvan
