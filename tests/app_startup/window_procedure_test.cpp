#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_startup/recording_steps.h"
#include "host/frame/window_procedure.h"

namespace App::testing {
namespace {

using vemra::platform::WindowEvent;
using vemra::platform::WindowEventType;

class RecordingCursor final : public CursorControl {
 public:
  std::vector<std::string> calls;
  ClientPoint position{};
  bool fullScreen = false;

  void HideCursor() override { calls.push_back("hide"); }
  void ShowArrowCursor() override { calls.push_back("show"); }
  void StartTickTimer() override { calls.push_back("start timer"); }
  void StopTickTimer() override { calls.push_back("stop timer"); }
  ClientPoint CursorPosition() override { return position; }
  bool IsFullScreen() override { return fullScreen; }
};

WindowEvent Event(WindowEventType type) {
  WindowEvent event;
  event.type = type;
  return event;
}

WindowEvent Key(int scancode, bool alt) {
  WindowEvent event = Event(WindowEventType::KeyDown);
  event.scancode = scancode;
  event.alt = alt;
  return event;
}

WindowEvent Move(int x, int y) {
  WindowEvent event = Event(WindowEventType::MouseMoved);
  event.x = x;
  event.y = y;
  return event;
}

class WindowProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHostState(); }
  void TearDown() override { ResetHostState(); }
  HostState& state = State();
  RecordingCursor cursor;
};

TEST_F(WindowProcedureTest, WhatEndsTheLoopBeforeAndAfterTheScriptsAreReady) {
  constexpr int kTab = 43, kSpace = 44;
  struct Case {
    const char* name;
    WindowEvent event;
    EventOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"close request", Event(WindowEventType::CloseRequested), EventOutcome::EndLoop},
      {"quit from the game thread", Event(WindowEventType::Quit), EventOutcome::EndLoop},
      {"Alt+F4", Key(kAltF4Scancode, true), EventOutcome::EndLoop},
      {"F4 alone", Key(kAltF4Scancode, false), EventOutcome::Continue},
      {"Alt+Tab swallowed", Key(kTab, true), EventOutcome::Continue},
      {"Alt+Space swallowed", Key(kSpace, true), EventOutcome::Continue},
      {"focus lost", Event(WindowEventType::FocusLost), EventOutcome::Continue},
  };
  for (bool ready : {false, true}) {
    state.scriptsReady = ready;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ready ? " (ready)" : " (starting)"));
      EXPECT_EQ(HandleWindowEvent(c.event, state, cursor), c.outcome);
    }
  }
  EXPECT_TRUE(cursor.calls.empty());
}

TEST_F(WindowProcedureTest, MouseMovesAreIgnoredUntilTheScriptsAreReady) {
  HandleWindowEvent(Move(500, 500), state, cursor);
  EXPECT_TRUE(cursor.calls.empty());
  EXPECT_EQ(state.cursorCountdown, 0);
}

TEST_F(WindowProcedureTest, CursorHidesAfterTenTicksAndWakesOnlyOnATenPixelMove) {
  state.scriptsReady = true;
  // The first move inside the window is far from the initial anchor: the cursor shows.
  HandleWindowEvent(Move(0, 0), state, cursor);
  EXPECT_EQ(cursor.calls, (std::vector<std::string>{"start timer", "show"}));
  EXPECT_EQ(state.cursorCountdown, kCursorTicksBeforeHiding);

  // Moves while shown restart the countdown and touch nothing else.
  cursor.calls.clear();
  for (int tick = 0; tick < 5; ++tick) OnCursorTick(state, cursor);
  HandleWindowEvent(Move(300, 300), state, cursor);
  EXPECT_EQ(state.cursorCountdown, kCursorTicksBeforeHiding);
  EXPECT_TRUE(cursor.calls.empty());

  // Nine ticks leave it shown; the tenth hides it where the mouse is.
  cursor.position = {100, 200};
  for (int tick = 0; tick < 9; ++tick) OnCursorTick(state, cursor);
  EXPECT_TRUE(cursor.calls.empty());
  OnCursorTick(state, cursor);
  EXPECT_EQ(cursor.calls, (std::vector<std::string>{"stop timer", "hide"}));
  EXPECT_EQ(state.cursorAnchor.x, 100);
  EXPECT_EQ(state.cursorAnchor.y, 200);

  // A 9-pixel move on either axis keeps it hidden; 10 pixels on one axis bring it back.
  cursor.calls.clear();
  HandleWindowEvent(Move(109, 191), state, cursor);
  EXPECT_EQ(cursor.calls, (std::vector<std::string>{"hide"}));
  cursor.calls.clear();
  HandleWindowEvent(Move(100, 210), state, cursor);
  EXPECT_EQ(cursor.calls, (std::vector<std::string>{"start timer", "show"}));
}

TEST_F(WindowProcedureTest, HiddenCursorNeverReturnsInFullScreen) {
  state.scriptsReady = true;
  cursor.fullScreen = true;
  HandleWindowEvent(Move(900, 600), state, cursor);
  EXPECT_EQ(cursor.calls, (std::vector<std::string>{"hide"}));
  EXPECT_EQ(state.cursorCountdown, 0);
}

}  // namespace
}  // namespace App::testing
