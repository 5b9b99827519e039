#pragma once

// The frame loop both sprite benchmarks time: `beforeFrame` (timed; false stops with an error), then
// the slot's Execute; Present runs untimed and its own CPU time is reported beside the GL draw count.

#include "platform/gpu/gl/gl_device.h"
#include "render/device/d3d11_graphics.h"
#include "render/script/draw_command_slot.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>

namespace bench_slots {

inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The GL draws of the frame the last present ended. Read once after the frames: with a render thread
// it waits for that thread to finish, which inside the loop would keep frames from overlapping it.
inline double LastFrameGlDraws() {
  return vemra::gpu::LastFrameCounters(Brel::D3D11Graphics::GetContext()).draws;
}

// `frame_wall_ms` is the whole frame, Present and the wait for the render thread included.
inline void MeasureSlotFrames(benchmark::State& state, Torvan::DrawCommandSlot& slot, int sprites,
                              const std::function<bool()>& beforeFrame = {}) {
  namespace Gfx = Brel::D3D11Graphics;
  double presentSeconds = 0;
  const double start = WallSeconds();
  for (auto _ : state) {
    if (beforeFrame && !beforeFrame()) {
      state.SkipWithError("the frame's script failed");
      return;
    }
    Gfx::BeginFrame();
    Gfx::Clear(0xFF000000u);
    slot.Execute();
    state.PauseTiming();
    const double before = ThreadCpuSeconds();
    Gfx::Present();
    presentSeconds += ThreadCpuSeconds() - before;
    state.ResumeTiming();
  }
  const double frames = double(state.iterations());
  state.counters["frame_wall_ms"] = (WallSeconds() - start) * 1e3 / frames;
  state.counters["present_cpu_ms"] = presentSeconds * 1e3 / frames;
  const double glDraws = LastFrameGlDraws();
  state.counters["gl_draws"] = glDraws;
  state.counters["sprites_per_gl_draw"] = sprites / glDraws;
  state.SetItemsProcessed(state.iterations() * sprites);
}

}  // namespace bench_slots
