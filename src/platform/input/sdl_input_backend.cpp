#include "platform/input/sdl_input_backend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>

namespace vemra::platform {

namespace {

constexpr int kAxisCount = 6;

struct Device {
  SDL_JoystickID instanceId = -1;
  SDL_Joystick* joystick = nullptr;  // null once unplugged
  SDL_GameController* controller = nullptr;
  int userIndex = -1;
  bool atStart = false;
  std::string name;
  std::uint32_t buttonCount = 0;
};

std::int32_t ScaleAxis(Sint16 value) {
  return std::clamp(static_cast<std::int32_t>(value) * 1000 / 32767, -1000, 1000);
}

// SDL's y axes grow downwards, a pad's upwards; -(-32768) does not fit and is clamped.
std::int16_t Negated(Sint16 value) {
  return static_cast<std::int16_t>(std::min(-static_cast<std::int32_t>(value), 32767));
}

std::uint8_t ScaleTrigger(Sint16 value) {
  return static_cast<std::uint8_t>(std::clamp(static_cast<std::int32_t>(value), 0, 32767) * 255 / 32767);
}

std::uint32_t PovOfHat(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kPovCentred;
  }
}

}  // namespace

struct SdlInputBackend::Devices {
  std::vector<Device> list;
  std::array<int, kPadUserCount> users{-1, -1, -1, -1};  // index into list per user index
  std::array<PadPacketCounter, kPadUserCount> packets;

  Device* FindOpen(SDL_JoystickID id) {
    for (Device& device : list)
      if (device.joystick != nullptr && device.instanceId == id) return &device;
    return nullptr;
  }

  int FreeUserIndex() const {
    for (int i = 0; i < kPadUserCount; ++i)
      if (users[i] < 0) return i;
    return -1;
  }

  void Open(int deviceIndex, bool atStart) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0 || FindOpen(id) != nullptr) return;
    Device device;
    device.instanceId = id;
    device.atStart = atStart;
    if (SDL_IsGameController(deviceIndex)) {
      const int user = FreeUserIndex();
      if (user < 0 && !atStart) return;  // four pads are connected already
      device.controller = SDL_GameControllerOpen(deviceIndex);
      if (device.controller == nullptr) return;
      device.joystick = SDL_GameControllerGetJoystick(device.controller);
      device.userIndex = user;
    } else {
      if (!atStart) return;
      device.joystick = SDL_JoystickOpen(deviceIndex);
      if (device.joystick == nullptr) return;
    }
    const char* name = SDL_JoystickName(device.joystick);
    device.name = name ? name : "";
    device.buttonCount = static_cast<std::uint32_t>(std::max(SDL_JoystickNumButtons(device.joystick), 0));
    if (device.userIndex >= 0) {
      users[device.userIndex] = static_cast<int>(list.size());
      packets[device.userIndex].Reset();
    }
    list.push_back(std::move(device));
  }

  void Close(Device& device) {
    if (device.controller != nullptr)
      SDL_GameControllerClose(device.controller);
    else if (device.joystick != nullptr)
      SDL_JoystickClose(device.joystick);
    device.controller = nullptr;
    device.joystick = nullptr;
    if (device.userIndex >= 0) users[device.userIndex] = -1;
    device.userIndex = -1;
  }

  SDL_GameController* Pad(int userIndex) {
    if (userIndex < 0 || userIndex >= kPadUserCount || users[userIndex] < 0) return nullptr;
    Device& device = list[users[userIndex]];
    if (!SDL_GameControllerGetAttached(device.controller)) return nullptr;
    return device.controller;
  }
};

std::unique_ptr<SdlInputBackend> SdlInputBackend::Create(std::string* error) {
  std::unique_ptr<SdlInputBackend> backend(new SdlInputBackend());
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    // The keyboard still works: it reads the window's events.
    if (error) *error = std::string("SDL game controllers: ") + SDL_GetError();
    return backend;
  }
  backend->padsUp_ = true;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) backend->devices_->Open(i, true);
  return backend;
}

SdlInputBackend::SdlInputBackend() : devices_(std::make_unique<Devices>()) {}

