// The effect bridge over the recording backend, with a stand-in kind (kind 9) in place of a real one:
// - DrawGroup: 1,000 groups, each with 8 registered draws of an empty member function, drawn group by
//   group; against a loop calling as many std::function hooks of the same body. Items: draws.
// - ScriptCreate: a script making 1,000 effects of a one-element definition with effect.Create, against
//   one making 1,000 Sprites connected to a slot. The groups and sprites go between iterations, untimed.
// - PreUpdateRunTasks: the bridge's two frame hooks with 1,000 groups of one idle task; against a loop
//   calling 1,000 std::function hooks. Items: groups.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_package.h"
#include "effect_files.h"
#include "effects/bridge/effect_api.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/screen/screen_kinds.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "framework/actor/camera.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"
#include "platform/gpu/recording/recording_device.h"
#include "render/device/d3d11_graphics.h"
#include "render/script/graphics.h"
#include "trivial_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
namespace Gfx = Brel::D3D11Graphics;

constexpr int kGroups = 1000;
constexpr int kDrawsPerGroup = 8;
constexpr std::uint8_t kBenchKind = 9;

// A task whose own steps do nothing: the frame's cost is the bridge's and the scheduler's.
class IdleTask : public Ov::tEftBase {
 public:
  using tEftBase::tEftBase;
  void update() override {}
  void postUpdate() override {}
  void Nothing() { benchmark::DoNotOptimize(this); }
};

// The render module, the graphics module and a main machine with `torvan.effect`, and the bridge over a
// package holding one.eft, a definition of one idle element, loaded under id 1.
class Scene {
 public:
  Scene() {
    set_ = vemra::gpu::CreateRecordingDeviceSet({.width = 64, .height = 64});
    Gfx::InitParams params{.width = 64, .height = 64};
    Gfx::Create(params, set_);
    Gfx::CreateResources(params);
    vm_ = Torvan::ScriptHost::CreateVM();
    torvan_ = Sqrat::Table(vm_);
    Sqrat::RootTable(vm_).Bind("torvan", torvan_);
    Torvan::RegisterValueClasses(torvan_);
    Torvan::Graphics::Initialize(torvan_);
    effectTable_ = Sqrat::Table(vm_);
    torvan_.Bind("effect", effectTable_);
    Ov::RegisterScreenKinds();
    saved_ = Ov::EffectKindEntry(kBenchKind).factory;
    Ov::EffectKindEntry(kBenchKind).factory = [](const Ov::cEftParam& block, Ov::cEftGroup* group) {
      return static_cast<Ov::tEftBase*>(new IdleTask(block, group));
    };
    as::EffectDefinition definition;
    definition.elements.push_back(as::EffectElement(kBenchKind).Set<std::int16_t>(eft::kKeep, -1));
    const std::string package =
        (std::filesystem::temp_directory_path() / "vemra_effects_bridge_bench.pak").string();
    PublishBenchPackage(package, {{"data/effect/one.eft", as::WriteEffectDefinition(definition)}}, packages_);
    api_ = Torvan::InitEffectAPI(effectTable_, "data/effect", {.packages = &packages_, .seed = 1});
    ready_ =
        Run("slot <- torvan.graphics.CreateCommandSlot(\"fx\"); at <- torvan.Vector3();"
            "if (!torvan.effect.LoadEffect(\"one.eft\", 1)) throw \"no definition\"");
  }
  ~Scene() {
    Torvan::Graphics::Finalize();
    effectTable_ = Sqrat::Table();
    torvan_ = Sqrat::Table();
    sq_close(vm_);
    Torvan::TerminateEffectAPI(api_);
    Ov::EffectKindEntry(kBenchKind).factory = saved_;
    Gfx::Release();
  }

