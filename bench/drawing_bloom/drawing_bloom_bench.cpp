// The bloom filter and object renderers on the GL backend (a hidden 1280 x 720 window):
// - BloomFrame/0, /1 and /2: a 1280 x 720 frame drawn into a render target (a clearing rectangle and
//   200 sprites), shown full screen by a sprite, without a bloom filter (/0), with one of 3 levels at
//   width 320 (/1), and with one of 3 levels at width 8 (/2: levels of 8 x 4, 4 x 2 and 2 x 1 pixels,
//   the same passes with next to no pixels, which tells the cost of a pass from the cost of its pixels).
//   Counters: the filter's game-thread CPU from its slot's Execute to its return (no Present between)
//   and the page faults the game thread took in it (first touches of memory, such as fresh pages of
//   the render thread's command ring), the frame's game-thread CPU up to the call of Present, the frame's GL
//   draws and GL state changes (their difference between /0 and /1 is one pass sequence). Time: the whole
//   frame, Present included, wall clock.
// - Renderers: 10,000 ObjectRenderers drawing one sprite; Sprites: 10,000 sprites of the same texture.
//   Time: the game thread's from the slot's Execute to the call of Present; counters as in the slot
//   benchmarks (gl_draws, sprites_per_gl_draw, present_cpu_ms).

#include "platform/gpu/recording/recording_device.h"
#include "script_scene.h"
#include "slot_frames.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