SdlInputBackend::~SdlInputBackend() {
  if (!padsUp_) return;
  for (Device& device : devices_->list) devices_->Close(device);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlInputBackend::OnWindowEvent(const WindowEvent& event) {
  if (keyboard_.OnWindowEvent(event)) return;
  if (event.type == WindowEventType::PadAdded && padsUp_) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == event.device) {
        devices_->Open(i, false);
        break;
      }
    }
  } else if (event.type == WindowEventType::PadRemoved) {
    if (Device* device = devices_->FindOpen(event.device)) devices_->Close(*device);
  }
}

void SdlInputBackend::BeginPoll() { SDL_LockJoysticks(); }
void SdlInputBackend::EndPoll() { SDL_UnlockJoysticks(); }

bool SdlInputBackend::ReadKeyboard(std::uint8_t* keys) { return keyboard_.Read(keys); }

std::vector<JoystickDescription> SdlInputBackend::EnumerateJoysticks() {
  std::vector<JoystickDescription> found;
  for (std::size_t i = 0; i < devices_->list.size(); ++i) {
    const Device& device = devices_->list[i];
    if (!device.atStart || device.joystick == nullptr) continue;
    found.push_back({static_cast<int>(i), device.name, device.buttonCount, device.controller != nullptr});
  }
  return found;
}

bool SdlInputBackend::ReadJoystick(int id, JoystickReading& reading) {
  // Plain joysticks belong to the foreground window, as the keyboard does.
  if (!keyboard_.Focused() || id < 0 || id >= static_cast<int>(devices_->list.size())) return false;
  SDL_Joystick* joystick = devices_->list[id].joystick;
  if (joystick == nullptr || !SDL_JoystickGetAttached(joystick)) return false;
  reading = JoystickReading{};
  std::int32_t* axes[kAxisCount] = {&reading.x,  &reading.y,  &reading.z,
                                    &reading.rx, &reading.ry, &reading.rz};
  const int axisCount = std::min(SDL_JoystickNumAxes(joystick), kAxisCount);
  for (int i = 0; i < axisCount; ++i) *axes[i] = ScaleAxis(SDL_JoystickGetAxis(joystick, i));
  if (SDL_JoystickNumHats(joystick) > 0) reading.pov[0] = PovOfHat(SDL_JoystickGetHat(joystick, 0));
  const int buttonCount = std::min(SDL_JoystickNumButtons(joystick), kJoystickButtonCount);
  for (int i = 0; i < buttonCount; ++i) reading.buttons[i] = SDL_JoystickGetButton(joystick, i) ? 0x80 : 0;
  return true;
}

bool SdlInputBackend::PadCapabilities(int userIndex) { return devices_->Pad(userIndex) != nullptr; }

bool SdlInputBackend::ReadPad(int userIndex, PadReading& reading) {
  SDL_GameController* pad = devices_->Pad(userIndex);
  if (pad == nullptr) return false;
  static constexpr std::pair<SDL_GameControllerButton, std::uint16_t> kButtons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadDpadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDpadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadDpadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDpadRight},
      {SDL_CONTROLLER_BUTTON_START, kPadStart},
      {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
      {SDL_CONTROLLER_BUTTON_A, kPadA},
      {SDL_CONTROLLER_BUTTON_B, kPadB},
      {SDL_CONTROLLER_BUTTON_X, kPadX},
      {SDL_CONTROLLER_BUTTON_Y, kPadY},
  };
  PadGamepad gamepad;
  for (const auto& [button, bit] : kButtons)
    if (SDL_GameControllerGetButton(pad, button)) gamepad.buttons |= bit;
  gamepad.leftTrigger = ScaleTrigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  gamepad.rightTrigger = ScaleTrigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  gamepad.thumbLX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  gamepad.thumbLY = Negated(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  gamepad.thumbRX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
  gamepad.thumbRY = Negated(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
  reading.gamepad = gamepad;
  reading.packetNumber = devices_->packets[userIndex].Next(gamepad);
  return true;
}

}  // namespace vemra::platform
