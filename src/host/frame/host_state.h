#pragma once
// The host state: one process-wide record of the main window, the game area, the frame-loop flags and
// counters and the main machine. Start-up writes it on the main thread; the fields the game thread and
// the main thread share while the game runs are atomics.
#include <atomic>
#include <thread>

#include "squirrel.h"

namespace vemra::platform {
class Window;
}

namespace App {

struct ClientPoint {
  int x = 0;
  int y = 0;
};

struct HostState {
  vemra::platform::Window* window = nullptr;  // the main window, set when it is created
  int gameWidth = 640;                        // the game area: the window's client size once created
  int gameHeight = 480;
  int backBufferWidth = 0;  // copies of the game area taken by Initialize
  int backBufferHeight = 0;
  ClientPoint cursorAnchor{-90, -90};     // client position of the mouse when the cursor was hidden
  int cursorCountdown = 0;                // 100 ms ticks before the cursor hides; <= 0: hidden
  std::atomic<bool> scriptsReady{false};  // the window procedure acts on events only once set
  std::atomic<bool> vsyncEnabled{false};
  std::atomic<bool> quitRequested{false};
  std::atomic<bool> skipRenderOnce{false};
  std::atomic<int> frameCount{0};
  std::atomic<int> framesPerSecond{0};
  HSQUIRRELVM mainVM = nullptr;
  std::thread gameThread;
};

HostState& State();

}  // namespace App
