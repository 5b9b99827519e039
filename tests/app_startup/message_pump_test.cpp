// The main thread's loop over a real (headless) window: which events end it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <thread>

#include "app_startup/recording_steps.h"
#include "host/frame/message_pump.h"
#include "host/frame/window_procedure.h"
#include "platform/window/window.h"
#include "platform_window/gl_driver_environment.h"

namespace App::testing {
namespace {

const auto* const kDriverEnvironment =
    ::testing::AddGlobalTestEnvironment(new vemra::platform::testing::GlDriverEnvironment);

class MessagePumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHostState();
    State().scriptsReady = true;
    window = vemra::platform::Window::Create({320, 200, "pump", false, false});
    ASSERT_NE(window, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { ResetHostState(); }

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

}  // namespace
}  // namespace App::testing
