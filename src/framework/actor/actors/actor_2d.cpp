#include "framework/actor/actors/actor_2d.h"

#include <cmath>
#include <iterator>
#include <new>
#include <utility>

#include "framework/actor/actors/actor_2d_group.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "host/memory/pool_allocator.h"
#include "host/script/script_callbacks.h"
#include "host/script/sq_function_holder.h"
#include "platform/services/debug_output.h"

namespace Torvan {

namespace {

// Process-wide actor ids: the first actor gets 1.
std::int32_t actorCounter = 0;

using LinkPool = Brel::TPoolAllocator<Actor2D::ParentLink>;

// The end-take and end-motion callbacks: the holder's call while its environment lives, its failure
// swallowed (the machine's error handler has reported it).
std::function<void()> SwallowingCallback(HSQOBJECT env, HSQOBJECT closure) {
  if (!sq_isclosure(closure)) return {};
  std::shared_ptr<SqFunctionHolder> holder = SqFunctionHolder::Create(env, closure);
  if (holder->IsEmpty()) return {};
  auto environment = std::make_shared<WeakEnvironment>();
  environment->Set(holder->GetVM(), env);
  return [holder = std::move(holder), environment = std::move(environment)] {
    HSQOBJECT live;
    if (!environment->Get(live)) return;
    try {
      holder->Call();
    } catch (const ScriptError&) {
    }
  };
}

}  // namespace

Actor2D::Actor2D() : id(++actorCounter), left(0), top(0), right(0), bottom(0) {}

Actor2D::~Actor2D() {
  RemoveCollision();
  if (anime) {
    if (anime->owner == this) anime->owner = nullptr;  // the render function made here now draws nothing
    anime->keyFrameCallback = nullptr;
    anime->endTakeCallback = nullptr;
    anime->endMotionCallback = nullptr;
  }
  if (parentLink) {
    if (parentLink->parent) parentLink->parent->parentLink->children.erase(parentLink->parentEntry);
    // The children stay where they stand, with their own children.
    for (Actor2D* child : parentLink->children) child->parentLink->parent = nullptr;
    parentLink->~ParentLink();
    LinkPool().deallocate(parentLink, 1);
    parentLink = nullptr;
  }
}

// ---- Life ----

void Actor2D::Init(float x0, float y0, float facing, HSQOBJECT initFunction, HSQOBJECT initArgument) {
  x = left = right = x0;
  y = top = bottom = y0;
  direction = facing;
  if (sq_isclosure(initFunction)) {
    HSQUIRRELVM vm = scriptObject.IsSet() ? scriptObject.GetVM() : GetMainVM();
    if (vm) {
      CallScriptClosure(vm, initFunction, ScriptObject(), [initArgument](HSQUIRRELVM v) {
        sq_pushobject(v, initArgument);
        return SQInteger{1};
      });
    }
  }
  if (anime) {
    anime->owner = this;
    anime->keyFrameCallback = [this] { UpdateCollision(); };
  }
  UpdateCollision();
  UpdateWorldTransform();
}

// Update is in actor_2d_entries.cpp beside the entries it runs.

void Actor2D::Release() {
  flags = kReleased;
  if (const std::shared_ptr<Actor2DGroup> owner = ownerGroup.lock()) owner->MarkDirty();
  RemoveCollision();
}

void Actor2D::SetActive(bool active) {
  if (active == IsActive()) return;
  if (active) {
    flags |= kActive;
    UpdateCollision();
  } else {
    flags &= std::uint8_t(~kActive);
    RemoveCollision();
  }
}

// ---- Moves ----

void Actor2D::MoveBy(float dx, float dy) {
  if (GetParent()) return;
  if (collisionMask != 0) SweepTestSlide(dx, dy);
  x += dx;
  y += dy;
  UpdateChildren();
  UpdateCollision();
  UpdateWorldTransform();
}

void Actor2D::MoveByIfMoving(float dx, float dy) {
  if (GetParent()) return;
  if (dx == 0.0f && dy == 0.0f) {
    UpdateChildren();
    UpdateWorldTransform();
    return;
  }
  MoveBy(dx, dy);
}

void Actor2D::Warp(float x0, float y0) {
  x = x0;
  y = y0;
  UpdateCollision();
  UpdateWorldTransform();
}

void Actor2D::Warp3D(float x0, float y0, float z0) {
  z = z0;
  Warp(x0, y0);
}

Actor2D::ParentLink& Actor2D::Link() {
  if (!parentLink) parentLink = new (LinkPool().allocate(1)) ParentLink();
  return *parentLink;
}

void Actor2D::SetParent(Actor2D* parent, float offsetX, float offsetY) {
  for (const Actor2D* above = parent; above; above = above->GetParent()) {
    if (above == this) {
      vemra::platform::WriteDebugOutput(
          "Actor2D::SetParent: the parent follows this actor; nothing changes\n");
      return;
    }
  }
  ParentLink& link = Link();
  if (link.parent) {
    link.parent->parentLink->children.erase(link.parentEntry);
    link.parent = nullptr;
  }
  if (!parent) return;
  std::list<Actor2D*>& siblings = parent->Link().children;
  link.parentEntry = siblings.insert(siblings.end(), this);
  link.parent = parent;
  link.offsetX = offsetX;
  link.offsetY = offsetY;
  x = parent->x + offsetX;
  y = parent->y + offsetY;
  UpdateCollision();
  UpdateWorldTransform();
}

void Actor2D::UpdateChildren() {
  if (!parentLink) return;
  for (Actor2D* child : parentLink->children) {
    ParentLink& link = *child->parentLink;
    link.offsetX += child->vx;
    link.offsetY += child->vy;
    child->x = x + link.offsetX;
    child->y = y + link.offsetY;
    child->UpdateCollision();
    child->UpdateWorldTransform();
    child->UpdateChildren();
  }
}

// ---- Transform, collision and points ----

Brel::MATRIX Actor2D::WorldTransform() const {
  // S x T(-o) x R x T(p + o) written out: the same products without the multiplications by 0 and 1.
  const float d = direction;
  const Brel::MATRIX r = (rx == 0.0f && ry == 0.0f && rz == 0.0f)
                             ? Brel::MatrixIdentity()
                             : Brel::MatrixRotationRollPitchYaw(rx, ry, rz * d);
  const float scale[3] = {sx * d, sy, sz * d};
  Brel::MATRIX w;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) w.m[row][column] = scale[row] * r.m[row][column];
  const float place[3] = {x + ox, y + oy, z};
  for (int column = 0; column < 3; ++column)
    w.m[3][column] = -ox * r.m[0][column] + -oy * r.m[1][column] + r.m[3][column] + place[column];
  w.m[3][3] = 1.0f;
  return w;
}

