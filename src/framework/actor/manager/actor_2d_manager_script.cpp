// The script class Actor2DManager and the create methods actors forward to their manager.

#include "framework/actor/actor_2d_class.h"
#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/manager/actor_2d_manager.h"
#include "framework/animation/sets/animation_2d_property.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/script_api/raw_arguments.h"

#include <optional>
#include <string>

namespace Torvan {

namespace {

using Manager = Actor2DManager;
using Kind = Actor2DManager::ActorKind;
using Policy = Sqrat::SharedPoolAllocator<Manager>;

SQInteger TypeError(HSQUIRRELVM vm, SQInteger index, const char* expected) {
  char text[256];
  Sqrat::Error::FormatTypeError(vm, index, expected, text, sizeof text);
  return sq_throwerror(vm, text);
}

// Checks the argument count (free variables not counted) and finds `this`; null after raising, with the
// error to return in `error`.
template <class T>
T* Enter(HSQUIRRELVM vm, SQInteger arguments, SQInteger freeVariables, SQInteger& error) {
  error = 0;
  if (sq_gettop(vm) != 1 + arguments + freeVariables) {
    error = sq_throwerror(vm, Sqrat::kWrongParameterCount);
    return nullptr;
  }
  T* self = nullptr;
  if (const SQRESULT failed = Sqrat::detail::EnterThis(vm, self); SQ_FAILED(failed)) error = failed;
  return self;
}

// `Actor2DManager()`: the kinds are the constructor's free variable.
SQInteger Construct(HSQUIRRELVM vm) {
  SQUserPointer kinds = nullptr;
  sq_getuserpointer(vm, sq_gettop(vm), &kinds);
  const SQInteger result = Policy::New(vm);
  if (SQ_FAILED(result)) return result;
  Manager* manager = nullptr;
  if (Sqrat::ClassType<Manager>::Native(vm, 1, manager) == Sqrat::InstanceLookup::kFound)
    manager->SetKinds(static_cast<const AnimationKinds*>(kinds));
  return result;
}

// The arguments of every create method, from index 2: class, x, y, direction, initFunction,
// initArgument. Raises on a direction, x or y that is no number.
SQInteger CreateWith(HSQUIRRELVM vm, Manager& manager, Kind kind) {
  float values[3];
  for (SQInteger i = 0; i < 3; ++i) {
    const SQObjectType type = sq_gettype(vm, 3 + i);
    if (type != OT_FLOAT && type != OT_INTEGER && type != OT_BOOL) return TypeError(vm, 3 + i, "float");
    sq_getfloat(vm, 3 + i, &values[i]);
  }
  HSQOBJECT initFunction, initArgument;
  sq_getstackobj(vm, 6, &initFunction);
  sq_getstackobj(vm, 7, &initArgument);
  const SQRESULT result =
      manager.CreateActor(vm, kind, 2, values[0], values[1], values[2], initFunction, initArgument);
  return SQ_FAILED(result) ? result : 1;
}

template <Kind kKind>
SQInteger ScriptCreateActor(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Manager* manager = Enter<Manager>(vm, 6, 0, error);
  return manager ? CreateWith(vm, *manager, kKind) : error;
}

template <Kind kKind>
SQInteger CreateThroughActor(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Actor2D* actor = Enter<Actor2D>(vm, 6, 0, error);
  if (!actor) return error;
  const std::shared_ptr<Manager> manager = actor->manager.lock();
  if (!manager) return sq_throwerror(vm, "the actor has no manager (it was not made by one, or it is gone)");
  return CreateWith(vm, *manager, kKind);
}

// SetGroup(value): an Actor2DGroup instance becomes the group, a value that is no instance clears it,
// an instance of another class is refused.
SQInteger ScriptSetGroup(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Manager* manager = Enter<Manager>(vm, 1, 0, error);
  if (!manager) return error;
  if (sq_gettype(vm, 2) != OT_INSTANCE) {
    manager->group.reset();
    return 0;
  }
  Actor2DGroup* group = nullptr;
  Sqrat::ClassType<Actor2DGroup>::Native(vm, 2, group);
  std::shared_ptr<Actor2DGroup> shared = group ? group->weak_from_this().lock() : nullptr;
  if (!shared) return TypeError(vm, 2, "Actor2DGroup");
  manager->group = std::move(shared);
  return 0;
}

// LoadAnimationData(path, palette): a palette that is no string means none.
SQInteger ScriptLoadAnimationData(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Manager* manager = Enter<Manager>(vm, 2, 0, error);
  if (!manager) return error;
  const std::string path = TextArgument(vm, 2);
  const std::optional<std::string> palette =
      sq_gettype(vm, 3) == OT_STRING ? std::optional(TextArgument(vm, 3)) : std::nullopt;
  sq_pushbool(vm, manager->LoadAnimationData(path.c_str(), palette ? palette->c_str() : nullptr));
  return 1;
}

SQInteger ScriptCreateAnimationData(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Manager* manager = Enter<Manager>(vm, 1, 0, error);
  if (!manager) return error;
  Animation2DProperty* property = nullptr;
  if (Sqrat::ClassType<Animation2DProperty>::Native(vm, 2, property) != Sqrat::InstanceLookup::kFound)
    return TypeError(vm, 2, "Animation2DProperty");
  sq_pushbool(vm, manager->CreateAnimationData(*property));
  return 1;
}

SQInteger ScriptLoadMesh(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Manager* manager = Enter<Manager>(vm, 2, 0, error);
  if (!manager) return error;
  SQInteger id = 0;
  if (SQ_FAILED(sq_getinteger(vm, 2, &id))) return TypeError(vm, 2, "integer");
  const std::string path = TextArgument(vm, 3);
  sq_pushbool(vm, manager->LoadMesh(std::int32_t(id), path.c_str()));
  return 1;
}

// The instances handed out share ownership of what they show, so none outlives its object.
SQInteger ScriptGetAnimationSet2D(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Manager* manager = Enter<Manager>(vm, 0, 0, error);
  if (!manager) return error;
  Sqrat::ClassType<AnimationSet2D>::PushShared(vm, manager->animationSet2D);
  return 1;
}

SQInteger ScriptGetGlobalAnimation(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Manager* manager = Enter<Manager>(vm, 1, 0, error);
  if (!manager) return error;
  SQInteger index = 0;
  if (SQ_FAILED(sq_getinteger(vm, 2, &index))) return TypeError(vm, 2, "integer");
  Sqrat::ClassType<AnimationController2D>::PushShared(vm, manager->GetGlobalAnimation(std::int32_t(index)));
  return 1;
}

SQInteger ScriptCreateAnimationController2D(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Manager* manager = Enter<Manager>(vm, 0, 0, error);
  if (!manager) return error;
  Sqrat::ClassType<AnimationController2D>::PushShared(vm, manager->CreateAnimationController2D());
  return 1;
}

}  // namespace

void Actor2DManager::Register(Sqrat::Table torvan, const AnimationKinds& kinds) {
  HSQUIRRELVM vm = torvan.GetVM();
  Sqrat::Class<Manager, Policy> manager(vm, "Actor2DManager");
  const SQInteger top = sq_gettop(vm);
  manager.Push();
  sq_pushstring(vm, "constructor", -1);
  sq_pushuserpointer(vm, const_cast<AnimationKinds*>(&kinds));
  sq_newclosure(vm, &Construct, 1);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
  manager.SquirrelFunc("SetGroup", &ScriptSetGroup)
      .Func("Update", &Manager::Update)
      .SquirrelFunc("LoadAnimationData", &ScriptLoadAnimationData)
      .SquirrelFunc("CreateAnimationData", &ScriptCreateAnimationData)
      .SquirrelFunc("GetAnimationSet2D", &ScriptGetAnimationSet2D)
      .SquirrelFunc("LoadMesh", &ScriptLoadMesh)
      .SquirrelFunc("CreateActor2D", &ScriptCreateActor<Kind::k2D>)
      .SquirrelFunc("CreateActor2DTrail", &ScriptCreateActor<Kind::kTrail>)
      .SquirrelFunc("CreateActor2DStencil", &ScriptCreateActor<Kind::kStencil>)
      .SquirrelFunc("CreateActor2DDynamic", &ScriptCreateActor<Kind::kDynamic>)
      .SquirrelFunc("CreateActor3D", &ScriptCreateActor<Kind::k3D>)
      .SquirrelFunc("CreateAnimationController2D", &ScriptCreateAnimationController2D)
      .SquirrelFunc("GetGlobalAnimation", &ScriptGetGlobalAnimation);
  torvan.Bind("Actor2DManager", manager);

  Sqrat::Class<Actor2D, Sqrat::SharedPoolAllocator<Actor2D>> actor(vm, "Actor2D");
  actor.SquirrelFunc("CreateActor2D", &CreateThroughActor<Kind::k2D>)
      .SquirrelFunc("CreateActor2DTrail", &CreateThroughActor<Kind::kTrail>)
      .SquirrelFunc("CreateActor2DStencil", &CreateThroughActor<Kind::kStencil>)
      .SquirrelFunc("CreateActor2DDynamic", &CreateThroughActor<Kind::kDynamic>)
      .SquirrelFunc("CreateActor3D", &CreateThroughActor<Kind::k3D>);
}

void RegisterActor2DManagerClass(Sqrat::Table torvan, const AnimationKinds& kinds) {
  Actor2DManager::Register(std::move(torvan), kinds);
}

}  // namespace Torvan
