#include "input_automation.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cstring>
#include <sstream>

#include "platform/input/dik_codes.h"

namespace App {

namespace {

bool ParseDown(const std::string& word, bool* down) {
  if (word != "down" && word != "up") return false;
  *down = word == "down";
  return true;
}

void PushKey(int dik, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode =
      static_cast<SDL_Scancode>(vemra::platform::ScancodeFromDik(static_cast<std::uint8_t>(dik)));
  SDL_PushEvent(&e);
}

// The plain joystick's shape: enough for every axis and button of the device record.
constexpr int kJoystickAxes = 6;
constexpr int kJoystickButtons = 16;
constexpr int kJoystickHats = 1;

bool ParseHat(const std::string& word, Uint8* hat) {
  static const std::map<std::string, Uint8> kHats = {
      {"centered", SDL_HAT_CENTERED},  {"up", SDL_HAT_UP},
      {"down", SDL_HAT_DOWN},          {"left", SDL_HAT_LEFT},
      {"right", SDL_HAT_RIGHT},        {"leftup", SDL_HAT_LEFTUP},
      {"rightup", SDL_HAT_RIGHTUP},    {"leftdown", SDL_HAT_LEFTDOWN},
      {"rightdown", SDL_HAT_RIGHTDOWN}};
  const auto found = kHats.find(word);
  if (found == kHats.end()) return false;
  *hat = found->second;
  return true;
}

void PushText(const std::string& text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

}  // namespace

InputAutomation::InputAutomation() = default;

const InputScriptLines& InputAutomation::Lines() const {
  if (!lines_) lines_ = ReadInputScriptFromEnvironment();
  return *lines_;
}

InputAutomation::~InputAutomation() {
  while (!devices_.empty()) Detach(devices_.begin()->first);
  if (joysticksStarted_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void InputAutomation::AttachStartDevices() {
  if (Lines().count(0) == 0) return;
  joysticksStarted_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  if (!joysticksStarted_) ReportInputScript(std::string("no joysticks for step 0: ") + SDL_GetError());
  AtUpdateStep(0);
}

bool InputAutomation::AtUpdateStep(int step) {
  const auto [first, last] = Lines().equal_range(step);
  for (auto it = first; it != last; ++it) Run(it->second);
  return first != last;
}

void InputAutomation::Run(const std::string& action) {
  std::istringstream words(action);
  std::string kind;
  words >> kind;
  if (kind == "key") {
    if (const std::optional<KeyAction> key = ParseKeyAction(action)) {
      PushKey(key->dik, key->down);
      return;
    }
  } else if (kind == "text") {
    std::string text;
    std::getline(words >> std::ws, text);
    if (!text.empty()) {
      PushText(text);
      return;
    }
  } else if ((kind == "pad" || kind == "joy") &&
             RunDevice(kind == "pad" ? DeviceKind::Pad : DeviceKind::Joystick, words, action)) {
    return;
  }
  ReportInputScript("cannot do: " + action);
}

bool InputAutomation::RunDevice(DeviceKind kind, std::istringstream& words, const std::string& action) {
  DeviceKey key{kind, 0};
  std::string what;
  if (!(words >> what)) return false;
  if (std::isdigit(static_cast<unsigned char>(what[0]))) {
    key.number = std::atoi(what.c_str());
    if (!(words >> what)) return false;
  }
  const auto found = devices_.find(key);
  SDL_Joystick* device = found == devices_.end() ? nullptr : found->second;
  if (what == "attach" && device == nullptr) {
    Attach(key);
    return true;
  }
  if (what == "detach" && device != nullptr) {
    Detach(key);
    return true;
  }

  const bool pad = kind == DeviceKind::Pad;
  const int buttons = pad ? SDL_CONTROLLER_BUTTON_MAX : kJoystickButtons;
  const int axes = pad ? SDL_CONTROLLER_AXIS_MAX : kJoystickAxes;
  int index = -1;
  std::string state;
  bool down = false;
  int value = 0;
  Uint8 hat = 0;
  const bool parsed = (what == "button" && words >> index >> state && ParseDown(state, &down) && index >= 0 &&
                       index < buttons) ||
                      (what == "axis" && words >> index >> value && index >= 0 && index < axes &&
                       value >= -32768 && value <= 32767) ||
                      (what == "hat" && !pad && words >> index >> state && index >= 0 &&
                       index < kJoystickHats && ParseHat(state, &hat));
  if (!parsed) return false;
  if (device == nullptr) {
    ReportInputScript("a device line before the device is attached: " + action);
    return true;
  }
  if (what == "button") SDL_JoystickSetVirtualButton(device, index, down ? 1 : 0);
  if (what == "axis") SDL_JoystickSetVirtualAxis(device, index, static_cast<Sint16>(value));
  if (what == "hat") SDL_JoystickSetVirtualHat(device, index, hat);
  return true;
}

void InputAutomation::Attach(const DeviceKey& key) {
  const bool pad = key.kind == DeviceKind::Pad;
  const int index = pad ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0)
                        : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, kJoystickAxes,
                                                    kJoystickButtons, kJoystickHats);
  SDL_Joystick* device = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (device == nullptr) {
    ReportInputScript(std::string("no virtual device: ") + SDL_GetError());
    return;
  }
  devices_[key] = device;
}

void InputAutomation::Detach(const DeviceKey& key) {
  const auto found = devices_.find(key);
  if (found == devices_.end()) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(found->second);
  SDL_JoystickClose(found->second);
  devices_.erase(found);
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}

}  // namespace App