namespace {

namespace Gfx = Brel::D3D11Graphics;

constexpr int kDrawables = 10000;

// Width of the filter's first level for each BloomFrame argument; 0 means no filter.
constexpr int kBloomWidths[] = {0, 320, 8};

// Page faults of the calling thread so far (those served without reading a file: first touches).
long ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

std::string BloomSceneScript(int width) {
  return bench_slots::ScatteredSpritesScript(200, 32) +
         "local main = torvan.graphics.slot.main\n"
         "scene <- torvan.RenderTarget()\n scene.Create(1280, 720)\n"
         "scene.ConnectRenderSlot(main, -1000, true)\n scene.ConnectRenderSlot(main, 1000, false)\n"
         "clear <- torvan.Rectangle()\n clear.SetPosition(0, 0, 1280, 720)\n clear.blend = 0\n"
         "clear.SetColor(1.0, 0.1, 0.1, 0.2)\n clear.ConnectRenderSlot(main, -999)\n"
         "local front = torvan.graphics.CreateCommandSlot(\"front\")\n"
         "show <- torvan.Sprite()\n show.Initialize(scene, 0, 0, 1280, 720)\n show.blend = 0\n"
         "show.ConnectRenderSlot(front, 0)\n"
         "bloom <- torvan.Filter()\n bloom.InitBloom(scene, " +
         std::to_string(width > 0 ? width : 320) + ", 3, 12.0, 0.8, 1.0, 0.6)\n" +
         (width > 0 ? "bloom.ConnectRenderSlot(torvan.graphics.CreateCommandSlot(\"bloom\"), 0)\n" : "");
}

void BloomFrame(benchmark::State& state) {
  const int width = kBloomWidths[state.range(0)];
  const bool bloom = width > 0;
  bench_slots::ScriptScene scene(BloomSceneScript(width));
  if (!scene.Ready()) {
    state.SkipWithError("no GL device or the scene script failed");
    return;
  }
  const auto front = Torvan::Graphics::State().slots.at("front");
  const auto bloomSlot = bloom ? Torvan::Graphics::State().slots.at("bloom") : nullptr;
  double filterSeconds = 0, framePart = 0, presentPart = 0;
  long filterFaults = 0;
  const auto frame = [&] {
    const double start = bench_slots::ThreadCpuSeconds();
    Gfx::BeginFrame();
    Gfx::Clear(0xFF000000u);
    scene.Slot().Execute();
    front->Execute();
    // The full-screen sprite's draw is held back until the next state change; this one (the scissor
    // rectangle set again, in every frame) submits it here, so that the filter's figure holds only the
    // filter's own work.
    Gfx::GetContext().SetScissorRect(Gfx::GetContext().Bound().scissor);
    double seconds = 0;
    if (bloomSlot) {
      const long faultsBefore = ThreadPageFaults();
      const double before = bench_slots::ThreadCpuSeconds();
      bloomSlot->Execute();
      seconds = bench_slots::ThreadCpuSeconds() - before;
      filterFaults += ThreadPageFaults() - faultsBefore;
    }
    const double presentStart = bench_slots::ThreadCpuSeconds();
    framePart += presentStart - start;
    Gfx::Present();
    presentPart += bench_slots::ThreadCpuSeconds() - presentStart;
    return seconds;
  };
  // The driver compiles each shader and state combination at its first draw.
  for (int i = 0; i < 3; ++i) frame();
  framePart = presentPart = 0;
  filterFaults = 0;
  for (auto _ : state) filterSeconds += frame();
  const double frames = double(state.iterations());
  state.counters["filter_cpu_us"] = filterSeconds * 1e6 / frames;
  state.counters["filter_page_faults"] = double(filterFaults) / frames;
  state.counters["cpu_to_present_ms"] = framePart * 1e3 / frames;
  state.counters["present_cpu_ms"] = presentPart * 1e3 / frames;
  // Every frame is the same; reading the last one's counters waits for the render thread only once.
  const vemra::gpu::GlFrameCounters counters = vemra::gpu::LastFrameCounters(Gfx::GetContext());
  state.counters["gl_draws"] = counters.draws;
  state.counters["gl_state_changes"] = counters.stateChanges;
}
BENCHMARK(BloomFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pass sequence with the recording backend under it: the engine's own work (binds through the
// cache, constant blocks, target switches) plus the recording backend's checks and log lines, without a
// driver. An upper bound of what the filter costs the game thread before any driver work.
void BloomPassesRecorded(benchmark::State& state) {
  vemra::gpu::RecordingDeviceSet set = vemra::gpu::CreateRecordingDeviceSet({.width = 1280, .height = 720});
  Gfx::InitParams params{.width = 1280, .height = 720};
  if (!Gfx::Create(params, set)) {
    state.SkipWithError("no recording device");
    return;
  }
  Gfx::CreateResources(params);
  {
    const HSQUIRRELVM vm = Torvan::ScriptHost::CreateVM();
    {
      Sqrat::Table torvan(vm);
      Sqrat::RootTable(vm).Bind("torvan", torvan);
      Torvan::Graphics::Initialize(torvan);
    }
    const bool ready = bench_slots::RunScript(
        vm,
        "scene <- torvan.RenderTarget()\n scene.Create(1280, 720)\n"
        "bloom <- torvan.Filter()\n bloom.InitBloom(scene, 320, 3, 12.0, 0.8, 1.0, 0.6)\n"
        "bloom.ConnectRenderSlot(torvan.graphics.CreateCommandSlot(\"bloom\"), 0)\n");
    if (ready) {
      const auto slot = Torvan::Graphics::State().slots.at("bloom");
      Gfx::BeginFrame();
      for (auto _ : state) {
        slot->Execute();
        state.PauseTiming();
        set.log->Clear();
        state.ResumeTiming();
      }
    } else {
      state.SkipWithError("the scene script failed");
    }
    Torvan::Graphics::Finalize();
    sq_close(vm);
  }
  Gfx::Release();
}
BENCHMARK(BloomPassesRecorded)->Unit(benchmark::kMicrosecond);

void Renderers(benchmark::State& state) {
  bench_slots::ScriptScene scene(
      "tex <- torvan.Texture()\n"
      "if (!tex.CreateFromBase64(\"" +
      bench_slots::SquareText() +
      "\", 4, 4)) throw \"no texture\"\n"
      "shown <- torvan.Sprite()\n shown.Initialize(tex, 0, 0, 4, 4)\n"
      "renderers <- []\n"
      "for (local i = 0; i < " +
      std::to_string(kDrawables) +
      "; i += 1) {\n"
      "  local r = torvan.ObjectRenderer()\n  r.Set(shown)\n"
      "  r.x = (i * 37) % 1270; r.y = (i * 53) % 710; r.alpha = 0.9; r.filter = 5\n"
      "  r.ConnectRenderSlot(torvan.graphics.slot.main, 0)\n  renderers.append(r)\n"
      "}\n");
  if (!scene.Ready()) {
    state.SkipWithError("no GL device or the scene script failed");
    return;
  }
  bench_slots::MeasureSlotFrames(state, scene.Slot(), kDrawables);
}
BENCHMARK(Renderers)->Unit(benchmark::kMillisecond);

void Sprites(benchmark::State& state) {
  bench_slots::ScriptScene scene(bench_slots::ScatteredSpritesScript(kDrawables, 4));
  if (!scene.Ready()) {
    state.SkipWithError("no GL device or the scene script failed");
    return;
  }
  bench_slots::MeasureSlotFrames(state, scene.Slot(), kDrawables);
}
BENCHMARK(Sprites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
