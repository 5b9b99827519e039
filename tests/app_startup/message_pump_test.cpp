// The main thread's loop over a real (headless) window: which events end it, and how another thread
// waits for it to take what that thread queued.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app_startup/recording_steps.h"
#include "host/frame/message_pump.h"
#include "host/frame/window_procedure.h"
#include "platform/window/window.h"

namespace App::testing {
namespace {

class MessagePumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHostState();
    State().scriptsReady = true;
    window = vemra::platform::Window::Create({320, 200, "pump", false, false});
    ASSERT_NE(window, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    ClearWindowEventObservers();
    ResetHostState();
  }

  void PushKey(int scancode, bool alt) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window->SdlWindow());
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushMouseMove(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window->SdlWindow());
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushCloseRequest() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window->SdlWindow());
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  int QueuedEvents() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT); }

  std::unique_ptr<vemra::platform::Window> window;
};

TEST_F(MessagePumpTest, QuitFromTheGameThreadEndsTheLoopAfterWhatCameBeforeIt) {
  std::thread gameThread([this] {
    PushMouseMove(40, 50);
    EXPECT_TRUE(vemra::platform::Window::PostQuit());
    PushMouseMove(60, 70);  // after the quit: left in the queue
  });
  RunMessagePump(*window, State());
  gameThread.join();
  EXPECT_EQ(QueuedEvents(), 1);
}

TEST_F(MessagePumpTest, SwallowedKeysAndMovesPassThroughUntilACloseRequest) {
  constexpr int kTab = 43;
  PushMouseMove(40, 50);
  PushKey(kTab, true);
  PushCloseRequest();
  PushMouseMove(60, 70);  // after the close: left in the queue
  RunMessagePump(*window, State());
  EXPECT_EQ(State().cursorCountdown, kCursorTicksBeforeHiding);
  EXPECT_EQ(QueuedEvents(), 1);
}

TEST_F(MessagePumpTest, AltF4EndsTheLoop) {
  PushKey(kAltF4Scancode, true);
  PushMouseMove(60, 70);
  RunMessagePump(*window, State());
  EXPECT_EQ(QueuedEvents(), 1);
}

// What a thread queued before the wait, a key event and a virtual pad's button, is in place when the
// wait returns, without that thread ever pumping events itself.
TEST_F(MessagePumpTest, AWaitReturnsOnceTheLoopHasTakenWhatCameBeforeIt) {
  // An offscreen window never has focus, and SDL drops pad input without it unless told otherwise.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, 4, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  std::atomic<int> keysTaken{0};
  std::atomic<bool> loopRunning{false};
  AddWindowEventObserver([&](const vemra::platform::WindowEvent& event) {
    loopRunning = true;
    if (event.type == vemra::platform::WindowEventType::KeyDown) ++keysTaken;
    return false;
  });
  int keysAfterWait[2] = {};
  int buttonAfterWait[2] = {};
  std::thread gameThread([&] {
    // An earlier test's loop has ended, and until this one starts a wait would return at once.
    PushMouseMove(10, 10);
    while (!loopRunning) std::this_thread::yield();
    for (int round = 0; round < 2; ++round) {
      PushKey(SDL_SCANCODE_Z, false);
      SDL_JoystickSetVirtualButton(pad, 2, round == 0 ? 1 : 0);
      AwaitMessagePump();
      keysAfterWait[round] = keysTaken;
      buttonAfterWait[round] = SDL_JoystickGetButton(pad, 2);
    }
    vemra::platform::Window::PostQuit();
  });
  RunMessagePump(*window, State());
  gameThread.join();
  EXPECT_EQ(keysAfterWait[0], 1);
  EXPECT_EQ(buttonAfterWait[0], 1);
  EXPECT_EQ(keysAfterWait[1], 2);
  EXPECT_EQ(buttonAfterWait[1], 0);
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

// A wait whose marker the loop never reaches ends with the loop, and a later one does not block.
TEST_F(MessagePumpTest, AWaitEndsWithTheLoop) {
  std::atomic<bool> loopRunning{false};
  AddWindowEventObserver([&](const vemra::platform::WindowEvent&) {
    loopRunning = true;
    return false;
  });
  PushMouseMove(40, 50);
  std::thread gameThread([&] {
    while (!loopRunning) std::this_thread::yield();
    PushCloseRequest();
    AwaitMessagePump();
    AwaitMessagePump();
  });
  RunMessagePump(*window, State());
  gameThread.join();
  EXPECT_EQ(QueuedEvents(), 1) << "the first marker stays behind the close request";
}

}  // namespace
}  // namespace App::testing
