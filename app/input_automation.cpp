#include "input_automation.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/input/dik_codes.h"
#include "platform/services/debug_output.h"

namespace App {

namespace {

void Report(const std::string& what) {
  vemra::platform::WriteDebugOutput("vemra: input script: " + what + "\n");
}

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

void PushText(const std::string& text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

}  // namespace

InputAutomation::InputAutomation() {
  const char* path = std::getenv("VEMRA_INPUT_SCRIPT");
  if (path == nullptr || *path == '\0') return;
  std::ifstream in(path);
  if (!in) {
    Report(std::string("cannot read ") + path);
    return;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int step = 0;
    std::string action;
    if (!(words >> step) || step <= 0 || !std::getline(words >> std::ws, action) || action.empty()) {
      Report("line " + std::to_string(number) + " has no step and action: " + line);
      continue;
    }
    lines_.emplace(step, action);
  }
}

InputAutomation::~InputAutomation() {
  if (pad_ != nullptr) SDL_JoystickClose(pad_);
}

bool InputAutomation::AtUpdateStep(int step) {
  const auto [first, last] = lines_.equal_range(step);
  for (auto it = first; it != last; ++it) Run(it->second);
  return first != last;
}

void InputAutomation::Run(const std::string& action) {
  std::istringstream words(action);
  std::string kind, what;
  words >> kind;
  bool down = false;
  if (kind == "key") {
    int dik = -1;
    std::string state;
    if (words >> dik >> state && dik > 0 && dik < 256 && ParseDown(state, &down) &&
        vemra::platform::ScancodeFromDik(static_cast<std::uint8_t>(dik)) != 0) {
      PushKey(dik, down);
      return;
    }
  } else if (kind == "text") {
    std::string text;
    std::getline(words >> std::ws, text);
    if (!text.empty()) {
      PushText(text);
      return;
    }
  } else if (kind == "pad" && words >> what) {
    if (what == "attach" && pad_ == nullptr) {
      const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                  SDL_CONTROLLER_BUTTON_MAX, 0);
      pad_ = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
      if (pad_ == nullptr) Report(std::string("no virtual pad: ") + SDL_GetError());
      return;
    }
    if (what == "detach" && pad_ != nullptr) {
      const SDL_JoystickID id = SDL_JoystickInstanceID(pad_);
      SDL_JoystickClose(pad_);
      pad_ = nullptr;
      for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
      return;
    }
    int button = -1;
    std::string state;
    if (what == "button" && words >> button >> state && ParseDown(state, &down) && button >= 0 &&
        button < SDL_CONTROLLER_BUTTON_MAX) {
      if (pad_ == nullptr) {
        Report("a pad button before the pad is attached: " + action);
      } else {
        SDL_JoystickSetVirtualButton(pad_, button, down ? 1 : 0);
      }
      return;
    }
  }
  Report("cannot do: " + action);
}

}  // namespace App
