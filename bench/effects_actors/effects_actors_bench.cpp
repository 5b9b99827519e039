// Effects that follow actors and animations, with the bridge started without graphics over a package
// holding one definition of one element whose task does nothing:
// - ActorMatrices: 1,000 EffectActors, each parented with rotation to its own AnimationController2D
//   whose world transform turns, each frame's onFrame hooks of their groups (the matrix update of
//   every actor); against a loop of the same 1,000 translation x world multiplies. Items: actors.
// - LayerSetFrame: 1,000 effect-layer tasks with running groups, SetFrame on each (the group found by
//   id, its pause cleared, the stop frame compared); against 1,000 virtual calls. Items: tasks.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "bench_package.h"
#include "effect_files.h"
#include "effects/bridge/effect_actor.h"
#include "effects/bridge/effect_api.h"
#include "effects/bridge/effect_layer.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "framework/animation/controllers/animation_controller_2d.h"
#include "host/math/matrix.h"
#include "squirrel.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

constexpr int kCount = 1000;
constexpr std::uint8_t kIdleKind = 9;

class IdleTask : public Ov::tEftBase {
 public:
  using tEftBase::tEftBase;
  void update() override {}
  void postUpdate() override {}
};

// The bridge (no render module: no graphics) with "one.eft" filed under id 1 and by name.
class Bridge {
 public:
  Bridge() : vm_(sq_open(1024)) {
    Ov::RegisterEffectKinds();
    saved_ = Ov::EffectKindEntry(kIdleKind).factory;
    Ov::EffectKindEntry(kIdleKind).factory = [](const Ov::cEftParam& block, Ov::cEftGroup* group) {
      return static_cast<Ov::tEftBase*>(new IdleTask(block, group));
    };
    as::EffectDefinition definition;
    definition.elements.push_back(as::EffectElement(kIdleKind).Set<std::int16_t>(eft::kKeep, -1));
    const std::string package =
        (std::filesystem::temp_directory_path() / "vemra_effects_actors_bench.pak").string();
    PublishBenchPackage(package, {{"data/effect/one.eft", as::WriteEffectDefinition(definition)}}, packages_);
    api_ = Torvan::InitEffectAPI(Sqrat::Table(vm_), "data/effect", {.packages = &packages_, .seed = 1});
    ready_ = api_->LoadEffect("one.eft", 1);
  }
  ~Bridge() {
    Torvan::TerminateEffectAPI(api_);
    sq_close(vm_);
    Ov::EffectKindEntry(kIdleKind).factory = saved_;
  }
  bool Ready() const { return ready_; }
  Torvan::EffectAPI& Api() { return *api_; }

 private:
  HSQUIRRELVM vm_;
  Brel::PackageSet packages_;
  std::unique_ptr<Torvan::EffectAPI> api_;
  Ov::EftTaskFactory saved_ = nullptr;
  bool ready_ = false;
};

Brel::MATRIX Turned(int i) {
  Brel::MATRIX world = Brel::MatrixRotationZ(0.001f * float(i));
  world.m[3][0] = float(i);
  world.m[3][1] = float(i % 37);
  return world;
}

void BM_ActorMatrices(benchmark::State& state) {
  Bridge bridge;
  if (!bridge.Ready()) {
    state.SkipWithError("the bridge did not start");
    return;
  }
  std::vector<std::shared_ptr<Torvan::AnimationController2D>> controllers;
  std::vector<std::shared_ptr<Torvan::OvActor>> actors;
  std::vector<Ov::cEftGroup*> groups;
  for (int i = 0; i < kCount; ++i) {
    controllers.push_back(std::make_shared<Torvan::AnimationController2D>());
    const Brel::MATRIX world = Turned(i);
    controllers.back()->SetWorldTransform(&world);
    actors.push_back(Torvan::MakeEffectActor(bridge.Api(), 1, {}, 1));
    actors.back()->SetParent(controllers.back(), 5, -3, true);
    groups.push_back(actors.back()->Group());
  }
  for (auto _ : state)
    for (Ov::cEftGroup* group : groups) group->onFrame()(group);
  benchmark::DoNotOptimize(actors.back()->actorMatrix);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ActorMatricesPlainLoop(benchmark::State& state) {
  std::vector<Brel::MATRIX> worlds, out(kCount);
  for (int i = 0; i < kCount; ++i) worlds.push_back(Turned(i));
  const Brel::MATRIX offset = Brel::MatrixTranslation(5, -3, 0);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) out[i] = Brel::MatrixMultiply(offset, worlds[i]);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(out.back());
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_LayerSetFrame(benchmark::State& state) {
  Bridge bridge;
  if (!bridge.Ready()) {
    state.SkipWithError("the bridge did not start");
    return;
  }
  Torvan::OvLayer layer(bridge.Api());
  layer.definition = bridge.Api().EffectById(1);
  layer.layerMatrix = Brel::MatrixIdentity();
  layer.startFrame = 0;
  layer.stopFrame = Torvan::OvLayer::kNever;
  const Brel::MATRIX world = Brel::MatrixIdentity();
  std::vector<Torvan::ILayerTask*> tasks;
  for (int i = 0; i < kCount; ++i) tasks.push_back(layer.CreateTask(&world));
  std::uint32_t frame = 1;
  for (auto _ : state) {
    for (Torvan::ILayerTask* task : tasks) task->SetFrame(frame, frame * 100);
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  for (Torvan::ILayerTask* task : tasks) task->Release();
}

class Callee {
 public:
  virtual ~Callee() = default;
  virtual void Call(std::uint32_t frame) = 0;
};
class Counter final : public Callee {
 public:
  void Call(std::uint32_t frame) override { last = frame; }
  std::uint32_t last = 0;
};

void BM_LayerSetFrameVirtualCalls(benchmark::State& state) {
  std::vector<std::unique_ptr<Callee>> callees;
  for (int i = 0; i < kCount; ++i) callees.push_back(std::make_unique<Counter>());
  std::uint32_t frame = 1;
  for (auto _ : state) {
    for (const auto& callee : callees) callee->Call(frame);
    benchmark::ClobberMemory();
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_ActorMatrices);
BENCHMARK(BM_ActorMatricesPlainLoop);
BENCHMARK(BM_LayerSetFrame);
BENCHMARK(BM_LayerSetFrameVirtualCalls);

}  // namespace
