// The actor manager, each figure beside what it is measured against:
// - Create_ManagerActors: a script loop of 1,000 CreateActor2D calls (instance, controller, group entry,
//   Init); Create_Controllers: the same loop making AnimationController2D instances and calling Init.
//   The actors and controllers are dropped with the timing paused.
// - Binder_Live: a live binder of the global animations and one over a second controller of the same
//   take, called in turn; both show the same picture, so slot 1 already holds it and each SetTexture
//   only compares (a frame of many composite parts over one binder); Binder_DirectSetTexture: that
//   texture bound twice through Brel::D3D11Graphics::SetTexture. Binder_LiveTwoPictures and
//   Binder_DirectSetTextureTwoPictures: the same with the second controller playing a set over a picture
//   of its own, so every bind reaches the context. heap_allocs_per_iteration counts operator new in the
//   loop.
// - SceneFps: 1,000 actors playing a take of three rectangle layers, each with a script update function
//   (bouncing off the screen's edges), sweeps and contact tests (the interleaved pass), drawn under a
//   Camera2D on a hidden GL window (SDL's offscreen driver headless). fps counts whole frames; the
//   game thread's split: update_ms (manager and group updates), draw_ms (the slot and Present), and,
//   measured after the timed frames, scripts_ms (the update functions called alone), moves_ms (the update
//   with collision masks cleared, less the scripts: moves, world transforms, world registration) and
//   collision_ms (update_ms less that update: sweeps, slides and contact tests). bench/actors/run runs it
//   beside the same scene in LOVE 11 (bench/actors/love).

#include "framework/actor/animation_api.h"
#include "framework/actor/manager/actor_2d_manager.h"
#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/layers/layer_kind_entries.h"
#include "host/memory/frame_allocator.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"
#include "render/device/cached_binders.h"
#include "render/device/d3d11_graphics.h"
#include "render/script/graphics.h"

#include "heap_allocations.h"
#include "hidden_window_graphics.h"
#include "three_layer_set.h"
#include "../graphics_slots/script_scene.h"
#include "animation_files.h"

#include <benchmark/benchmark.h>
#include <sqrat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace Gfx = Brel::D3D11Graphics;
using bench_actors::SetFolder;

constexpr int kActors = 1000;

// The manager and its group over a live world, the interleaved pass, the set's 2D set as `set`.
constexpr const char* kManagerScript = R"(
m <- torvan.Actor2DManager()
g <- torvan.Actor2DGroup()
w <- torvan.World2D()
w.Init(0, 0, 0, 1280, 720, 0)
g.SetWorld(w)
g.SetUpdateType(0)
m.SetGroup(g)
set <- m.GetAnimationSet2D()
)";

// The animation API in `vm`, which lives while this does; the script callbacks are shut down first.
class AnimationApi {
 public:
  explicit AnimationApi(HSQUIRRELVM vm) {
    Sqrat::Table torvan(Sqrat::RootTable(vm).GetSlot("torvan"));
    Torvan::InstallScriptCallbacks(vm, torvan.GetObject());
    Torvan::RegisterAnimationAPI(torvan, kinds_);
  }
  ~AnimationApi() { Torvan::ShutdownScriptCallbacks(); }
  AnimationApi(const AnimationApi&) = delete;
  AnimationApi& operator=(const AnimationApi&) = delete;

 private:
  Torvan::AnimationKinds kinds_;
};

void BM_Create(benchmark::State& state, const char* loop) {
  HSQUIRRELVM vm = Torvan::ScriptHost::CreateVM();
  {
    Sqrat::Table torvan(vm);
    Sqrat::RootTable(vm).Bind("torvan", torvan);
    Torvan::RegisterValueClasses(torvan);
    AnimationApi api(vm);
    const std::string setup = std::string(kManagerScript) +
                              "made <- []\n"
                              "function Drop() { made.clear(); g.Refresh(); g.ClearAll() }\n"
                              "function Make() {\n" +
                              loop + "}\n";
    if (!bench_slots::RunScript(vm, setup)) {
      state.SkipWithError("the script failed");
    } else {
      Sqrat::Function make(Sqrat::RootTable(vm), "Make"), drop(Sqrat::RootTable(vm), "Drop");
      for (auto _ : state) {
        make.Execute();
        state.PauseTiming();
        drop.Execute();
        state.ResumeTiming();
      }
      state.SetItemsProcessed(state.iterations() * kActors);
    }
  }
  sq_close(vm);
}

