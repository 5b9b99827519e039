// The callbacks and tasks scripts attach to an actor: each is one record of the task list, run by
// Actor2D::Update through a switch on its kind. Only entries that call something own a TaskCall.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/camera.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "host/memory/pool_allocator.h"
#include "host/script/script_callbacks.h"
#include "host/script/sq_function_holder.h"

namespace Torvan {

struct Actor2D::TaskCall {
  std::function<bool()> native;                // a native task's function
  std::optional<SqFunctionHolder> closure;     // a callback's closure with its `this`
  std::optional<WeakEnvironment> environment;  // the Ex form's `this`; else the actor's own instance
};

void Actor2D::TaskCallDelete::operator()(TaskCall* call) const noexcept {
  call->~TaskCall();
  Brel::TPoolAllocator<TaskCall>().deallocate(call, 1);
}

namespace {

using Entry = Actor2D::task;
using Kind = Actor2D::TaskKind;
using CallPointer = std::unique_ptr<Actor2D::TaskCall, Actor2D::TaskCallDelete>;

// Task ids come from one process-wide counter; the first is 0.
std::int32_t taskCounter = 0;

Entry MakeEntry(Kind kind, float a = 0, float b = 0, float c = 0, float d = 0) {
  Entry entry{};
  entry.kind = kind;
  entry.values[0] = a;
  entry.values[1] = b;
  entry.values[2] = c;
  entry.values[3] = d;
  return entry;
}

CallPointer NewCall() {
  void* place = Brel::TPoolAllocator<Actor2D::TaskCall>().allocate(1);
  return CallPointer(new (place) Actor2D::TaskCall());
}

// The call of a callback: `closure` with the actor's own instance as `this`, or with `env` (held weakly).
// Its closure is not checked here: a value that cannot be called fails when the entry first calls it.
CallPointer ClosureCall(const Actor2D& actor, const Sqrat::Object& closure, const Sqrat::Object* env) {
  CallPointer call = NewCall();
  const HSQOBJECT self = env ? env->GetObject() : actor.ScriptObject();
  call->closure.emplace(self, closure.GetObject());
  if (env) call->environment.emplace().Set(GetMainVM(), self);
  return call;
}

bool IsFunction(const Sqrat::Object& value) {
  const HSQOBJECT object = value.GetObject();
  return sq_isclosure(object) || sq_isnativeclosure(object);
}

// Whether the actor is inside its group's camera rectangle grown by `margin`; nothing without group or
// camera.
std::optional<bool> InsideCamera(const Actor2D& actor, float margin) {
  const std::shared_ptr<Actor2DGroup> group = actor.ownerGroup.lock();
  const Camera2D* camera = group ? group->GetCamera() : nullptr;
  if (!camera) return std::nullopt;
  return camera->right + margin >= actor.x && actor.x >= camera->left - margin &&
         camera->bottom + margin >= actor.y && actor.y >= camera->top - margin;
}

// The watched actor fields, by Actor2D::Watched; the colours after them are the controller's.
constexpr float Actor2D::*kWatchedFields[] = {&Actor2D::vx, &Actor2D::vy, &Actor2D::sx, &Actor2D::sy,
                                              &Actor2D::rx, &Actor2D::ry, &Actor2D::rz};
constexpr std::uint8_t kFirstColor = std::uint8_t(Actor2D::Watched::kColorA);
// Alpha, red, green, blue as the controller's channels.
constexpr int kColorChannels[] = {3, 0, 1, 2};

inline float WatchedValue(const Actor2D& a, Actor2D::Watched value) {
  const auto index = std::uint8_t(value);
  if (index < kFirstColor) return a.*kWatchedFields[index];
  return a.GetColor(kColorChannels[index - kFirstColor]);
}

float Length(const Brel::VECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Brel::VECTOR3 Scaled(const Brel::VECTOR3& v, float factor) {
  return {v.x * factor, v.y * factor, v.z * factor};
}

Brel::VECTOR3 Sum(const Brel::VECTOR3& a, const Brel::VECTOR3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

// ---- Running an entry ----

// What an entry's run does when it calls nothing and does not end: the tasks' changes, the countdowns of
// callbacks whose condition does not hold (a quiet run). RunTask does the rest.
enum class Actor2D::Quiet : std::uint8_t { kDone, kCalls, kRare };

// The common kinds, each tested on its own with a branch not taken: a jump through a table costs more
// than the work of most entries (this file is built without jump tables, which the compiler would
// otherwise gather these tests into). kCalls changes nothing; kRare leaves the entry to RunRareQuietly,
// as do thresholds on a colour: nothing here calls a function, so that the update's common path needs
// no frame of its own.
[[gnu::always_inline]] inline Actor2D::Quiet Actor2D::RunCommonQuietly(task& entry) {
  const Kind kind = entry.kind;
  const float* const v = entry.values;
  if (kind == Kind::kAddSpeed) {
    vx += v[0];
    vy += v[1];
    return Quiet::kDone;
  }
  if (kind == Kind::kAddScaling) {
    sx += v[0];
    sy += v[1];
    return Quiet::kDone;
  }
  if (kind == Kind::kCountAfter) {
    if (entry.counts[0] == 0) return Quiet::kCalls;
    --entry.counts[0];
    return Quiet::kDone;
  }
  if (kind == Kind::kAtLeast) {
    if (entry.option >= kFirstColor) return Quiet::kRare;
    return this->*kWatchedFields[entry.option] >= v[0] ? Quiet::kCalls : Quiet::kDone;
  }
  if (kind == Kind::kAtMost) {
    if (entry.option >= kFirstColor) return Quiet::kRare;
    return v[0] >= this->*kWatchedFields[entry.option] ? Quiet::kCalls : Quiet::kDone;
  }
  if (kind == Kind::kRepeat) {
    // A period of 0 wraps the countdown: the closure runs once in 2^32 runs.
    if (entry.counts[0] == 1) return Quiet::kCalls;
    --entry.counts[0];
    return Quiet::kDone;
  }
  return Quiet::kRare;
}

// The quiet run of the other kinds; false, changing nothing, when the run would call or end the entry.
bool Actor2D::RunRareQuietly(task& entry) {
  float* const v = entry.values;
  switch (entry.kind) {
    case Kind::kAddRotation:
      rx += v[0];
      ry += v[1];
      rz += v[2];
      return true;
    case Kind::kAddColor:
      // Red, green, blue, alpha, as the controller's channels lie.
      if (anime) {
        for (std::size_t channel = 0; channel < 4; ++channel) {
          float& c = anime->color[channel];
          c = std::min(c + v[channel], 1.0f);
          if (c < 0.0f) c = 0.0f;
        }
      }
      return true;
    case Kind::kAutoRotation: rz = std::atan2(vy, direction * vx); return true;
    case Kind::kAutoCollisionUpdate:
      if (anime) {
        anime->SetCollisionRotation(rx, ry, rz);
        anime->SetCollisionScaling(sx, sy, 1.0f);
      }
      return true;
    case Kind::kOnScreen: {
      const std::optional<bool> isInside = InsideCamera(*this, v[0]);
      return !isInside || *isInside != (entry.option != 0);
    }
    case Kind::kReflection:
      if (entry.call) return false;
      ReflectOffWorld();
      return true;
    case Kind::kRemoved: return true;
    // Thresholds on a colour; NaN never calls.
    case Kind::kAtLeast: return !(WatchedValue(*this, Watched(entry.option)) >= v[0]);
    case Kind::kAtMost: return !(v[0] >= WatchedValue(*this, Watched(entry.option)));
    case Kind::kAddSpeed:
    case Kind::kAddScaling:
    case Kind::kCountAfter:
    case Kind::kRepeat:
    case Kind::kCountFirst:
    case Kind::kNative: break;
  }
  return false;
}

void Actor2D::Update() { Update<false>(); }

void Actor2D::UpdateHeld() { Update<true>(); }

template <bool kHeld>
[[gnu::always_inline]] inline void Actor2D::Update() {
  if (!updateFunction.IsEmpty()) return UpdateCallingFunction(kHeld);
  // Most updates call no script: they take no hold on the actor and run the entries quietly, without
  // the walk's bookkeeping, up to the first entry that calls or ends. Nothing before it calls out, so
  // the list stays as it is.
  task* const first = tasks.data();
  task* const end = first + tasks.size();
  for (task* entry = first; entry != end; ++entry) {
    const Quiet quiet = RunCommonQuietly(*entry);
    if (quiet == Quiet::kDone) continue;
    const auto index = std::size_t(entry - first);
    if (quiet == Quiet::kRare) return UpdateFromRare<kHeld>(index);
    return FinishUpdate<kHeld>(index);
  }
  if (anime) anime->Update();
}

template <bool kHeld>
void Actor2D::UpdateFromRare(std::size_t index) {
  // Quiet runs change nothing of the list.
  task* const first = tasks.data();
  task* const end = first + tasks.size();
  for (task* entry = first + index; entry != end; ++entry) {
    const Quiet quiet = RunCommonQuietly(*entry);
    if (quiet == Quiet::kDone || (quiet == Quiet::kRare && RunRareQuietly(*entry))) continue;
    return FinishUpdate<kHeld>(std::size_t(entry - first));
  }
  if (anime) anime->Update();
}

void Actor2D::UpdateCallingFunction(bool held) {
  // A script called from here may drop the last hold on the actor, unless the caller holds it: the
  // update function, or an entry, which then asks for the hold itself (KeepDuringUpdate).
  std::shared_ptr<Actor2D> keep;
  if (!held) keep = weak_from_this().lock();
  if (const std::optional<bool> result = updateFunction.CallForTruth()) {
    if (!*result) {
      flags &= std::uint8_t(~kMoving);
      return;
    }
    flags |= kMoving;
  }
  if (!tasks.empty()) RunTasks(held ? nullptr : &keep, 0, false);
  if (anime) anime->Update();
}

template <bool kHeld>
void Actor2D::FinishUpdate(std::size_t first) {
  // Without the caller's hold, the walk takes one before its first script call (KeepDuringUpdate).
  std::shared_ptr<Actor2D> keep;
  RunTasks(kHeld ? nullptr : &keep, first, true);
  if (anime) anime->Update();
}

[[gnu::always_inline]] inline bool Actor2D::RunTask(std::size_t index, bool loud) {
  // A call may move the array: nothing of `entry` is read after one.
  Entry& entry = tasks[index];
  if (!loud) {
    const Quiet quiet = RunCommonQuietly(entry);
    if (quiet == Quiet::kDone || (quiet == Quiet::kRare && RunRareQuietly(entry))) return false;
  }
  switch (entry.kind) {
    case Kind::kCountFirst:
      if (entry.counts[0] == 0) return true;
      --entry.counts[0];
      return CallEntry(*entry.call);
    case Kind::kRepeat: entry.counts[0] = entry.counts[1]; return CallEntry(*entry.call);
    case Kind::kReflection: {
      const TaskCall* call = entry.call.get();
      return ReflectOffWorld() && CallEntry(*call);
    }
    case Kind::kNative: return entry.call->native();
    default:
      // Count-after at 0, on-screen and threshold callbacks whose condition holds.
      return CallEntry(*entry.call);
  }
}

[[gnu::always_inline]] inline bool Actor2D::CallEntry(const TaskCall& call) {
  HSQOBJECT self;
  if (call.environment) {
    if (!call.environment->Get(self)) return false;
  } else if (instanceReported_ ? instanceGone_ : scriptObject.IsSet() && !scriptObject.Get(self)) {
    return false;
  }
  // The closure may let go of the last hold on the actor, whose list holds this entry.
  if (keep_ && !*keep_) KeepDuringUpdate();
  return call.closure->CallBool();
}

// Inlined into the updates that call it, as are RunTask and CallEntry: an entry that fires each run
// pays no call of its own before its closure's.
[[gnu::always_inline]] inline void Actor2D::RunTasks(std::shared_ptr<Actor2D>* keep, std::size_t first,
                                                     bool firstLoud) {
  if (walks_++ == 0) keep_ = keep;
  // Also when a call fails: the failed entry stays, unless the failing call removed it.
  struct Leave {
    Actor2D& actor;
    ~Leave() {
      if (--actor.walks_ == 0 && actor.removed_ != 0) actor.DropRemoved();
    }
  } leave{*this};
  // By index: entries appended during the walk are reached, entries removed are skipped, and the array
  // may move while a call runs.
  std::size_t index = first;
  if (firstLoud) {
    if (RunTask(index, true)) RemoveEntry(index);
    ++index;
  }
  for (; index < tasks.size(); ++index)
    if (RunTask(index, false)) RemoveEntry(index);
}

void Actor2D::KeepDuringUpdate() {
  if (walks_ == 0 || !keep_ || *keep_) return;
  // One reference taken, where a copy of the weak reference would cost two more atomic operations.
  try {
    *keep_ = shared_from_this();
  } catch (const std::bad_weak_ptr&) {
    // Not held by std::shared_ptr: its owner keeps it.
  }
}

// ---- The list ----

std::int32_t Actor2D::NextTaskId() { return taskCounter++; }

std::int32_t Actor2D::AddEntry(task entry) {
  entry.id = NextTaskId();
  tasks.push_back(std::move(entry));
  return tasks.back().id;
}

void Actor2D::RemoveEntry(std::size_t index) {
  task& entry = tasks[index];
  if (walks_ == 0) {
    tasks.erase(tasks.begin() + std::ptrdiff_t(index));
  } else if (entry.kind != Kind::kRemoved) {
    entry.kind = Kind::kRemoved;
    ++removed_;
  }
}

void Actor2D::DropRemoved() noexcept {
  std::erase_if(tasks, [](const task& entry) { return entry.kind == Kind::kRemoved; });
  removed_ = 0;
}

void Actor2D::RemoveTask(std::int32_t taskId) {
  for (std::size_t index = 0; index < tasks.size(); ++index) {
    if (tasks[index].id == taskId && tasks[index].kind != Kind::kRemoved) {
      RemoveEntry(index);
      return;
    }
  }
}

void Actor2D::ClearTask() {
  if (walks_ == 0) {
    tasks.clear();
    return;
  }
  for (std::size_t index = 0; index < tasks.size(); ++index) RemoveEntry(index);
}

std::size_t Actor2D::TaskCount() const { return tasks.size() - removed_; }

std::int32_t Actor2D::AddTask(std::function<bool()> function) {
  Entry entry = MakeEntry(Kind::kNative);
  entry.call = NewCall();
  entry.call->native = std::move(function);
  return AddEntry(std::move(entry));
}

// ---- Callbacks ----

std::int32_t Actor2D::SetCallbackCount(Sqrat::Object closure, std::int32_t count, bool callFirst) {
  Entry entry = MakeEntry(callFirst ? Kind::kCountFirst : Kind::kCountAfter);
  entry.counts[0] = std::uint32_t(count);
  entry.call = ClosureCall(*this, closure, nullptr);
  return AddEntry(std::move(entry));
}

std::int32_t Actor2D::SetCallbackRepeat(Sqrat::Object closure, std::int32_t period) {
  Entry entry = MakeEntry(Kind::kRepeat);
  entry.counts[0] = 1;
  entry.counts[1] = std::uint32_t(period);
  entry.call = ClosureCall(*this, closure, nullptr);
  return AddEntry(std::move(entry));
}

std::int32_t Actor2D::SetCallbackOnScreen(Sqrat::Object closure, float margin, bool inside) {
  Entry entry = MakeEntry(Kind::kOnScreen, margin);
  entry.option = inside;
  entry.call = ClosureCall(*this, closure, nullptr);
  return AddEntry(std::move(entry));
}

std::int32_t Actor2D::SetCallbackOnScreenEx(Sqrat::Object closure, float margin, bool inside,
                                            Sqrat::Object env) {
  Entry entry = MakeEntry(Kind::kOnScreen, margin);
  entry.option = inside;
  entry.call = ClosureCall(*this, closure, &env);
  return AddEntry(std::move(entry));
}

std::int32_t Actor2D::SetCallbackReflection(Sqrat::Object closure, Sqrat::Object second, float /*value*/) {
  if (!second.IsNull()) return -1;
  Entry entry = MakeEntry(Kind::kReflection);
  if (IsFunction(closure)) entry.call = ClosureCall(*this, closure, nullptr);
  return AddEntry(std::move(entry));
}

std::int32_t Actor2D::SetCallbackThreshold(Watched value, Sqrat::Object closure, float threshold,
                                           bool atLeast) {
  Entry entry = MakeEntry(atLeast ? Kind::kAtLeast : Kind::kAtMost, threshold);
  entry.option = std::uint8_t(value);
  entry.call = ClosureCall(*this, closure, nullptr);
  return AddEntry(std::move(entry));
}

bool Actor2D::ReflectOffWorld() {
  Brel::VECTOR3 direction{vx, vy, vz};
  const float speed = Length(direction);
  if (speed == 0.0f) return false;
  const std::shared_ptr<Actor2DGroup> group = ownerGroup.lock();
  const World2D* world = group ? group->GetWorld() : nullptr;
  if (!world) return false;
  Brel::VECTOR3 position{x, y, z}, normal{0, 0, 0};
  float fraction = world->RayTest(position, Sum(position, direction), callbackMask, nullptr, &normal);
  bool reflected = false;
  // Near a corner the fractions get tiny and the bounces many: a run stops after kMostReflections.
  for (int bounce = 0; fraction < 1.0f && fraction > 0.0f && bounce < kMostReflections; ++bounce) {
    normal.z = 0.0f;
    const float along = normal.x * direction.x + normal.y * direction.y;
    const Brel::VECTOR3 mirrored = Sum(direction, Scaled(normal, -2.0f * along));
    const float step = 0.95f * fraction;
    position = Sum(position, Scaled(direction, step));
    direction = Scaled(mirrored, 1.0f - step);
    reflected = true;
    fraction = world->RayTest(position, Sum(position, direction), callbackMask, nullptr, &normal);
  }
  if (!reflected) return false;
  const float length = Length(direction);
  if (length != 0.0f) direction = Scaled(direction, speed / length);
  vx = direction.x;
  vy = direction.y;
  vz = direction.z;
  return true;
}

// ---- Tasks: each run answers false, so a task stays until it is removed ----

std::int32_t Actor2D::SetTaskAddSpeed(float dvx, float dvy) {
  return AddEntry(MakeEntry(Kind::kAddSpeed, dvx, dvy));
}

std::int32_t Actor2D::SetTaskAddScaling(float dsx, float dsy) {
  return AddEntry(MakeEntry(Kind::kAddScaling, dsx, dsy));
}

std::int32_t Actor2D::SetTaskAddRotation(float drx, float dry, float drz) {
  return AddEntry(MakeEntry(Kind::kAddRotation, drx, dry, drz));
}

std::int32_t Actor2D::SetTaskAddColor(float da, float dr, float dg, float db) {
  if (!anime) return -1;
  return AddEntry(MakeEntry(Kind::kAddColor, dr, dg, db, da));
}

std::int32_t Actor2D::SetTaskAutoRotation() { return AddEntry(MakeEntry(Kind::kAutoRotation)); }

std::int32_t Actor2D::SetTaskAutoCollisionUpdate() { return AddEntry(MakeEntry(Kind::kAutoCollisionUpdate)); }

}  // namespace Torvan
