#pragma once
// The input backend over SDL2: keys from the window's event records (SDL_PushEvent never updates SDL's
// own key table), game controllers as pads and every other joystick as a plain joystick.
//
// Pads take the lowest free user index 0-3 when they are opened (at start in SDL's order, later when
// they arrive); an unplugged pad frees its index. A fifth controller present at start is read as a
// plain joystick. Plain joysticks are fixed at start: one that arrives later is not opened.
#include <memory>
#include <string>

#include "platform/input/input_backend.h"

namespace vemra::platform {

class SdlInputBackend final : public InputBackend {
 public:
  // Main thread. Brings up SDL's game controller subsystem, with background events allowed (without
  // them SDL ignores every pad while the window lacks focus, as an offscreen window always does), and
  // opens the devices present now. When SDL refuses the subsystem, `error` says why and the backend
  // reads the keyboard alone.
  static std::unique_ptr<SdlInputBackend> Create(std::string* error = nullptr);
  // Main thread: closes every handle and the subsystem.
  ~SdlInputBackend() override;
  SdlInputBackend(const SdlInputBackend&) = delete;
  SdlInputBackend& operator=(const SdlInputBackend&) = delete;

  void OnWindowEvent(const WindowEvent& event) override;
  void BeginPoll() override;
  void EndPoll() override;
  bool ReadKeyboard(std::uint8_t* keys) override;
  std::vector<JoystickDescription> EnumerateJoysticks() override;
  bool ReadJoystick(int id, JoystickReading& reading) override;
  bool PadCapabilities(int userIndex) override;
  bool ReadPad(int userIndex, PadReading& reading) override;

 private:
  struct Devices;
  SdlInputBackend();

  std::unique_ptr<Devices> devices_;
  EventKeyboard keyboard_;
  bool padsUp_ = false;
};

}  // namespace vemra::platform
