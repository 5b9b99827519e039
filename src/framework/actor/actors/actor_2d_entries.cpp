// The callbacks and tasks scripts attach to an actor: each is one entry of the task list, run by
// Actor2D::Update. Entries capture their actor by plain pointer: an entry lives inside its actor's list.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/camera.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "host/script/script_callbacks.h"
#include "host/script/sq_function_holder.h"

namespace Torvan {

namespace {

// The closure of a callback entry and the `this` it runs with: the actor's own instance, or an
// environment of its own held weakly.
class EntryClosure {
 public:
  EntryClosure(const Actor2D& actor, const Sqrat::Object& closure, const Sqrat::Object* env) {
    const HSQOBJECT self = env ? env->GetObject() : actor.ScriptObject();
    holder_ = SqFunctionHolder::Create(self, closure.GetObject());
    if (env) {
      environment_ = std::make_shared<WeakEnvironment>();
      environment_->Set(GetMainVM(), self);
    }
  }

  // The result's truth; false without a call once `this` is gone.
  bool Call(Actor2D& actor) const {
    HSQOBJECT self;
    if (environment_ ? !environment_->Get(self) : actor.scriptObject.IsSet() && !actor.scriptObject.Get(self))
      return false;
    // The closure may let go of the last hold on the actor, whose list holds this entry.
    actor.KeepDuringUpdate();
    return holder_->CallBool();
  }

 private:
  std::shared_ptr<SqFunctionHolder> holder_;
  std::shared_ptr<WeakEnvironment> environment_;  // null: the actor's own instance
};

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

using ReadWatched = float (*)(const Actor2D&);

ReadWatched Reader(Actor2D::Watched value) {
  using W = Actor2D::Watched;
  switch (value) {
    case W::kSpeedX: return [](const Actor2D& a) { return a.vx; };
    case W::kSpeedY: return [](const Actor2D& a) { return a.vy; };
    case W::kScalingX: return [](const Actor2D& a) { return a.sx; };
    case W::kScalingY: return [](const Actor2D& a) { return a.sy; };
    case W::kRotationX: return [](const Actor2D& a) { return a.rx; };
    case W::kRotationY: return [](const Actor2D& a) { return a.ry; };
    case W::kRotationZ: return [](const Actor2D& a) { return a.rz; };
    case W::kColorA: return [](const Actor2D& a) { return a.GetColor(3); };
    case W::kColorR: return [](const Actor2D& a) { return a.GetColor(0); };
    case W::kColorG: return [](const Actor2D& a) { return a.GetColor(1); };
    case W::kColorB: break;
  }
  return [](const Actor2D& a) { return a.GetColor(2); };
}

float Length(const Brel::VECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Brel::VECTOR3 Scaled(const Brel::VECTOR3& v, float factor) {
  return {v.x * factor, v.y * factor, v.z * factor};
}

Brel::VECTOR3 Sum(const Brel::VECTOR3& a, const Brel::VECTOR3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

// ---- Callbacks ----

std::int32_t Actor2D::SetCallbackCount(Sqrat::Object closure, std::int32_t count, bool callFirst) {
  const EntryClosure call(*this, closure, nullptr);
  std::uint32_t remaining = std::uint32_t(count);
  if (callFirst) {
    return AddTask([this, call, remaining]() mutable {
      if (remaining == 0) return true;
      --remaining;
      return call.Call(*this);
    });
  }
  return AddTask([this, call, remaining]() mutable {
    if (remaining != 0) {
      --remaining;
      return false;
    }
    return call.Call(*this);
  });
}

std::int32_t Actor2D::SetCallbackRepeat(Sqrat::Object closure, std::int32_t period) {
  const EntryClosure call(*this, closure, nullptr);
  // A period of 0 wraps the countdown: the closure runs once in 2^32 runs.
  return AddTask([this, call, period = std::uint32_t(period), countdown = std::uint32_t(1)]() mutable {
    if (--countdown != 0) return false;
    countdown = period;
    return call.Call(*this);
  });
}

std::int32_t Actor2D::SetCallbackOnScreen(Sqrat::Object closure, float margin, bool inside) {
  const EntryClosure call(*this, closure, nullptr);
  return AddTask([this, call, margin, inside] {
    const std::optional<bool> isInside = InsideCamera(*this, margin);
    return isInside && *isInside == inside && call.Call(*this);
  });
}

std::int32_t Actor2D::SetCallbackOnScreenEx(Sqrat::Object closure, float margin, bool inside,
                                            Sqrat::Object env) {
  const EntryClosure call(*this, closure, &env);
  return AddTask([this, call, margin, inside] {
    const std::optional<bool> isInside = InsideCamera(*this, margin);
    return isInside && *isInside == inside && call.Call(*this);
  });
}

std::int32_t Actor2D::SetCallbackReflection(Sqrat::Object closure, Sqrat::Object second, float /*value*/) {
  if (!second.IsNull()) return -1;
  std::optional<EntryClosure> call;
  if (IsFunction(closure)) call.emplace(*this, closure, nullptr);
  return AddTask([this, call] { return ReflectOffWorld() && call && call->Call(*this); });
}

std::int32_t Actor2D::SetCallbackThreshold(Watched value, Sqrat::Object closure, float threshold,
                                           bool atLeast) {
  const EntryClosure call(*this, closure, nullptr);
  const ReadWatched read = Reader(value);
  if (atLeast)
    return AddTask([this, call, read, threshold] { return read(*this) >= threshold && call.Call(*this); });
  return AddTask([this, call, read, threshold] { return threshold >= read(*this) && call.Call(*this); });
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

// ---- Tasks: each run returns false, so a task stays until it is removed ----

std::int32_t Actor2D::SetTaskAddSpeed(float dvx, float dvy) {
  return AddTask([this, dvx, dvy] {
    vx += dvx;
    vy += dvy;
    return false;
  });
}

std::int32_t Actor2D::SetTaskAddScaling(float dsx, float dsy) {
  return AddTask([this, dsx, dsy] {
    sx += dsx;
    sy += dsy;
    return false;
  });
}

std::int32_t Actor2D::SetTaskAddRotation(float drx, float dry, float drz) {
  return AddTask([this, drx, dry, drz] {
    rx += drx;
    ry += dry;
    rz += drz;
    return false;
  });
}

std::int32_t Actor2D::SetTaskAddColor(float da, float dr, float dg, float db) {
  if (!anime) return -1;
  return AddTask([this, delta = std::array<float, 4>{dr, dg, db, da}] {
    if (!anime) return false;
    for (std::size_t channel = 0; channel < delta.size(); ++channel) {
      float& c = anime->color[channel];
      c = std::min(c + delta[channel], 1.0f);
      if (c < 0.0f) c = 0.0f;
    }
    return false;
  });
}

std::int32_t Actor2D::SetTaskAutoRotation() {
  return AddTask([this] {
    rz = std::atan2(vy, direction * vx);
    return false;
  });
}

std::int32_t Actor2D::SetTaskAutoCollisionUpdate() {
  return AddTask([this] {
    if (anime) {
      anime->SetCollisionRotation(rx, ry, rz);
      anime->SetCollisionScaling(sx, sy, 1.0f);
    }
    return false;
  });
}

}  // namespace Torvan
