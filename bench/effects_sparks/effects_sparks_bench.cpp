// The spark kinds at load: 64 SPARK emitters of 64 sparks with 12 trail points and 32 ELECT emitters
// of 16 bolts that grow branches, all emitting without end.
//
// BM_SparkKindsUpdate: the scheduler's phases of a frame (the spark and bolt updates as range jobs) on
// 1, 2, 4 and 8 job threads; items are primitives updated (sparks, bolts and branches).
// BM_RibbonWrite: the game thread's vertex writing of every live spark ribbon (textured form) and bolt
// ribbon into a host buffer; BM_RibbonWriteFloor: a loop writing as many vertices of the same format
// from points, sides and colours worked out beforehand. Items are vertices; compare the two rates of
// the same run.
#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <vector>

#include "effect_files.h"
#include "effect_spark_fields.h"
#include "effects/kinds/bolt/eft_elect.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/spark/eft_spark.h"
#include "effects/kinds/spark/spark_kinds.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
namespace spark = vemra::assets::eft::spark;

constexpr int kSparkEmitters = 64, kBoltEmitters = 32;

as::Bytes Scene() {
  as::EffectDefinition definition;
  for (int i = 0; i < kSparkEmitters; ++i) {
    definition.elements.push_back(as::EffectElement(Ov::kEftSpark)
                                      .Set<std::int16_t>(eft::kEmitDuration, -1)
                                      .Set<std::uint16_t>(eft::kPoolSize, 64)
                                      .Set<std::uint8_t>(eft::kEmitCount, 16)
                                      .Set<std::uint8_t>(eft::kIntervalMin, 1)
                                      .Set<std::uint8_t>(eft::kIntervalMax, 1)
                                      .Set<float>(eft::kOffset, float(i * 20))
                                      .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 7)
                                      .Set<std::uint8_t>(spark::kPointsMin, 12)
                                      .Set<std::uint8_t>(spark::kPointsMax, 12)
                                      .Set<std::int16_t>(spark::kKeep, 30)
                                      .Set<std::int16_t>(spark::kKeep + 2, 40)
                                      .Set<float>(spark::kPull, 0.5f)
                                      .Set<float>(spark::kFrontWidthMin, 2.0f)
                                      .Set<float>(spark::kFrontWidthMax, 2.0f)
                                      .Set<float>(spark::kEndWidthMin, 6.0f)
                                      .Set<float>(spark::kEndWidthMax, 6.0f)
                                      .Set<std::uint32_t>(spark::kFlags, Ov::kSparkWidthProfile));
  }
  for (int i = 0; i < kBoltEmitters; ++i) {
    definition.elements.push_back(as::EffectElement(Ov::kEftElect)
                                      .Set<std::int16_t>(eft::kEmitDuration, -1)
                                      .Set<std::uint16_t>(eft::kPoolSize, 16)
                                      .Set<std::uint8_t>(eft::kEmitCount, 4)
                                      .Set<std::uint8_t>(eft::kIntervalMin, 1)
                                      .Set<std::uint8_t>(eft::kIntervalMax, 1)
                                      .Set<float>(eft::kOffset + 4, float(i * 20)));
  }
  return as::WriteEffectDefinition(definition);
}

struct Engine {
  explicit Engine(unsigned threads) : tasks(threads), random(7, 0, threads) {
    Ov::RegisterSparkKinds();
    tasks.setSingleThread(threads <= 1);
    file = Scene();
    chain.load(file.data(), file.size());
    Ov::cEftGroup* group = effect.req(chain, {});
    for (Ov::tEftBase* task : group->tasks) {
      if (auto* s = dynamic_cast<Ov::tEftSpark*>(task)) sparks.push_back(s);
      if (auto* b = dynamic_cast<Ov::tEftElect*>(task)) bolts.push_back(b);
    }
    for (int i = 0; i < 60; ++i) frame();  // the pools fill and turn over
  }
  void frame() {
    effect.update();
    tasks.update();
    tasks.updateSequential();
    tasks.updateParallel();
    tasks.postUpdate();
  }
  std::size_t livePrimitives() const {
    std::size_t live = 0;
    for (const Ov::tEftSpark* s : sparks) live += s->live.size();
    for (const Ov::tEftElect* b : bolts) live += b->ribbonCount();
    return live;
  }

  Ov::sTask tasks;
  Ov::cRandomPool random;  // a member a thread, so launches on the workers do not queue for one
  Ov::sEffect effect{nullptr};
  as::Bytes file;
  Ov::cEftResChain chain;
  std::vector<Ov::tEftSpark*> sparks;
  std::vector<Ov::tEftElect*> bolts;
};

// Every row names the same counters, as the CSV output needs: it takes its header from the first row and
// stops at a counter the header lacks. A row leaves what it does not count at NaN.
void SetCounters(benchmark::State& state, double live, double vertices) {
  state.counters["live"] = live;
  state.counters["vertices"] = vertices;
}
constexpr double kUncounted = std::numeric_limits<double>::quiet_NaN();

