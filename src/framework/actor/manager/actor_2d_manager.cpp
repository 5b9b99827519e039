#include "framework/actor/manager/actor_2d_manager.h"

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/actors/actor_2d_instance.h"
#include "framework/animation/controllers/animation_controller_3d.h"
#include "framework/animation/controllers/animation_controller_dynamic.h"
#include "framework/animation/controllers/animation_controller_stencil.h"
#include "framework/animation/controllers/animation_controller_trail.h"
#include "framework/animation/sets/animation_2d_property.h"
#include "host/memory/sqrat_shared_pool_allocator.h"

#include <cstdio>
#include <exception>

namespace Torvan {

namespace {

template <class T, class... A>
std::shared_ptr<T> Pooled(A&&... args) {
  return Sqrat::SharedPoolAllocator<T>::MakeShared(std::forward<A>(args)...);
}

// Pushes the controller's own instance (sharing it) and stores it in the instance at `actorIndex` as
// `anime` by a raw slot assignment, so scripts change the actor's controller through it.
template <class T>
void SetAnimeMember(HSQUIRRELVM vm, SQInteger actorIndex,
                    const std::shared_ptr<AnimationControllerBase>& controller) {
  const SQInteger top = sq_gettop(vm);
  sq_pushstring(vm, "anime", -1);
  Sqrat::ClassType<T>::PushShared(vm, std::static_pointer_cast<T>(controller));
  sq_rawset(vm, actorIndex);
  sq_settop(vm, top);
}

}  // namespace

Actor2DManager::Actor2DManager(const AnimationKinds* kinds)
    : animationSet2D(Pooled<AnimationSet2D>()), animationSet3D(Pooled<AnimationSet3D>()), kinds_(kinds) {}

Actor2DManager::~Actor2DManager() {
  liveBinders_.RestoreLoadTimeBinders(*animationSet2D);
  group.reset();
  animationSet2D.reset();
  animationSet3D.reset();
  std::printf("Actor2DManager::Destroy\n");
}

void Actor2DManager::Update() {
  for (const std::shared_ptr<AnimationController2D>& global : globalAnimations)
    if (global) global->Update();
}

bool Actor2DManager::LoadAnimationData(const char* path, const char* palette) {
  if (!kinds_ || !animationSet2D->Load(path, palette, *kinds_)) return false;
  const std::vector<std::uint32_t>& ids = animationSet2D->ReferenceTakeIds();
  globalAnimations.resize(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == AnimationSet2D::kAbsentReference) continue;
    std::shared_ptr<AnimationController2D> global = CreateAnimationController2D();
    if (!global->SetMotion(ids[i], 0)) global.reset();
    globalAnimations[i] = std::move(global);
  }
  liveBinders_.Install(*animationSet2D, globalAnimations);
  return true;
}

bool Actor2DManager::CreateAnimationData(const Animation2DProperty& property) {
  return kinds_ && animationSet2D->Create(&property, *kinds_);
}

bool Actor2DManager::LoadMesh(std::int32_t id, const char* path) {
  return animationSet3D->Load(id, path, nullptr);
}

std::shared_ptr<AnimationController2D> Actor2DManager::GetGlobalAnimation(std::int32_t index) const {
  if (index < 0 || std::size_t(index) >= globalAnimations.size()) return {};
  return globalAnimations[std::size_t(index)];
}

std::shared_ptr<AnimationController2D> Actor2DManager::CreateAnimationController2D() const {
  return Pooled<AnimationController2D>(nullptr, animationSet2D);
}

std::shared_ptr<AnimationControllerBase> Actor2DManager::MakeController(ActorKind kind,
                                                                        Actor2D* owner) const {
  switch (kind) {
    case ActorKind::kTrail: return Pooled<AnimationControllerTrail>(owner, animationSet2D);
    case ActorKind::kStencil: return Pooled<AnimationControllerStencil>(owner, animationSet2D);
    case ActorKind::kDynamic: return Pooled<AnimationControllerDynamic>(owner, animationSet2D);
    case ActorKind::k3D: return Pooled<AnimationController3D>(owner, animationSet3D);
    case ActorKind::k2D: break;
  }
  return Pooled<AnimationController2D>(owner, animationSet2D);
}

SQRESULT Actor2DManager::CreateActor(HSQUIRRELVM vm, ActorKind kind, SQInteger classIndex, float x, float y,
                                     float direction, HSQOBJECT initFunction, HSQOBJECT initArgument) {
  const std::shared_ptr<Actor2D> actor = Pooled<Actor2D>();
  if (const SQRESULT failed = PushActorInstance(vm, classIndex, actor); SQ_FAILED(failed)) return failed;
  const SQInteger instance = sq_gettop(vm);
  actor->manager = weak_from_this();
  if (group) group->Add(actor);
  actor->anime = MakeController(kind, actor.get());
  switch (kind) {
    case ActorKind::kTrail: SetAnimeMember<AnimationControllerTrail>(vm, instance, actor->anime); break;
    case ActorKind::kStencil: SetAnimeMember<AnimationControllerStencil>(vm, instance, actor->anime); break;
    case ActorKind::kDynamic: SetAnimeMember<AnimationControllerDynamic>(vm, instance, actor->anime); break;
    case ActorKind::k2D:
    case ActorKind::k3D: break;
  }
  try {
    actor->Init(x, y, direction, initFunction, initArgument);
  } catch (const std::exception& e) {
    sq_poptop(vm);
    return sq_throwerror(vm, e.what());
  }
  return SQ_OK;
}

}  // namespace Torvan
