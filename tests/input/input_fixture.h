#pragma once
// The input module over a fake backend, initialised without the tick job: tests poll by hand.
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <vector>

#include "input/hardware/input_polling.h"
#include "platform/input/fake_input_backend.h"

namespace vemra::test {

class InputModuleTest : public ::testing::Test {
 protected:
  void TearDown() override { Brel::FinalizeInput(); }

  // Initialises the module once the fake holds what is present at start.
  void Start() { ASSERT_TRUE(Brel::InitializeInput(&fake, false)); }
  void Poll(int times = 1) {
    for (int i = 0; i < times; ++i) Brel::InputTickJob();
  }
  void Event(vemra::platform::WindowEventType type, int scancode = 0) {
    vemra::platform::WindowEvent event;
    event.type = type;
    event.scancode = scancode;
    Brel::HandleInputWindowEvent(event);
  }
  void Key(int scancode, bool down) {
    Event(down ? vemra::platform::WindowEventType::KeyDown : vemra::platform::WindowEventType::KeyUp,
          scancode);
  }

  // Holds exactly these keys (SDL scancodes) and polls.
  void Hold(const std::vector<int>& keys) {
    for (int key : held_) Key(key, false);
    for (int key : keys) Key(key, true);
    held_ = keys;
    Poll();
  }

  vemra::platform::FakeInputBackend fake;

 private:
  std::vector<int> held_;
};

}  // namespace vemra::test