void Actor2D::UpdateWorldTransform() {
  if (!anime) return;
  const Brel::MATRIX world = WorldTransform();
  anime->SetWorldTransform(&world);
}

namespace {

// A key-frame point (px, py) placed like the actor: scaled and mirrored about the pivot, turned by rz
// about it. The turned form keeps u - ox and v - oy.
void PlacePoint(const Actor2D& a, float px, float py, Brel::VECTOR3& out) {
  const float d = a.direction;
  const float u = (px - a.ox) * a.sx * d;
  const float v = (py - a.oy) * a.sy;
  if (a.rz == 0.0f) {
    out.x = a.x + u + a.ox;
    out.y = a.y + v + a.oy;
    return;
  }
  const float c = std::cos(a.rz), s = std::sin(a.rz * d);
  out.x = (a.x + a.ox) + c * (u - a.ox) - s * (v - a.oy);
  out.y = (a.y + a.oy) + s * (u - a.ox) + c * (v - a.oy);
}

}  // namespace

void Actor2D::GetPoint(std::int32_t index, Brel::VECTOR3& out) const {
  float px = 0, py = 0;
  if (anime) anime->GetFramePoint(index, &px, &py);
  PlacePoint(*this, px, py, out);
}

void Actor2D::GetPointLocal(std::int32_t index, Brel::VECTOR3& out) const {
  float px = 0, py = 0;
  if (anime) anime->GetFramePoint(index, &px, &py);
  out.x = px;
  out.y = py;
}

float Actor2D::GetPointX(std::int32_t index) const {
  Brel::VECTOR3 out;
  PlacePoint(*this, anime ? float(anime->GetFramePointX(index)) : 0.0f,
             anime ? float(anime->GetFramePointY(index)) : 0.0f, out);
  return out.x;
}

