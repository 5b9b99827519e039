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

inline void MeasureSlotFrames(benchmark::State& state, Torvan::DrawCommandSlot& slot, int sprites,
                              const std::function<bool()>& beforeFrame = {}) {
  namespace Graphics = Brel::D3D11Graphics;
  double presentSeconds = 0;
  double glDraws = 0;
  for (auto _ : state) {
    if (beforeFrame && !beforeFrame()) {
      state.SkipWithError("the frame's script failed");
      return;
    }
    Graphics::BeginFrame();
    Graphics::Clear(0xFF000000u);
    slot.Execute();
    state.PauseTiming();
    const double before = ThreadCpuSeconds();
    Graphics::Present();
    presentSeconds += ThreadCpuSeconds() - before;
    glDraws += vemra::gpu::LastFrameCounters(Graphics::GetContext()).draws;
    state.ResumeTiming();
  }
  const double frames = double(state.iterations());
  state.counters["present_cpu_ms"] = presentSeconds * 1e3 / frames;
  state.counters["gl_draws"] = glDraws / frames;
  state.counters["sprites_per_gl_draw"] = sprites * frames / glDraws;
  state.SetItemsProcessed(state.iterations() * sprites);
}

}  // namespace bench_slots