  bool Run(const std::string& code) {
    const SQInteger top = sq_gettop(vm_);
    bool ok = SQ_SUCCEEDED(sq_compilebuffer(vm_, code.data(), SQInteger(code.size()), "bench", SQTrue));
    if (ok) {
      sq_pushroottable(vm_);
      ok = SQ_SUCCEEDED(sq_call(vm_, 1, SQFalse, SQTrue));
    }
    sq_settop(vm_, top);
    return ok;
  }
  bool Ready() const { return ready_; }
  Torvan::EffectAPI& Api() { return *api_; }
  // Kills every group and runs the frames that delete them and their tasks.
  void Empty() {
    api_->Clear();
    for (int i = 0; i < 3; ++i) Frame();
    set_.log->Clear();
  }
  void Frame() {
    api_->PreUpdate();
    api_->RunTasks();
  }

 private:
  vemra::gpu::RecordingDeviceSet set_;
  HSQUIRRELVM vm_ = nullptr;
  Sqrat::Table torvan_;
  Sqrat::Table effectTable_;
  Brel::PackageSet packages_;
  std::unique_ptr<Torvan::EffectAPI> api_;
  Ov::EftTaskFactory saved_ = nullptr;
  bool ready_ = false;
};

std::string CreateLoop(const char* body) {
  return "for (local i = 0; i < " + std::to_string(kGroups) + "; i += 1) { " + body + " }";
}

void BM_DrawGroup(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready() || !scene.Run(CreateLoop("torvan.effect.Create(1, at, null, slot, 0, 1);"))) {
    state.SkipWithError("the scene did not start");
    return;
  }
  scene.Frame();
  // The post phase's registrations, kDrawsPerGroup per group.
  Torvan::EffectAPI& api = scene.Api();
  const std::vector<Ov::cEftGroup*> groups = api.Effect().groups;
  for (Ov::cEftGroup* group : groups)
    for (int i = 0; i < kDrawsPerGroup; ++i)
      api.RegisterDraw(0, 0, 1, static_cast<Ov::DrawFunction>(&IdleTask::Nothing), group->tasks.at(0));
  for (auto _ : state)
    for (Ov::cEftGroup* group : groups) api.DrawGroup(group);
  state.SetItemsProcessed(state.iterations() * kGroups * kDrawsPerGroup);
}
BENCHMARK(BM_DrawGroup);

// `count` std::function hooks of a body like the bridge's callbacks, called in turn.
void HookLoop(benchmark::State& state, int count) {
  std::vector<int> counters(8);
  std::vector<std::function<void()>> hooks;
  for (int i = 0; i < count; ++i)
    hooks.emplace_back([counter = &counters[i % 8]] { benchmark::DoNotOptimize(counter); });
  for (auto _ : state)
    for (const std::function<void()>& hook : hooks) hook();
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_StdFunctionDraws(benchmark::State& state) { HookLoop(state, kGroups * kDrawsPerGroup); }
BENCHMARK(BM_StdFunctionDraws);

void ScriptCreates(benchmark::State& state, const char* body) {
  Scene scene;
  const std::string loop = CreateLoop(body);
  if (!scene.Ready() || !scene.Run("made <- []")) {
    state.SkipWithError("the scene did not start");
    return;
  }
  for (auto _ : state) {
    if (!scene.Run(loop)) state.SkipWithError("the script failed");
    state.PauseTiming();
    scene.Run("made.clear()");
    scene.Empty();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kGroups);
}

void BM_ScriptEffectCreate(benchmark::State& state) {
  ScriptCreates(state, "torvan.effect.Create(1, at, null, slot, 0, 1);");
}
BENCHMARK(BM_ScriptEffectCreate);

void BM_ScriptSpriteCreate(benchmark::State& state) {
  ScriptCreates(state, "local s = torvan.Sprite(); s.ConnectRenderSlot(slot, 0); made.append(s);");
}
BENCHMARK(BM_ScriptSpriteCreate);

void BM_PreUpdateRunTasks(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready() || !scene.Run(CreateLoop("torvan.effect.Create(1, at, null, slot, 0, 1);"))) {
    state.SkipWithError("the scene did not start");
    return;
  }
  scene.Frame();
  for (auto _ : state) scene.Frame();
  state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_PreUpdateRunTasks);

void BM_StdFunctionHooks(benchmark::State& state) { HookLoop(state, kGroups); }
BENCHMARK(BM_StdFunctionHooks);

}  // namespace
