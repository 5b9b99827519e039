// CPU cost of the game thread's empty frame: one GameLoop pass (per-second check, update step, render
// step: begin, clear, present) through the GL device on a hidden window of the program's size, with
// nothing drawn and nothing connected to the frame signals. The clock is the system one except that it never
// sleeps, so the pacing sleep is left out while the pacing arithmetic stays in. Vertical sync is off.
// - Pass: the whole pass, with and without the crash record's frame copy (every N presents);
// - PassHandedOver: the same, with the frame handed to the driver as a shown window's swap does;
// - UpdateStep / RenderStep: the two steps alone, to show where the time goes;
// - DeviceCalls: begin, clear and present alone, cumulatively;
// - RenderStepCopyingEveryFrame: minus RenderStep, the cost of one read-back into the crash image
//   buffers.
// Times are the game thread's CPU time; "process" variants also count the driver's helper threads.

#include "hidden_window_graphics.h"
#include "graphics_frame_device.h"
#include "host/frame/app.h"
#include "host/memory/frame_allocator.h"
#include "host/frame/game_loop.h"
#include "host/frame/host_state.h"
#include "platform/window/window.h"
#include "render/capture/crash_frame_copy.h"
#include "render/device/d3d11_graphics.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

namespace {

namespace Gfx = Brel::D3D11Graphics;

constexpr int kWidth = App::kWindowWidth;  // the program's window
constexpr int kHeight = App::kWindowHeight;

class NonSleepingClock final : public App::FrameClock {
 public:
  std::uint32_t TickMs() override { return system_.TickMs(); }
  TimePoint Now() override { return system_.Now(); }
  void SleepUntil(TimePoint) override {}
  void SleepMs(std::uint32_t) override {}

 private:
  App::SystemFrameClock system_;
};

class FrameSetup {
 public:
  FrameSetup() {
    window_ = CreateHiddenWindowGraphics(kWidth, kHeight);
    if (!window_) return;
    Brel::FrameAllocator::Initialize(0x100000);
    host_.backBufferWidth = kWidth;
    host_.backBufferHeight = kHeight;
    App::FrameServices services;
    services.clock = &clock_;
    services.device = &device_;
    loop_ = std::make_unique<App::GameLoop>(host_, std::move(services));
    for (int i = 0; i < 10; ++i) loop_->RunPass();  // the driver's first-use work
  }
  ~FrameSetup() {
    Gfx::CopyFramesForCrashRecord(0);
    loop_.reset();
    Gfx::ReleaseResources();
    Gfx::Release();
  }
  App::GameLoop* Loop() { return loop_.get(); }

 private:
  std::unique_ptr<vemra::platform::Window> window_;
  App::HostState host_;
  NonSleepingClock clock_;
  App::GraphicsFrameDevice device_;
  std::unique_ptr<App::GameLoop> loop_;
};

App::GameLoop* Loop(benchmark::State& state) {
  static FrameSetup setup;
  if (setup.Loop() == nullptr) state.SkipWithError("no GL device on a hidden window");
  return setup.Loop();
}

// Argument: copy the frame for the crash record every N presents (0: no copy).
void Pass(benchmark::State& state) {
  App::GameLoop* loop = Loop(state);
  if (loop == nullptr) return;
  Gfx::CopyFramesForCrashRecord(std::uint32_t(state.range(0)));
  for (auto _ : state) loop->RunPass();
  Gfx::CopyFramesForCrashRecord(0);
}
BENCHMARK(Pass)->Arg(0)->Arg(60)->MeasureProcessCPUTime();
BENCHMARK(Pass)->Arg(0)->Arg(60)->Arg(120)->Arg(240);

// The hidden window's swap leaves the frame's drawing queued in the driver, where the next frame's
// may replace it; a shown window's swap hands it over every frame. This pass ends with that hand-over.
// Argument as for Pass.
void PassHandedOver(benchmark::State& state) {
  App::GameLoop* loop = Loop(state);
  if (loop == nullptr) return;
  Gfx::CopyFramesForCrashRecord(std::uint32_t(state.range(0)));
  for (auto _ : state) {
    loop->RunPass();
    // On the thread that holds the context (the module's render thread).
    Gfx::GetContext().RunOnBackend([](vemra::gpu::Context&) { glFlush(); });
  }
  Gfx::CopyFramesForCrashRecord(0);
}
BENCHMARK(PassHandedOver)->Arg(0)->Arg(60);
BENCHMARK(PassHandedOver)->Arg(0)->Arg(60)->MeasureProcessCPUTime();

void UpdateStep(benchmark::State& state) {
  App::GameLoop* loop = Loop(state);
  if (loop == nullptr) return;
  for (auto _ : state) loop->Update();
}
BENCHMARK(UpdateStep);

void RenderStep(benchmark::State& state) {
  App::GameLoop* loop = Loop(state);
  if (loop == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(loop->Render());
}
BENCHMARK(RenderStep);

// The render step's device calls alone, cumulatively: 0 begin, 1 begin + clear, 2 begin + clear +
// present.
void DeviceCalls(benchmark::State& state) {
  if (Loop(state) == nullptr) return;
  App::GraphicsFrameDevice device;
  const auto calls = state.range(0);
  for (auto _ : state) {
    device.BeginFrame();
    if (calls >= 1) device.Clear(0);
    if (calls >= 2) device.Present();
  }
}
BENCHMARK(DeviceCalls)->DenseRange(0, 2);

// Every present copied: the cost of one copy plus one render step.
void RenderStepCopyingEveryFrame(benchmark::State& state) {
  App::GameLoop* loop = Loop(state);
  if (loop == nullptr) return;
  Gfx::CopyFramesForCrashRecord(1);
  for (auto _ : state) benchmark::DoNotOptimize(loop->Render());
  Gfx::CopyFramesForCrashRecord(0);
}
BENCHMARK(RenderStepCopyingEveryFrame);

}  // namespace

BENCHMARK_MAIN();
