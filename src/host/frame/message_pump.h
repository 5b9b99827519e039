#pragma once
// The main thread's message loop over the main window: events go through the window rules
// (window_procedure.h), and the cursor timer ticks between them.
#include "host/frame/host_state.h"

namespace vemra::platform {
class Window;
}

namespace App {

// Returns once the window rules end the loop: a close request, Alt+F4, or a quit event (the game
// thread posts one when it ends).
void RunMessagePump(vemra::platform::Window& window, HostState& state);

}  // namespace App
