// The trail kinds beside the plain code they stand against: 1,000 ZANBBD trails of 65 points (16
// segments x 4 subdivisions) following moving attachments, on 1, 2, 4 and 8 job threads, against a loop
// that slides the same point arrays (memmove) and inserts four spline points (and the same trails with
// their attachments still, on 1 and 4); their vertex writing against a loop writing the same vertices
// from precomputed points; 200 SPIRAL emitters of 7 trails.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "effect_files.h"
#include "effect_trail_fields.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/trail/eft_zanbbd.h"
#include "effects/kinds/trail/trail_kinds.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/graphics/vertex_formats.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

constexpr int kTrails = 1000;
constexpr int kPoints = 65;

// An endless element of `kind`.
as::Bytes Definition(std::uint8_t kind) {
  as::EffectDefinition definition;
  as::FieldBlock block = as::EffectElement(kind);
  block.Set<std::int16_t>(eft::kKeep, -1);
  if (kind == Ov::kEftZanbbd) block.Set<std::uint8_t>(as::eft::zanbbd::kSubdivisions, 4);
  if (kind == Ov::kEftSpiral) block.Set<std::int16_t>(eft::kEmitDuration, -1);
  definition.elements.push_back(block);
  return as::WriteEffectDefinition(definition);
}

// The engine with `threads` scheduler threads and `count` groups of one element each.
struct Engine {
  Engine(unsigned threads, std::uint8_t kind, int count) : tasks(threads) {
    Ov::RegisterTrailKinds();
    file = Definition(kind);
    chain.load(file.data(), file.size());
    for (int i = 0; i < count; ++i)
      groups.push_back(effect.req(chain, Ov::cAttachmentRot(Ov::Vec3(0, float(i), 0))));
  }
  void frame() {
    x += 7.0f;
    if (moving)
      for (Ov::cEftGroup* group : groups) group->attachment.offset.x = x;
    effect.update();
    tasks.update();
    tasks.updateSequential();
    tasks.updateParallel();
    tasks.postUpdate();
  }
  Ov::sTask tasks;
  Ov::cRandomPool random{7, 0, 1};
  Ov::sEffect effect{nullptr};
  as::Bytes file;
  Ov::cEftResChain chain;
  std::vector<Ov::cEftGroup*> groups;
  float x = 0.0f;
  bool moving = true;
};

void ZanbbdFrames(benchmark::State& state, bool moving) {
  Engine engine(unsigned(state.range(0)), Ov::kEftZanbbd, kTrails);
  engine.moving = moving;
  for (int i = 0; i < 100; ++i) engine.frame();  // every trail filled
  for (auto _ : state) engine.frame();
  state.SetItemsProcessed(state.iterations() * kTrails);
}

void BM_ZanbbdTrailUpdate(benchmark::State& state) { ZanbbdFrames(state, true); }
BENCHMARK(BM_ZanbbdTrailUpdate)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// The same with the attachments standing still. Shared between threads, every attachment the game
// thread moves is a line a worker read in the last frame: the write takes it back first, a cost the
// game thread pays outside the update phase, which this row leaves out.
void BM_ZanbbdTrailUpdateStill(benchmark::State& state) { ZanbbdFrames(state, false); }
BENCHMARK(BM_ZanbbdTrailUpdateStill)->Arg(1)->Arg(4)->UseRealTime();

// What one update of a trail must at least do: move its points back four places and write four new ones.
void BM_SlideAndInsertBaseline(benchmark::State& state) {
  std::vector<std::vector<Ov::Vec3>> trails(kTrails, std::vector<Ov::Vec3>(kPoints, Ov::Vec3(1, 2, 3)));
  float x = 0.0f;
  for (auto _ : state) {
    x += 7.0f;
    for (auto& points : trails) {
      std::memmove(points.data() + 4, points.data(), (kPoints - 4) * sizeof(Ov::Vec3));
      for (int j = 0; j < 4; ++j) points[j] = Ov::Vec3(x - float(j), 0, 0) * (0.5f + 0.1f * float(j));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTrails);
}
BENCHMARK(BM_SlideAndInsertBaseline);

void BM_ZanbbdVertexWriting(benchmark::State& state) {
  Engine engine(1, Ov::kEftZanbbd, kTrails);
  for (int i = 0; i < 100; ++i) engine.frame();
  std::vector<Ov::tEftZanbbd*> trails;
  for (Ov::cEftGroup* group : engine.groups) trails.push_back(static_cast<Ov::tEftZanbbd*>(group->tasks[0]));
  std::vector<Ov::VertexPositionColor> vertices(3 * kPoints);
  for (auto _ : state) {
    for (const Ov::tEftZanbbd* trail : trails)
      trail->writeVertices(Ov::TrailForm::kPlain, vertices.data(), Ov::Vec3(0, 0, 1));
    benchmark::DoNotOptimize(vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * kTrails);
}
BENCHMARK(BM_ZanbbdVertexWriting);

// The same vertices from points, sides and colours worked out beforehand.
void BM_VertexWritingBaseline(benchmark::State& state) {
  struct Prepared {
    Ov::Vec3 point, side;
    Ov::VertexColor centre, edge;
  };
  std::vector<std::vector<Prepared>> trails(kTrails, std::vector<Prepared>(kPoints));
  for (auto& trail : trails) {
    for (int k = 0; k < kPoints; ++k) trail[k] = {Ov::Vec3(float(k), 0, 0), Ov::Vec3(0, 15, 0), {}, {}};
  }
  std::vector<Ov::VertexPositionColor> vertices(3 * kPoints);
  for (auto _ : state) {
    for (const auto& trail : trails) {
      Ov::VertexPositionColor* out = vertices.data();
      for (const Prepared& p : trail) {
        *out++ = {p.point, p.centre};
        *out++ = {p.point + p.side, p.edge};
        *out++ = {p.point - p.side, p.edge};
      }
      benchmark::DoNotOptimize(vertices.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kTrails);
}
BENCHMARK(BM_VertexWritingBaseline);

void BM_SpiralEmitterUpdate(benchmark::State& state) {
  Engine engine(unsigned(state.range(0)), Ov::kEftSpiral, 200);
  for (int i = 0; i < 100; ++i) engine.frame();
  for (auto _ : state) engine.frame();
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_SpiralEmitterUpdate)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