float Actor2D::GetPointY(std::int32_t index) const {
  Brel::VECTOR3 out;
  PlacePoint(*this, anime ? float(anime->GetFramePointX(index)) : 0.0f,
             anime ? float(anime->GetFramePointY(index)) : 0.0f, out);
  return out.y;
}

// ---- Drawing ----

void Actor2D::RenderOwned(void* controller) {
  AnimationControllerBase& drawn = *static_cast<AnimationControllerBase*>(controller);
  const Actor2D* owner = drawn.owner;
  if (owner && owner->IsActive() && owner->visible) drawn.Render();
}

void Actor2D::ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) {
  if (!anime) return;
  // The call goes through the controller's owner, which the actor's destruction clears.
  anime->owner = this;
  Torvan::ConnectRenderSlot(anime->renderConnection, slot, order, DrawCall{&RenderOwned, anime.get()});
}

// ---- Controller forwarders ----

bool Actor2D::SetMotion(std::int32_t motion, std::int32_t take) {
  return anime && anime->SetMotion(std::uint32_t(motion), take);
}
bool Actor2D::SetTake(std::int32_t take) { return anime && anime->SetTake(take); }
bool Actor2D::SetKeyFrame(std::int32_t index) { return anime && anime->SetKeyFrame(index); }
Sqrat::Object Actor2D::GetKeyFrameData() const { return anime ? anime->GetKeyFrameData() : Sqrat::Object(); }
void Actor2D::SetCollisionRotation(float x0, float y0, float z0) {
  if (anime) anime->SetCollisionRotation(x0, y0, z0);
}
void Actor2D::SetCollisionScaling(float x0, float y0, float z0) {
  if (anime) anime->SetCollisionScaling(x0, y0, z0);
}
std::int32_t Actor2D::GetFrame() const { return anime ? anime->GetFrame() : 0; }
void Actor2D::SetFrame(std::int32_t frame) {
  if (anime) anime->SetFrame(frame);
}
std::int32_t Actor2D::GetSpeed() const { return anime ? anime->GetSpeed() : 0; }
void Actor2D::SetSpeed(std::int32_t speed) {
  if (anime) anime->SetSpeed(speed);
}
std::int32_t Actor2D::GetShader() const { return anime ? anime->GetShader() : 0; }
void Actor2D::SetShader(std::int32_t mode) {
  if (anime) anime->SetShader(std::uint8_t(mode));
}
std::int32_t Actor2D::GetMotion() const { return anime ? anime->motion : 0; }
std::int32_t Actor2D::GetKeyTake() const { return anime ? anime->keyTake : 0; }
std::int32_t Actor2D::GetKeyFrame() const { return anime ? anime->keyFrame : 0; }
float Actor2D::GetColor(int channel) const {
  return anime && channel >= 0 && channel < 4 ? anime->color[std::size_t(channel)] : 1.0f;
}
void Actor2D::SetColor(int channel, float value) {
  if (anime && channel >= 0 && channel < 4) anime->color[std::size_t(channel)] = value;
}

// ---- Script callbacks ----

void Actor2D::SetScriptObject(HSQUIRRELVM vm, HSQOBJECT instance, bool releaseReported) {
  scriptObject.Set(vm, instance);
  instanceReported_ = releaseReported && scriptObject.IsSet();
  instanceGone_ = false;
  ownInstance_ = instance;
}

HSQOBJECT Actor2D::ScriptObject() const {
  HSQOBJECT instance;
  if (!instanceReported_) {
    scriptObject.Get(instance);
  } else if (instanceGone_) {
    sq_resetobject(&instance);
  } else {
    instance = ownInstance_;
  }
  return instance;
}

void Actor2D::SetUpdateFunction(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure) {
  updateFunction.Set(vm, env, closure);
}

void Actor2D::SetContactTestCallback(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure) {
  contactTestCallback.Set(vm, env, closure);
}

void Actor2D::SetEndTakeCallback(HSQOBJECT env, HSQOBJECT closure) {
  if (anime) anime->endTakeCallback = SwallowingCallback(env, closure);
}

void Actor2D::SetEndMotionCallback(HSQOBJECT env, HSQOBJECT closure) {
  if (anime) anime->endMotionCallback = SwallowingCallback(env, closure);
}

}  // namespace Torvan
