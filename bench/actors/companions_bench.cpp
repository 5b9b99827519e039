// The actors' companions, each beside what it is measured against:
// - Sensor_Update: Update of a sensor (radii 20 / 50 / 100) over 1,000 target circles of radius 8 on as
//   many actors, a third of them within reach of the outer ring, in random order;
//   Sensor_ArithmeticOnly: the arithmetic Update cannot avoid, over a packed array of the same circles
//   (squared distances for all; square root, atan2 and asin or acos for those in reach);
//   Sensor_ArithmeticOverActors: the same arithmetic reading the positions from the actors.
// - ProcGroup_Foreach: Actor2DProcGroup.Foreach over 1,000 script actors calling a script function with
//   one argument; ProcGroup_ScriptForeach: a script `foreach` over an array of the same instances calling
//   the same function with `call`.
// - Afterimage_UpdateRender: 100 afterimages (capacity 12, interval 3) of controllers playing a take of
//   three rectangle layers, each updated then rendered (4 poses of 3 layers); Afterimage_PlainControllers:
//   the same 400 poses rendered as 400 plain controllers; Afterimage_UpdateOnly: the update's share (the
//   render untimed). All draw through the GL device on a hidden
//   window; the frame's BeginFrame, Clear and Present are not timed.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/animation_api.h"
#include "framework/actor/companions/afterimage.h"
#include "framework/actor/companions/sensor.h"
#include "framework/actor/manager/actor_2d_manager.h"
#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/layers/layer_kind_entries.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"
#include "render/device/d3d11_graphics.h"

#include "hidden_window_graphics.h"
#include "three_layer_set.h"
#include "../graphics_slots/script_scene.h"

#include <benchmark/benchmark.h>
#include <sqrat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

namespace Gfx = Brel::D3D11Graphics;

// ---- Sensor ----

constexpr int kTargets = 1000;
constexpr float kCenterRadius = 20, kInnerRadius = 50, kOuterRadius = 100, kTargetRadius = 8;
constexpr float kOffsetX = 2, kOffsetY = -1;  // each circle's offset from its actor

struct Circle {
  float x, y, r;
};

// The owner at (0, 0) facing right, and the target actors: every third one (in random order) with its
// circle within reach of the outer ring, the others beyond it; their directions random.
class SensorScene {
 public:
  SensorScene() {
    std::mt19937 random(49);
    std::uniform_real_distribution<float> angle(-std::numbers::pi_v<float>, std::numbers::pi_v<float>);
    std::uniform_real_distribution<float> near(0, kOuterRadius + kTargetRadius);
    std::uniform_real_distribution<float> far(kOuterRadius + kTargetRadius + 10, 800);
    std::vector<bool> reach(kTargets);
    for (int i = 0; i < kTargets; ++i) reach[i] = i % 3 == 0;
    std::shuffle(reach.begin(), reach.end(), random);
    owner_ = std::make_shared<Torvan::Actor2D>();
    sensor_.Init(owner_, std::int32_t(kCenterRadius), std::int32_t(kInnerRadius), std::int32_t(kOuterRadius));
    for (int i = 0; i < kTargets; ++i) {
      const float a = angle(random), d = reach[i] ? near(random) : far(random);
      const Circle circle{d * std::cos(a), d * std::sin(a), kTargetRadius};
      auto actor = std::make_shared<Torvan::Actor2D>();
      actor->direction = random() % 2 ? 1.0f : -1.0f;
      actor->x = circle.x - kOffsetX * actor->direction;
      actor->y = circle.y - kOffsetY;
      sensor_.Add(actor, std::int32_t(kOffsetX), std::int32_t(kOffsetY), std::int32_t(kTargetRadius), 1);
      actors_.push_back(std::move(actor));
      circles_.push_back(circle);
    }
  }

  Torvan::Sensor& Sensor() { return sensor_; }
  const std::vector<Circle>& Circles() const { return circles_; }
  const std::vector<std::shared_ptr<Torvan::Actor2D>>& Actors() const { return actors_; }
  const Torvan::Actor2D& Owner() const { return *owner_; }

 private:
  std::shared_ptr<Torvan::Actor2D> owner_;
  std::vector<std::shared_ptr<Torvan::Actor2D>> actors_;
  std::vector<Circle> circles_;
  Torvan::Sensor sensor_;
};