void BM_Create_ManagerActors(benchmark::State& state) {
  BM_Create(
      state,
      "  for (local i = 0; i < 1000; i += 1) made.append(m.CreateActor2D(null, i, 0, 1, null, null))\n");
}
BENCHMARK(BM_Create_ManagerActors)->Unit(benchmark::kMicrosecond);

void BM_Create_Controllers(benchmark::State& state) {
  BM_Create(state,
            "  for (local i = 0; i < 1000; i += 1) {\n"
            "    local c = torvan.AnimationController2D()\n"
            "    c.Init(set)\n"
            "    made.append(c)\n"
            "  }\n");
}
BENCHMARK(BM_Create_Controllers)->Unit(benchmark::kMicrosecond);

// A set of its own in the working folder: take 1 of one 16 x 16 rectangle over data/other.png, a copy
// of the manager's picture under another name, so the texture cache gives it a texture of its own.
std::shared_ptr<Torvan::AnimationSet2D> LoadOtherPictureSet(const Torvan::AnimationKinds& kinds) {
  namespace assets = vemra::assets;
  std::filesystem::copy_file("data/bench.png", "data/other.png");
  assets::AnimSetFile file;
  file.resources.push_back({.textures = {{.kind = 0, .name = "other.png"}}});
  const assets::AnimPrimitiveLayer layer{.frames = {{.values = {0, 0, 16, 16}}}};
  file.takes.push_back(
      {.id = 1, .loop = 1, .keyFrames = {{}}, .layers = {assets::WritePrimitiveLayer(layer)}});
  assets::SaveFile("data/other.anm", assets::WriteAnimationSet(file));
  auto set = std::make_shared<Torvan::AnimationSet2D>();
  return set->Load("data/other.anm", nullptr, kinds) ? set : nullptr;
}

// The GL device, the set and a manager whose global animations stand for the live binders; `second`
// plays take 1 of the manager's set, or with `twoPictures` of the set over data/other.png.
struct BinderScene {
  explicit BinderScene(bool twoPictures) {
    window = CreateHiddenWindowGraphics(1280, 720);
    if (!window) return;
    manager = std::make_shared<Torvan::Actor2DManager>(&kinds);
    Torvan::RegisterLayerKinds(kinds);
    Torvan::RegisterResourceHolders(kinds);
    ready = manager->LoadAnimationData("data/bench.anm", nullptr);
    if (!ready) return;
    if (twoPictures) {
      const std::shared_ptr<Torvan::AnimationSet2D> other = LoadOtherPictureSet(kinds);
      second = other ? std::make_shared<Torvan::AnimationController2D>(nullptr, other) : nullptr;
    } else {
      second = manager->CreateAnimationController2D();
    }
    ready = second && second->SetMotion(1, 0);
  }
  ~BinderScene() {
    second.reset();
    manager.reset();
    if (Gfx::IsCreated()) Gfx::Release();
  }
  SetFolder folder;
  std::unique_ptr<vemra::platform::Window> window;
  Torvan::AnimationKinds kinds;
  std::shared_ptr<Torvan::Actor2DManager> manager;
  std::shared_ptr<Torvan::AnimationController2D> second;
  bool ready = false;
};

