#pragma once
// App::GameLoop: the game thread's frame loop. Each pass: the per-second check (refresh-rate reading,
// FPS publication, period shortening; frame_pacing.h), the update step, then either an 8 ms pause
// (after SkipRender) or the render step, then the loop's own sleep to the period unless vertical sync
// paces it. The pass in progress always completes after the quit flag is set.
//
// Update step, under the update lock (shared): rewind the frame allocator, poll input, fire the frame update
// signal, the layout environment's update, count the frame, and on a fresh press of Print Screen save
// the next free screenshot. Render step, under the render lock: layout pre-render, begin the frame
// (without a device there is none, and the step sleeps 16 ms when vertical sync is on), clear, main
// drawing pass, layout render at (0, 0), front pass, full-screen bars, present (a failure with
// vertical sync on sleeps 16 ms; the frame still counts).
//
// An exception out of either step (a native slot or hook) is written to the debug output and the pass
// goes on with its pacing. The loop's state is written by the game thread only; the flags it shares with the
// main thread live in the host state.
#include <mutex>
#include <shared_mutex>

#include "host/frame/frame_pacing.h"
#include "host/frame/frame_services.h"
#include "host/frame/host_state.h"

namespace App {

class GameLoop {
 public:
  GameLoop(HostState& host, FrameServices services);
  GameLoop(const GameLoop&) = delete;
  GameLoop& operator=(const GameLoop&) = delete;

  // The body of the game thread: restarts the pacing from now, runs passes while the quit flag is
  // clear (tested before the first pass), then restores the default floating-point environment and
  // asks the window layer to end the main loop.
  void Run();
  // One pass with its pacing.
  void RunPass();
  void Update();
  // True when a frame was drawn and presented (also when Present reported a status).
  bool Render();

  HostState& Host() { return host_; }
  FrameServices& Services() { return services_; }
  const FramePacer& Pacer() const { return pacer_; }

 private:
  void CheckPrintScreen();
  void TakeScreenshot();
  void ShowError(const char* text);

  HostState& host_;
  SystemFrameClock systemClock_;  // stands in when the services name no clock
  FrameServices services_;
  FramePacer pacer_;
  int printScreenHeld_ = 0;  // consecutive update steps that saw the key down
  std::shared_mutex updateLock_;
  std::mutex renderLock_;
};

// The process-wide loop: the game thread runs it and the root script functions act on it. Start-up
// installs it before RegisterScriptAPI (the boot script may call those functions) and clears it only
// after the game thread has been joined.
void InstallGameLoop(GameLoop* loop);
GameLoop* InstalledGameLoop();
// Runs the installed loop (nothing when none is installed).
void GameThreadMain();

}  // namespace App
