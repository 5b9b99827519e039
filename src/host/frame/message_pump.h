#pragma once
// The main thread's message loop over the main window: events go through the window rules
// (window_procedure.h), and the cursor timer ticks between them.
#include <functional>

#include "host/frame/host_state.h"
#include "platform/window/window_event.h"

namespace vemra::platform {
class Window;
}

namespace App {

// Sees each event before the window rules; returning true swallows it (the rules never see it).
// Observers are added on the main thread before the loop runs and stay until cleared.
using WindowEventObserver = std::function<bool(const vemra::platform::WindowEvent& event)>;
void AddWindowEventObserver(WindowEventObserver observer);
void ClearWindowEventObservers();

// Returns once the window rules end the loop: a close request, Alt+F4, or a quit event (the game
// thread posts one when it ends).
void RunMessagePump(vemra::platform::Window& window, HostState& state);

// For a thread that queues events and must see them arrive (scripted input): returns once the loop has
// handled every event queued before the call and has then taken events once more, since SDL brings
// polled devices such as virtual pads up to date only as the loop takes events. Returns at once on the
// loop's own thread, once the loop has ended, or when the queue refuses the marker. Before the loop
// starts it waits for it.
void AwaitMessagePump();

}  // namespace App