// What sensing one circle at (dx, dy) from the owner cannot do without; its result only feeds the sum.
inline float Unavoidable(float dx, float dy, float r) {
  const float d2 = dx * dx + dy * dy;
  if (d2 > (kOuterRadius + r) * (kOuterRadius + r)) return 0;
  const float d = std::sqrt(d2);
  const float h = d2 <= r * r
                      ? std::acos(std::clamp(
                            (kInnerRadius * kInnerRadius + d2 - r * r) / (2 * d * kInnerRadius), -1.0f, 1.0f))
                      : std::asin(r / d);
  return d + std::atan2(dy, dx) + h;
}

void BM_Sensor_Update(benchmark::State& state) {
  SensorScene scene;
  for (auto _ : state) {
    scene.Sensor().Update();
    benchmark::DoNotOptimize(scene.Sensor().GetCenter());
  }
  state.counters["outer_sum"] = [&] {
    double sum = 0;
    for (int k = 0; k < Torvan::Sensor::kSectors; ++k) sum += scene.Sensor().GetOuter(k);
    return sum;
  }();
  state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_Sensor_Update);

void BM_Sensor_ArithmeticOnly(benchmark::State& state) {
  SensorScene scene;
  const std::vector<Circle>& circles = scene.Circles();
  for (auto _ : state) {
    float sum = 0;
    for (const Circle& c : circles) sum += Unavoidable(c.x, c.y, c.r);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_Sensor_ArithmeticOnly);

void BM_Sensor_ArithmeticOverActors(benchmark::State& state) {
  SensorScene scene;
  std::vector<const Torvan::Actor2D*> actors;
  for (const auto& actor : scene.Actors()) actors.push_back(actor.get());
  const Torvan::Actor2D& owner = scene.Owner();
  for (auto _ : state) {
    float sum = 0;
    for (const Torvan::Actor2D* a : actors)
      sum += Unavoidable((a->x + kOffsetX * a->direction - owner.x) * owner.direction,
                         a->y + kOffsetY - owner.y, kTargetRadius);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_Sensor_ArithmeticOverActors);

// ---- Actor2DProcGroup.Foreach ----

constexpr int kGroupActors = 1000;

constexpr const char* kGroupScript = R"(
actors <- []
group <- torvan.Actor2DProcGroup()
for (local i = 0; i < 1000; i += 1) {
  local a = torvan.Actor2D()
  actors.append(a)
  group.Add(a)
}
function Touch(step) { this.x += step }
function ByForeach() { group.Foreach(Touch, 0.5) }
function ByScriptForeach() { foreach (a in actors) Touch.call(a, 0.5) }
)";

// A main machine with the animation API and the script above.
class GroupMachine {
 public:
  GroupMachine() : vm_(Torvan::ScriptHost::CreateVM()) {
    torvan_ = Sqrat::Table(vm_);
    Sqrat::RootTable(vm_).Bind("torvan", torvan_);
    Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
    Torvan::RegisterValueClasses(torvan_);
    Torvan::RegisterAnimationAPI(torvan_, kinds_);
    ready_ = bench_slots::RunScript(vm_, kGroupScript);
  }
  ~GroupMachine() {
    Torvan::ShutdownScriptCallbacks();
    torvan_ = Sqrat::Table();
    sq_close(vm_);
  }
  GroupMachine(const GroupMachine&) = delete;
  GroupMachine& operator=(const GroupMachine&) = delete;

  bool Ready() const { return ready_; }
  Sqrat::Function Function(const char* name) const { return Sqrat::Function(Sqrat::RootTable(vm_), name); }

 private:
  HSQUIRRELVM vm_;
  Sqrat::Table torvan_;
  Torvan::AnimationKinds kinds_;
  bool ready_ = false;
};

void RunGroupWalk(benchmark::State& state, const char* walk) {
  GroupMachine machine;
  if (!machine.Ready()) return state.SkipWithError("the script failed");
  const Sqrat::Function function = machine.Function(walk);
  for (auto _ : state) function.Execute();
  state.SetItemsProcessed(state.iterations() * kGroupActors);
}

void BM_ProcGroup_Foreach(benchmark::State& state) { RunGroupWalk(state, "ByForeach"); }
void BM_ProcGroup_ScriptForeach(benchmark::State& state) { RunGroupWalk(state, "ByScriptForeach"); }
BENCHMARK(BM_ProcGroup_Foreach);
BENCHMARK(BM_ProcGroup_ScriptForeach);

// ---- Afterimage ----

constexpr int kTrailed = 100;
constexpr std::uint32_t kCapacity = 12, kInterval = 3;
constexpr std::uint32_t kDrawnPoses = kCapacity / kInterval;  // frames 0, 3, 6 and 9 of a full ring

// The GL device, the set, and the 100 target controllers spread over the screen.
class TrailScene {
 public:
  TrailScene() {
    window_ = CreateHiddenWindowGraphics(1280, 720);
    if (!window_) return;
    Torvan::RegisterLayerKinds(kinds_);
    Torvan::RegisterResourceHolders(kinds_);
    manager_ = std::make_shared<Torvan::Actor2DManager>(&kinds_);
    if (!manager_->LoadAnimationData("data/bench.anm", nullptr)) return;
    for (int i = 0; i < kTrailed; ++i) {
      std::shared_ptr<Torvan::AnimationController2D> target = Controller(i, 0);
      if (!target) return;
      targets_.push_back(std::move(target));
    }
    ready_ = true;
  }
  ~TrailScene() {
    targets_.clear();
    manager_.reset();
    if (Gfx::IsCreated()) Gfx::Release();
  }
  TrailScene(const TrailScene&) = delete;
  TrailScene& operator=(const TrailScene&) = delete;

  bool Ready() const { return ready_; }
  const std::vector<std::shared_ptr<Torvan::AnimationController2D>>& Targets() const { return targets_; }
  // A controller playing the take at the place of target `i`, `step` pixels to its left.
  std::shared_ptr<Torvan::AnimationController2D> Controller(int i, int step) const {
    std::shared_ptr<Torvan::AnimationController2D> controller = manager_->CreateAnimationController2D();
    if (!controller->SetMotion(1, 0)) return nullptr;
    const Brel::MATRIX world =
        Brel::MatrixTranslation(float(40 + (i * 37) % 1200 - step * 4), float(20 + (i * 53) % 680), 0);
    controller->SetWorldTransform(&world);
    return controller;
  }

 private:
  bench_actors::SetFolder folder_;
  std::unique_ptr<vemra::platform::Window> window_;
  Torvan::AnimationKinds kinds_;
  std::shared_ptr<Torvan::Actor2DManager> manager_;
  std::vector<std::shared_ptr<Torvan::AnimationController2D>> targets_;
  bool ready_ = false;
};

// Runs `work` once an iteration between an untimed BeginFrame and Clear and an untimed Present.
template <class Work>
void TimeFrames(benchmark::State& state, Work work) {
  for (auto _ : state) {
    state.PauseTiming();
    Gfx::BeginFrame();
    Gfx::Clear(0xFF000000u);
    state.ResumeTiming();
    work();
    state.PauseTiming();
    Gfx::Present();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTrailed);
}

// An afterimage of each target, its ring already full as in a running game.
std::vector<std::shared_ptr<Torvan::Afterimage>> Trails(const TrailScene& scene) {
  std::vector<std::shared_ptr<Torvan::Afterimage>> trails;
  for (const auto& target : scene.Targets()) {
    auto trail = std::make_shared<Torvan::Afterimage>();
    trail->Init(target, kCapacity, kInterval);
    for (std::uint32_t i = 0; i < kCapacity; ++i) trail->Update();
    trails.push_back(std::move(trail));
  }
  return trails;
}

void BM_Afterimage_UpdateRender(benchmark::State& state) {
  TrailScene scene;
  if (!scene.Ready()) return state.SkipWithError("no GL device or no set");
  const std::vector<std::shared_ptr<Torvan::Afterimage>> trails = Trails(scene);
  TimeFrames(state, [&] {
    for (const auto& trail : trails) trail->Update();
    for (const auto& trail : trails) trail->Render();
  });
}
BENCHMARK(BM_Afterimage_UpdateRender);

// The update's share: the same afterimages rendered outside the timing.
void BM_Afterimage_UpdateOnly(benchmark::State& state) {
  TrailScene scene;
  if (!scene.Ready()) return state.SkipWithError("no GL device or no set");
  const std::vector<std::shared_ptr<Torvan::Afterimage>> trails = Trails(scene);
  TimeFrames(state, [&] {
    for (const auto& trail : trails) trail->Update();
    state.PauseTiming();
    for (const auto& trail : trails) trail->Render();
    state.ResumeTiming();
  });
}
BENCHMARK(BM_Afterimage_UpdateOnly);

void BM_Afterimage_PlainControllers(benchmark::State& state) {
  TrailScene scene;
  if (!scene.Ready()) return state.SkipWithError("no GL device or no set");
  std::vector<std::shared_ptr<Torvan::AnimationController2D>> poses;
  for (int i = 0; i < kTrailed; ++i)
    for (std::uint32_t k = 0; k < kDrawnPoses; ++k) poses.push_back(scene.Controller(i, int(k)));
  TimeFrames(state, [&] {
    for (const auto& pose : poses) pose->Render();
  });
}
BENCHMARK(BM_Afterimage_PlainControllers);

}  // namespace
