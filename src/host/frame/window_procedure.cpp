#include "host/frame/window_procedure.h"

#include <cstdlib>

namespace App {

namespace {

using vemra::platform::WindowEvent;
using vemra::platform::WindowEventType;

bool EndsTheLoop(const WindowEvent& event) {
  switch (event.type) {
    case WindowEventType::CloseRequested:
    case WindowEventType::Quit: return true;
    case WindowEventType::KeyDown: return event.alt && event.scancode == kAltF4Scancode;
    default: return false;
  }
}

void OnMouseMove(int x, int y, HostState& state, CursorControl& cursor) {
  if (state.cursorCountdown > 0) {
    state.cursorCountdown = kCursorTicksBeforeHiding;
  } else if (cursor.IsFullScreen()) {
    cursor.HideCursor();
  } else if (std::abs(state.cursorAnchor.x - x) < kCursorWakeDistance &&
             std::abs(state.cursorAnchor.y - y) < kCursorWakeDistance) {
    cursor.HideCursor();
  } else {
    cursor.StartTickTimer();
    cursor.ShowArrowCursor();
    state.cursorCountdown = kCursorTicksBeforeHiding;
  }
}

}  // namespace

EventOutcome HandleWindowEvent(const WindowEvent& event, HostState& state, CursorControl& cursor) {
  if (EndsTheLoop(event)) return EventOutcome::EndLoop;
  if (state.scriptsReady && event.type == WindowEventType::MouseMoved)
    OnMouseMove(event.x, event.y, state, cursor);
  return EventOutcome::Continue;
}

void OnCursorTick(HostState& state, CursorControl& cursor) {
  if (--state.cursorCountdown > 0) return;
  state.cursorAnchor = cursor.CursorPosition();
  cursor.StopTickTimer();
  cursor.HideCursor();
}

}  // namespace App