void BM_SparkKindsUpdate(benchmark::State& state) {
  Engine engine(unsigned(state.range(0)));
  for (auto _ : state) engine.frame();
  // Counted once after the loop: walking every bolt record on the game thread each frame pulled the
  // workers' lines into the timed update for a number only the last frame's count gave.
  const std::size_t live = engine.livePrimitives();
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(live));
  SetCounters(state, double(live), kUncounted);
}
BENCHMARK(BM_SparkKindsUpdate)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->ArgName("threads")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

std::unique_ptr<Engine> gWriteEngine;

Engine& WriteEngine() {
  if (!gWriteEngine) gWriteEngine = std::make_unique<Engine>(1);
  return *gWriteEngine;
}

void BM_RibbonWrite(benchmark::State& state) {
  Engine& engine = WriteEngine();
  const Ov::Vec3 view(0.0f, 0.0f, 1.0f);
  std::vector<Ov::VertexPositionColorUv> vertices(64 * 12 * 2 + 64 * 32);
  std::size_t written = 0;
  for (auto _ : state) {
    written = 0;
    for (const Ov::tEftSpark* s : engine.sparks)
      written += s->writeRibbons(vertices.data(), Ov::tEftSpark::Form::kTextured, view);
    for (const Ov::tEftElect* b : engine.bolts)
      written += b->writeRibbons(vertices.data(), view) * Ov::cEftElectPrim::kVerticesPerRibbon;
    benchmark::DoNotOptimize(vertices.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(written));
  SetCounters(state, kUncounted, double(written));
}
BENCHMARK(BM_RibbonWrite)->Unit(benchmark::kMicrosecond);

// Each writer on its own, on the same scene: the spark forms (0 plain ribbon, 1 screen, 2 textured) and
// the bolt ribbons (3 untextured, 4 textured). Items are vertices.
void BM_RibbonWriteForm(benchmark::State& state) {
  Engine& engine = WriteEngine();
  const Ov::Vec3 view(0.0f, 0.0f, 1.0f);
  const auto form = int(state.range(0));
  std::vector<Ov::VertexPositionColorUv> uv(64 * 12 * 2 + 64 * 32);
  std::vector<Ov::VertexPositionColor> plain(uv.size());
  std::size_t written = 0;
  for (auto _ : state) {
    written = 0;
    if (form <= 2) {
      for (const Ov::tEftSpark* s : engine.sparks) {
        written += form == 0
                       ? s->writeRibbons(plain.data(), Ov::tEftSpark::Form::kPlain, view)
                       : s->writeRibbons(
                             uv.data(),
                             form == 1 ? Ov::tEftSpark::Form::kScreen : Ov::tEftSpark::Form::kTextured, view);
      }
    } else {
      for (const Ov::tEftElect* b : engine.bolts) {
        written += (form == 3 ? b->writeRibbons(plain.data(), view) : b->writeRibbons(uv.data(), view)) *
                   Ov::cEftElectPrim::kVerticesPerRibbon;
      }
    }
    benchmark::DoNotOptimize(uv.data());
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(written));
  SetCounters(state, kUncounted, double(written));
}
BENCHMARK(BM_RibbonWriteForm)->DenseRange(0, 4)->ArgName("form")->Unit(benchmark::kMicrosecond);

// The floor: as many vertices from points, half-width sides and colours already worked out.
void BM_RibbonWriteFloor(benchmark::State& state) {
  Engine& engine = WriteEngine();
  std::size_t count = 0;
  for (const Ov::tEftSpark* s : engine.sparks) count += s->vertexCountNow();
  for (const Ov::tEftElect* b : engine.bolts)
    count += b->ribbonCount() * Ov::cEftElectPrim::kVerticesPerRibbon;
  struct Point {
    Ov::Vec3 position, side;
    Ov::VertexColor color;
    float u;
  };
  std::vector<Point> points(count / 2);
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i] = {
        {float(i), 1.0f, 2.0f}, {0.0f, 1.5f, 0.0f}, Ov::VertexColor(Ov::Color(0xFFFFFFFFu)), float(i)};
  std::vector<Ov::VertexPositionColorUv> vertices(64 * 12 * 2 + 64 * 32);
  const std::size_t chunk = vertices.size() / 2;
  for (auto _ : state) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& p = points[i];
      Ov::VertexPositionColorUv* out = &vertices[2 * (i % chunk)];
      out[0] = {p.position + p.side, p.color, p.u, 1.0f};
      out[1] = {p.position - p.side, p.color, p.u, 0.0f};
    }
    benchmark::DoNotOptimize(vertices.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(points.size() * 2));
  SetCounters(state, kUncounted, double(points.size() * 2));
}
BENCHMARK(BM_RibbonWriteFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