void BinderLive(benchmark::State& state, bool twoPictures) {
  BinderScene scene(twoPictures);
  if (!scene.ready) return state.SkipWithError("no GL device or no set");
  const Torvan::TextureBinder& binder = scene.manager->animationSet2D->Binders()[0];
  Torvan::LiveTextureBinder other(scene.second, nullptr);
  float out[8];
  const std::size_t before = HeapAllocations();
  for (auto _ : state) {
    binder(out);
    other(out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["heap_allocs_per_iteration"] =
      double(HeapAllocations() - before) / double(state.iterations());
}

void BinderDirect(benchmark::State& state, bool twoPictures) {
  BinderScene scene(twoPictures);
  if (!scene.ready) return state.SkipWithError("no GL device or no set");
  const std::shared_ptr<Brel::D3D11Texture> a = scene.manager->GetGlobalAnimation(0)->GetTaskTexture(0);
  const std::shared_ptr<Brel::D3D11Texture> b = scene.second->GetTaskTexture(0);
  const std::size_t before = HeapAllocations();
  for (auto _ : state) {
    Gfx::SetTexture(a.get(), 1);
    Gfx::SetTexture(b.get(), 1);
  }
  state.counters["heap_allocs_per_iteration"] =
      double(HeapAllocations() - before) / double(state.iterations());
}

void BM_Binder_Live(benchmark::State& state) { BinderLive(state, false); }
BENCHMARK(BM_Binder_Live);
void BM_Binder_DirectSetTexture(benchmark::State& state) { BinderDirect(state, false); }
BENCHMARK(BM_Binder_DirectSetTexture);
void BM_Binder_LiveTwoPictures(benchmark::State& state) { BinderLive(state, true); }
BENCHMARK(BM_Binder_LiveTwoPictures);
void BM_Binder_DirectSetTextureTwoPictures(benchmark::State& state) { BinderDirect(state, true); }
BENCHMARK(BM_Binder_DirectSetTextureTwoPictures);

constexpr const char* kSceneScript = R"(
hits <- 0
g.SetOnHitActorCallbackFunction(this, function(a, b, points) { ::hits += 1 })
function Move() {
  if (x < 8 || x > 1272) this.vx = -vx
  if (y < 8 || y > 712) this.vy = -vy
  return true
}
actors <- []
for (local i = 0; i < 1000; i += 1) {
  local a = m.CreateActor2D(null, 8 + (i * 37) % 1264, 8 + (i * 53) % 704, 1, null, null)
  a.SetMotion(1, 0)
  a.vx = (i % 7) - 3 + 0.5
  a.vy = (i % 5) - 2 + 0.25
  a.callbackGroup = a.collisionMask = a.callbackMask = 1
  a.SetUpdateFunction(Move)
  a.ConnectRenderSlot(torvan.graphics.slot.main, 0)
  actors.append(a)
}
function Frame() { m.Update(); g.Update() }
function NoCollision() { foreach (a in actors) a.collisionMask = a.callbackMask = 0 }
function ScriptsOnly() { foreach (a in actors) Move.call(a) }
)";

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void SceneFps(benchmark::State& state) {
  SetFolder folder;
  bench_slots::ScriptScene scene("");
  if (!scene.Ready()) return state.SkipWithError("no GL device");
  {
    AnimationApi api(scene.Vm());
    Brel::FrameAllocator::Initialize(Brel::FrameAllocator::kDefaultSize);
    if (!scene.Run(std::string(kManagerScript) +
                   "if (!m.LoadAnimationData(\"data/bench.anm\", null)) throw \"no set\"\n" + kSceneScript)) {
      state.SkipWithError("the scene script failed");
    } else {
      Sqrat::Function frame(Sqrat::RootTable(scene.Vm()), "Frame");
      using Clock = std::chrono::steady_clock;
      Clock::duration update{}, draw{};
      for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Brel::FrameAllocator::Rewind();
        frame.Execute();
        const Clock::time_point updated = Clock::now();
        Gfx::BeginFrame();
        Gfx::Clear(0xFF000000u);
        scene.Slot().Execute();
        Gfx::Present();
        update += updated - start;
        draw += Clock::now() - updated;
      }
      const double frames = double(state.iterations());
      // Each part again on its own after the timed frames: the update functions alone, then the update
      // without sweeps and contact tests (update functions, moves, world registration).
      constexpr int kPartFrames = 30;
      Sqrat::Function scripts(Sqrat::RootTable(scene.Vm()), "ScriptsOnly");
      auto perFrame = [&](const Sqrat::Function& function) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kPartFrames; ++i) {
          Brel::FrameAllocator::Rewind();
          function.Execute();
        }
        return Milliseconds(Clock::now() - start) / kPartFrames;
      };
      const double scriptsMs = perFrame(scripts);
      scene.Run("NoCollision()");
      const double plainMs = perFrame(frame);
      const double updateMs = Milliseconds(update) / frames;
      state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
      state.counters["update_ms"] = updateMs;
      state.counters["scripts_ms"] = scriptsMs;
      state.counters["moves_ms"] = plainMs - scriptsMs;
      state.counters["collision_ms"] = updateMs - plainMs;
      state.counters["draw_ms"] = Milliseconds(draw) / frames;
    }
    scene.Run("actors.clear(); g.ClearAll(); m = null; g = null; w = null; set = null");
    Brel::FrameAllocator::Finalize();
  }
}
BENCHMARK(SceneFps)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
