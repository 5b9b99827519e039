#pragma once
// An input backend whose hardware is plain data, for tests, benchmarks and the headless runner: keys and
// focus come from window event records through the same rules as the SDL backend; joysticks and pads
// are set directly, or (so that threaded tests go through the poll mutex) a PadAdded record connects a
// pad with A held at user index `device` and a PadRemoved record disconnects it.
#include <array>
#include <optional>
#include <vector>

#include "platform/input/input_backend.h"

namespace vemra::platform {

class FakeInputBackend final : public InputBackend {
 public:
  struct Joystick {
    JoystickDescription description;
    JoystickReading reading;
    bool attached = true;
  };

  // A joystick present at start; returns its id.
  int AddJoystick(std::string name, std::uint32_t buttonCount, bool isPad = false);
  Joystick& JoystickAt(int id) { return joysticks_[static_cast<std::size_t>(id)]; }
  // Connects (or updates) the pad at a user index; the packet number moves when the state changes.
  void SetPad(int userIndex, const PadGamepad& gamepad);
  void RemovePad(int userIndex) { pads_[static_cast<std::size_t>(userIndex)].reset(); }
  // Key records as the window would send them, by SDL scancode.
  void Key(int scancode, bool down);

  void OnWindowEvent(const WindowEvent& event) override;
  bool ReadKeyboard(std::uint8_t* keys) override { return keyboard_.Read(keys); }
  std::vector<JoystickDescription> EnumerateJoysticks() override;
  bool ReadJoystick(int id, JoystickReading& reading) override;
  bool PadCapabilities(int userIndex) override;
  bool ReadPad(int userIndex, PadReading& reading) override;

 private:
  EventKeyboard keyboard_;
  std::vector<Joystick> joysticks_;
  std::array<std::optional<PadReading>, kPadUserCount> pads_;
  std::array<PadPacketCounter, kPadUserCount> packets_;
};

}  // namespace vemra::platform
