// Script-created sprites through command slots on the GL backend (the same hidden 1280 x 720 window):
// - ScriptSpritesStill: 10,000 `Sprite`s made by a script, sharing one 4 x 4 texture, connected to a slot
//   after a Camera2D; the script does not touch them. Time: the game thread's from the slot's Execute
//   (each sprite's transform rebuild, sampler bind and draw) to the call of Present. Counters as in
//   SpritesUnderCamera2D.
// - ScriptSpritesMoving: the same with a script function moving every sprite before each frame, timed too.

#include "script_scene.h"
#include "slot_frames.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace Gfx = Brel::D3D11Graphics;

constexpr int kSprites = 10000;

std::string SpritesScript(int sprites = kSprites, int size = 4) {
  return bench_slots::ScatteredSpritesScript(sprites, size) +
         "function Move(frame) {\n"
         "  foreach (i, s in sprites) { s.x = (i * 37 + frame) % 1270; s.y = (i * 53 + frame) % 710 }\n"
         "}\n";
}

void DrawScriptSprites(benchmark::State& state, bool moving) {
  bench_slots::ScriptScene scene(SpritesScript());
  if (!scene.Ready()) {
    state.SkipWithError("no GL device or the scene script failed");
    return;
  }
  int frame = 0;
  bench_slots::MeasureSlotFrames(
      state, scene.Slot(), kSprites,
      moving ? std::function<bool()>([&] { return scene.Run("Move(" + std::to_string(++frame) + ")"); })
             : nullptr);
}

void ScriptSpritesStill(benchmark::State& state) { DrawScriptSprites(state, false); }
BENCHMARK(ScriptSpritesStill)->Unit(benchmark::kMillisecond);

void ScriptSpritesMoving(benchmark::State& state) { DrawScriptSprites(state, true); }
BENCHMARK(ScriptSpritesMoving)->Unit(benchmark::kMillisecond);

// Whole frames per second (wall clock, Present and the driver's rasterisation included), the figure
// compared with the same scene in LOVE 11 (bench/drawing_sprites/run). Arguments: sprites, size in pixels.
void ScriptSpritesFps(benchmark::State& state) {
  const int sprites = int(state.range(0));
  bench_slots::ScriptScene scene(SpritesScript(sprites, int(state.range(1))));
  if (!scene.Ready()) {
    state.SkipWithError("no GL device or the scene script failed");
    return;
  }
  for (auto _ : state) {
    Gfx::BeginFrame();
    Gfx::Clear(0xFF000000u);
    scene.Slot().Execute();
    Gfx::Present();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * sprites);
}
BENCHMARK(ScriptSpritesFps)
    ->Args({10000, 3})
    ->Args({20000, 3})
    ->Args({10000, 48})
    ->Args({20000, 48})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
