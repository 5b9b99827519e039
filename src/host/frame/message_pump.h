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

}  // namespace App
