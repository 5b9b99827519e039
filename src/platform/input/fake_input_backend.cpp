#include "platform/input/fake_input_backend.h"

namespace vemra::platform {

int FakeInputBackend::AddJoystick(std::string name, std::uint32_t buttonCount, bool isPad) {
  const int id = static_cast<int>(joysticks_.size());
  joysticks_.push_back({{id, std::move(name), buttonCount, isPad}, {}, true});
  return id;
}

void FakeInputBackend::SetPad(int userIndex, const PadGamepad& gamepad) {
  const auto index = static_cast<std::size_t>(userIndex);
  pads_[index] = PadReading{packets_[index].Next(gamepad), gamepad};
}

void FakeInputBackend::OnWindowEvent(const WindowEvent& event) {
  if (keyboard_.OnWindowEvent(event)) return;
  if (event.device < 0 || event.device >= kPadUserCount) return;
  if (event.type == WindowEventType::PadAdded) SetPad(event.device, PadGamepad{kPadA, 0, 0, 0, 0, 0, 0});
  if (event.type == WindowEventType::PadRemoved) RemovePad(event.device);
}

void FakeInputBackend::Key(int scancode, bool down) {
  WindowEvent event;
  event.type = down ? WindowEventType::KeyDown : WindowEventType::KeyUp;
  event.scancode = scancode;
  keyboard_.OnWindowEvent(event);
}

std::vector<JoystickDescription> FakeInputBackend::EnumerateJoysticks() {
  std::vector<JoystickDescription> found;
  for (const Joystick& joystick : joysticks_) found.push_back(joystick.description);
  return found;
}

bool FakeInputBackend::ReadJoystick(int id, JoystickReading& reading) {
  if (!keyboard_.Focused() || id < 0 || id >= static_cast<int>(joysticks_.size())) return false;
  const Joystick& joystick = joysticks_[static_cast<std::size_t>(id)];
  if (!joystick.attached) return false;
  reading = joystick.reading;
  return true;
}

bool FakeInputBackend::PadCapabilities(int userIndex) {
  return userIndex >= 0 && userIndex < kPadUserCount && pads_[static_cast<std::size_t>(userIndex)];
}

bool FakeInputBackend::ReadPad(int userIndex, PadReading& reading) {
  if (!PadCapabilities(userIndex)) return false;
  reading = *pads_[static_cast<std::size_t>(userIndex)];
  return true;
}

}  // namespace vemra::platform
