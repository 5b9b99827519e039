// Actors as scripts use them, each beside what it is measured against:
// - Properties_Actors: a script loop doing `a.x += a.vx; a.y += a.vy` over 1,000 Actor2D instances;
//   Properties_ScriptFields: the same loop over 1,000 instances of a script class with those fields.
// - Entries_Actors: Update of 1,000 actors, each with two tasks (speed and scaling steps) and two
//   callbacks that do not fire (a count still counting down, a speed threshold never reached), as a
//   group pass updates them (UpdateHeld: the pass holds its members);
//   Entries_NativeLoop: a native loop making the same changes and tests on the same actors.
// - FiringCallback_Actor: Update of one actor whose one entry calls its closure each run, held by the
//   caller as in a group pass or a script's Update call;
//   FiringCallback_Direct: the same closure called through Torvan::CallScriptClosure.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/animation_api.h"
#include "host/script/script_callback.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"

#include <benchmark/benchmark.h>
#include <sqrat.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kActors = 1000;

constexpr const char* kScript = R"(
class Body { x = 0.0; y = 0.0; vx = 1.0; vy = 0.5; }
actors <- []; bodies <- []; listed <- []; plain <- [];
function Never() { return true }
function Each() { return null }
for (local i = 0; i < 1000; i++) {
  local a = torvan.Actor2D(); a.vx = 1.0; a.vy = 0.5;
  actors.append(a);
  bodies.append(Body());
  local l = torvan.Actor2D();
  l.SetTaskAddSpeed(0.001, 0); l.SetTaskAddScaling(0.001, 0);
  l.SetCallbackCount(Never, 0x7fffffff, false); l.SetCallbackSpeedX(Never, 1e30, true);
  listed.append(l);
  plain.append(torvan.Actor2D());
}
firing <- torvan.Actor2D();
firing.SetCallbackRepeat(Each, 1);
function Step(list) { foreach (a in list) { a.x += a.vx; a.y += a.vy; } }
)";

// A main machine with the animation API, the script above run in it.
class Machine {
 public:
  Machine() : vm_(Torvan::ScriptHost::CreateVM()) {
    Sqrat::RootTable root(vm_);
    torvan_ = Sqrat::Table(vm_);
    root.Bind("torvan", torvan_);
    Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
    Torvan::RegisterValueClasses(torvan_);
    Torvan::RegisterAnimationAPI(torvan_, kinds_);
    Sqrat::Script script(vm_);
    script.CompileString(kScript, "script_actors_bench");
    script.Run();
  }
  ~Machine() {
    Torvan::ShutdownScriptCallbacks();
    torvan_ = Sqrat::Table();
    sq_close(vm_);
  }

  HSQUIRRELVM Vm() const { return vm_; }
  Sqrat::Object Root(const char* name) const { return Sqrat::RootTable(vm_).GetSlot(name); }
  // The actors of the root array `name`.
  std::vector<std::shared_ptr<Torvan::Actor2D>> Actors(const char* name) const {
    std::vector<std::shared_ptr<Torvan::Actor2D>> actors;
    const Sqrat::Object list = Root(name);
    list.Push();
    sq_pushnull(vm_);
    while (SQ_SUCCEEDED(sq_next(vm_, -2))) {
      actors.push_back(Sqrat::ClassType<Torvan::Actor2D>::Owner(vm_, -1));
      sq_pop(vm_, 2);
    }
    sq_pop(vm_, 2);
    return actors;
  }

 private:
  HSQUIRRELVM vm_;
  Sqrat::Table torvan_;
  Torvan::AnimationKinds kinds_;
};

Machine& Shared() {
  static Machine machine;
  return machine;
}

void RunStep(benchmark::State& state, const char* list) {
  Machine& machine = Shared();
  Sqrat::Function step(Sqrat::RootTable(machine.Vm()), "Step");
  const Sqrat::Object items = machine.Root(list);
  for (auto _ : state) step.Execute(items);
  state.SetItemsProcessed(state.iterations() * kActors);
}

void BM_Properties_Actors(benchmark::State& state) { RunStep(state, "actors"); }
void BM_Properties_ScriptFields(benchmark::State& state) { RunStep(state, "bodies"); }

void BM_Entries_Actors(benchmark::State& state) {
  const std::vector<std::shared_ptr<Torvan::Actor2D>> actors = Shared().Actors("listed");
  for (auto _ : state)
    for (const std::shared_ptr<Torvan::Actor2D>& actor : actors) actor->UpdateHeld();
  state.SetItemsProcessed(state.iterations() * kActors);
}

// Stands for a closure call that never happens.
[[gnu::noinline]] bool CallNever() {
  benchmark::ClobberMemory();
  return true;
}

void BM_Entries_NativeLoop(benchmark::State& state) {
  const std::vector<std::shared_ptr<Torvan::Actor2D>> actors = Shared().Actors("plain");
  std::vector<std::uint32_t> remaining(actors.size(), 0x7fffffff);
  const float threshold = 1e30f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < actors.size(); ++i) {
      Torvan::Actor2D& a = *actors[i];
      a.vx += 0.001f;
      a.vy += 0.0f;
      a.sx += 0.001f;
      a.sy += 0.0f;
      if (remaining[i] != 0)
        --remaining[i];
      else
        CallNever();
      if (a.vx >= threshold) CallNever();
    }
  }
  state.SetItemsProcessed(state.iterations() * kActors);
}

void BM_FiringCallback_Actor(benchmark::State& state) {
  const Sqrat::Object firing = Shared().Root("firing");
  firing.Push();
  const std::shared_ptr<Torvan::Actor2D> actor = Sqrat::ClassType<Torvan::Actor2D>::Owner(Shared().Vm(), -1);
  sq_poptop(Shared().Vm());
  for (auto _ : state) actor->UpdateHeld();
}

void BM_FiringCallback_Direct(benchmark::State& state) {
  Machine& machine = Shared();
  const Sqrat::Object each = machine.Root("Each");
  const Sqrat::Object firing = machine.Root("firing");
  for (auto _ : state) Torvan::CallScriptClosure(machine.Vm(), each.GetObject(), firing.GetObject());
}

BENCHMARK(BM_Properties_Actors);
BENCHMARK(BM_Properties_ScriptFields);
BENCHMARK(BM_Entries_Actors);
BENCHMARK(BM_Entries_NativeLoop);
BENCHMARK(BM_FiringCallback_Actor);
BENCHMARK(BM_FiringCallback_Direct);

}  // namespace
