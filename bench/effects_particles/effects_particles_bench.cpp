// PARTICLE emitters at full load: 20 emitters of 5,120 textured quads (about 102,400 live), with
// gravity, lift and colour over life, on 1, 2, 4 and 8 job threads. A frame is the scheduler's phases
// (the particle updates as range jobs) and the vertex writing of every emitter into a host buffer laid
// out as the textured path's vertices, one batch for all as the draws write them into one map (the
// device map is left out). Beside it, the memory-bandwidth
// floor: a plain loop that only moves the same particle records on one thread.
//
// Rates: items are particles; cpu_time is the game thread's, real_time the wall clock.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effect_files.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/particle/eft_particle.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"
#include "platform/system/huge_pages.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

constexpr int kEmitters = 20;

// What the scene's particles add beyond the common step, one kind an emitter.
enum class Extra { kNone, kHueJitter, kPulse, kWander, kColorCycle };

as::Bytes Scene(std::uint8_t curve, Extra extra = Extra::kNone) {
  as::EffectDefinition definition;
  for (int i = 0; i < kEmitters; ++i) {
    as::FieldBlock element = as::EffectElement(Ov::kEftParticle)
                                 .Set<std::int16_t>(eft::kKeep, -1)
                                 .Set<std::int16_t>(eft::kEmitDuration, -1)
                                 .Set<std::uint16_t>(eft::kPoolSize, 5120)
                                 .Set<std::uint8_t>(eft::kEmitCount, 64)
                                 .Set<std::uint8_t>(eft::kIntervalMin, 1)
                                 .Set<std::uint8_t>(eft::kIntervalMax, 1)
                                 .Set<float>(eft::kOffset, float(i * 50))
                                 .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 7)
                                 .Set<std::int16_t>(eft::kKeepMin, 100)
                                 .Set<std::int16_t>(eft::kKeepMin + 2, 110)
                                 .Set<std::int16_t>(eft::kFadeOutMin, 10)
                                 .Set<std::int16_t>(eft::kFadeOutMin + 2, 10)
                                 .Set<float>(eft::kSpeedFrom, 3.0f)
                                 .Set<float>(eft::kLiftMin, 1.0f)
                                 .Set<float>(eft::kLiftMax, 2.0f)
                                 .Set<float>(eft::kGravity, -0.05f)
                                 .Set<std::uint32_t>(eft::kColorStart, 0xFFFFFF80u)
                                 .Set<std::uint32_t>(eft::kColorMid, 0xFFFF8020u)
                                 .Set<std::uint32_t>(eft::kColorEnd, 0x00802000u);
    for (std::size_t at : {eft::kSpeedCurve, eft::kWidthCurve, eft::kHeightCurve, eft::kColorCurve})
      element.Set<std::uint8_t>(at, curve);
    switch (extra) {
      case Extra::kNone: break;
      case Extra::kHueJitter: element.Set<std::uint8_t>(eft::kHueJitter, 40); break;
      case Extra::kPulse:
        element.Set<std::uint8_t>(eft::kPulseMode, 1).Set<std::uint8_t>(eft::kPulseFrames, 20);
        break;
      case Extra::kWander: element.Set<std::uint32_t>(eft::kParticleFlags, Ov::kPtclWander); break;
      case Extra::kColorCycle: element.Set<std::uint8_t>(eft::kColorCycle, 30); break;
    }
    definition.elements.push_back(element);
  }
  return as::WriteEffectDefinition(definition);
}

struct Engine {
  explicit Engine(unsigned threads) : tasks(threads) {
    Ov::RegisterEffectKinds();
    Ov::RegisterParticleKind();
    tasks.setSingleThread(threads <= 1);
  }
  void frame() {
    effect.update();
    tasks.update();
    tasks.updateSequential();
    tasks.updateParallel();
    tasks.postUpdate();
  }

  Ov::sTask tasks;
  // One member a processor, as the engine starts it: job threads then draw from members of their own.
  Ov::cRandomPool random{7, 0, tasks.processorCount()};
  Ov::sEffect effect{nullptr};
};

// Curve 0 (linear) or 2 (the default power curve) for speed, size and colour; range(0) job threads.
void RunFrames(benchmark::State& state, unsigned threads, const as::Bytes& file) {
  Engine engine(threads);
  Ov::cEftResChain chain;
  chain.load(file.data(), file.size());
  Ov::cEftGroup* group = engine.effect.req(chain, {});
  std::vector<Ov::tEftParticle*> emitters;
  for (Ov::tEftBase* task : group->tasks) emitters.push_back(static_cast<Ov::tEftParticle*>(task));
  for (int frame = 0; frame < 120; ++frame) engine.frame();  // the pools fill and turn over
  // As a draw maps them: every emitter's vertices in one buffer, written in one batch, in memory like the
  // threaded set's write map (on huge pages).
  std::vector<Ov::VertexPositionColorUv, vemra::platform::HugePageAllocator<Ov::VertexPositionColorUv>>
      vertices(std::size_t(kEmitters) * 5120 * 4);
  std::size_t live = 0;
  for (auto _ : state) {
    engine.frame();
    live = 0;
    for (Ov::tEftParticle* emitter : emitters) {
      const std::uint32_t drawn = emitter->drawnForDraw();
      emitter->queueVertices(reinterpret_cast<std::uint8_t*>(vertices.data() + 4 * live), sizeof vertices[0],
                             Ov::tEftParticle::DrawPath::kTextured);
      live += drawn;
    }
    Ov::tEftParticle::WriteQueuedVertices(emitters.front()->layer);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(live));
  state.counters["live"] = double(live);
}

void BM_ParticleFrame(benchmark::State& state) {
  RunFrames(state, unsigned(state.range(0)), Scene(std::uint8_t(state.range(1))));
}
BENCHMARK(BM_ParticleFrame)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 2}})
    ->ArgNames({"threads", "curve"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One thread, linear curves, every emitter with one feature the common step leaves out: 1 hue jitter,
// 2 pulse, 3 wander, 4 colour cycle.
void BM_ParticleFrameExtra(benchmark::State& state) { RunFrames(state, 1, Scene(0, Extra(state.range(0)))); }
BENCHMARK(BM_ParticleFrameExtra)
    ->DenseRange(1, 4)
    ->ArgName("extra")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The floor: the same number of records, only moved.
void BM_PlainMoveLoop(benchmark::State& state) {
  struct Record {
    Ov::Vec3 position, direction;
    float speed;
  };
  std::vector<Record> records(kEmitters * 5120, Record{{}, {0.6f, 0.8f, 0.0f}, 3.0f});
  for (auto _ : state) {
    for (Record& r : records) r.position += r.direction * r.speed;
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(records.size()));
}
BENCHMARK(BM_PlainMoveLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
