#pragma once
// The main window's rules, applied to the window's event records:
//   - until the scripts are ready every event gets the default handling: a close request, a quit
//     event or Alt+F4 ends the message loop, anything else is ignored;
//   - afterwards the same three end the loop, every other Alt combination is swallowed, and mouse
//     movement drives the cursor auto-hide;
//   - the screen saver stays off for the whole run (the program's window step turns it off).
//
// Cursor auto-hide: a move while the cursor is shown restarts its countdown of ten 100 ms ticks; when
// the countdown runs out the cursor hides and its position becomes the anchor. A hidden cursor stays
// hidden in full screen, and in a window until it moves 10 pixels or more on an axis from the anchor.
#include "host/frame/host_state.h"
#include "platform/window/window_event.h"

namespace App {

inline constexpr int kCursorTickMilliseconds = 100;
inline constexpr int kCursorTicksBeforeHiding = 10;
inline constexpr int kCursorWakeDistance = 10;
inline constexpr int kAltF4Scancode = 61;  // SDL_SCANCODE_F4

// What the cursor rules need of the window system.
class CursorControl {
 public:
  virtual ~CursorControl() = default;
  virtual void HideCursor() = 0;
  virtual void ShowArrowCursor() = 0;
  virtual void StartTickTimer() = 0;  // a tick every kCursorTickMilliseconds until stopped
  virtual void StopTickTimer() = 0;
  virtual ClientPoint CursorPosition() = 0;  // client coordinates
  virtual bool IsFullScreen() = 0;
};

enum class EventOutcome { Continue, EndLoop };

EventOutcome HandleWindowEvent(const vemra::platform::WindowEvent& event, HostState& state,
                               CursorControl& cursor);

// One tick of the cursor timer.
void OnCursorTick(HostState& state, CursorControl& cursor);

}  // namespace App
