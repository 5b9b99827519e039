// The script class Actor2D: statics, methods, properties and the two class members. Its property tables
// are shared by every class DerivedClass makes and by script classes extending it, so a property bound
// later reaches all of them; their instances carry Actor2D's type tag and pass its type check.

#include <string>
#include <utility>

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_instance.h"
#include "framework/actor/actor_2d_class.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "framework/animation/controllers/controller_from_script.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/script/script_callbacks.h"

namespace Torvan {

namespace {

using Policy = Sqrat::SharedPoolAllocator<Actor2D>;

constexpr const char* kStaticTable = "_staticTable";

// The machine engine objects keep script values in: the main one, else the calling one.
HSQUIRRELVM HomeMachine(HSQUIRRELVM vm) {
  HSQUIRRELVM main = GetMainVM();
  return main ? main : vm;
}

// The instance's release hook: tells the actor, which may outlive it, that its own instance is gone.
SQInteger ReleaseOwnInstance(SQUserPointer up, SQInteger size) {
  if (Actor2D* actor = Policy::NativeOf(up)) actor->OwnInstanceReleased();
  return Policy::Release(up, size);
}

// `Actor2D()`: a bare actor, which remembers its instance as the `this` of its callbacks.
SQInteger Construct(HSQUIRRELVM vm) {
  const SQInteger result = Policy::New(vm);
  if (SQ_FAILED(result)) return result;
  Actor2D* actor = nullptr;
  if (Sqrat::ClassType<Actor2D>::Native(vm, 1, actor) == Sqrat::InstanceLookup::kFound &&
      !actor->scriptObject.IsSet()) {
    HSQOBJECT self;
    sq_getstackobj(vm, 1, &self);
    sq_setreleasehook(vm, 1, &ReleaseOwnInstance);
    actor->SetScriptObject(HomeMachine(vm), self, true);
  }
  return result;
}

// Checks the count of arguments after `this` (free variables not counted) and finds the actor; null
// after raising, with the error to return in `error`.
Actor2D* EnterMethod(HSQUIRRELVM vm, SQInteger arguments, SQInteger freeVariables, SQInteger& error) {
  error = 0;
  if (sq_gettop(vm) != 1 + arguments + freeVariables) {
    error = sq_throwerror(vm, Sqrat::kWrongParameterCount);
    return nullptr;
  }
  Actor2D* actor = nullptr;
  if (const SQRESULT failed = Sqrat::detail::EnterThis(vm, actor); SQ_FAILED(failed)) error = failed;
  return actor;
}

// ---- The callback slots: Set...(closure) with the actor's own instance as `this`, Set...Ex(closure, env)
// ----

using SlotSetter = void (*)(Actor2D&, HSQUIRRELVM, HSQOBJECT env, HSQOBJECT closure);

template <SlotSetter kSet, bool kEx>
SQInteger SetCallbackSlot(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Actor2D* actor = EnterMethod(vm, kEx ? 2 : 1, 0, error);
  if (!actor) return error;
  HSQOBJECT closure, env;
  sq_getstackobj(vm, 2, &closure);
  if constexpr (kEx)
    sq_getstackobj(vm, 3, &env);
  else
    env = actor->ScriptObject();
  kSet(*actor, HomeMachine(vm), env, closure);
  return 0;
}

void SetUpdate(Actor2D& a, HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure) {
  a.SetUpdateFunction(vm, env, closure);
}
void SetContactTest(Actor2D& a, HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure) {
  a.SetContactTestCallback(vm, env, closure);
}
void SetEndTake(Actor2D& a, HSQUIRRELVM, HSQOBJECT env, HSQOBJECT closure) {
  a.SetEndTakeCallback(env, closure);
}
void SetEndMotion(Actor2D& a, HSQUIRRELVM, HSQOBJECT env, HSQOBJECT closure) {
  a.SetEndMotionCallback(env, closure);
}

// ---- Statics ----

// Pushes the class object of Actor2D; false, raising, when the class is not bound.
bool PushActorClass(HSQUIRRELVM vm, SQInteger& error) {
  const Sqrat::ClassData* data = Sqrat::ClassType<Actor2D>::Get(vm);
  if (!data) {
    error = sq_throwerror(vm, "Actor2D is not bound");
    return false;
  }
  sq_pushobject(vm, data->ClassObject());
  return true;
}

// DerivedClass(): a class holding a copy of Actor2D's members (its property tables among them, shared,
// not copied), with Actor2D's type tag and the binding's handlers.
SQInteger DerivedClass(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 1) return sq_throwerror(vm, Sqrat::kWrongParameterCount);
  sq_newclass(vm, SQFalse);
  const SQInteger derived = sq_gettop(vm);
  SQInteger error = 0;
  if (!PushActorClass(vm, error)) return error;
  const SQInteger source = derived + 1;
  SQUserPointer tag = nullptr;
  sq_gettypetag(vm, source, &tag);
  sq_settypetag(vm, derived, tag);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, source))) {
    HSQMEMBERHANDLE member;
    sq_push(vm, -2);
    sq_getmemberhandle(vm, source, &member);
    sq_push(vm, -2);
    sq_push(vm, -2);
    sq_newslot(vm, derived, member._static);
    sq_pop(vm, 2);
  }
  sq_settop(vm, derived);
  // The handlers are no members: made again, over the same tables.
  Sqrat::detail::AddPropertyMetamethod(vm, "_set", &Sqrat::SetProperty, "__setTable");
  Sqrat::detail::AddPropertyMetamethod(vm, "_get", &Sqrat::GetProperty, "__getTable");
  sq_pushstring(vm, "_typeof", -1);
  sq_pushstring(vm, "Actor2D", -1);
  sq_newclosure(vm, &Sqrat::TypeOf, 1);
  sq_newslot(vm, derived, SQFalse);
  sq_pushstring(vm, "_cloned", -1);
  sq_newclosure(vm, &Sqrat::CloneInstance, 0);
  sq_newslot(vm, derived, SQFalse);
  return 1;
}

// Adds `name` = a native closure of `function` with the `freeVariables` values at the top of the stack
// (which it pops) to Actor2D's property table `tableKey`.
void AddProperty(HSQUIRRELVM vm, const char* tableKey, const std::string& name, SQFUNCTION function,
                 SQInteger freeVariables) {
  const SQInteger values = sq_gettop(vm) - freeVariables;
  SQInteger error = 0;
  if (!PushActorClass(vm, error)) return;
  sq_pushstring(vm, tableKey, -1);
  sq_rawget(vm, -2);
  sq_pushstring(vm, name.c_str(), SQInteger(name.size()));
  for (SQInteger i = 1; i <= freeVariables; ++i) sq_push(vm, values + i);
  sq_newclosure(vm, function, SQUnsignedInteger(freeVariables));
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, values);
}

// Stack: instance, [value,] static table, name.
SQInteger ReadStaticVariable(HSQUIRRELVM vm) {
  sq_push(vm, 3);
  if (SQ_FAILED(sq_rawget(vm, 2))) sq_pushnull(vm);
  return 1;
}
SQInteger WriteStaticVariable(HSQUIRRELVM vm) {
  sq_push(vm, 4);
  sq_push(vm, 2);
  sq_newslot(vm, 3, SQFalse);
  return 0;
}

// Reads the name argument (a string); false after raising.
bool NameArgument(HSQUIRRELVM vm, std::string& name, SQInteger& error) {
  const SQChar* text = nullptr;
  if (sq_gettype(vm, 2) != OT_STRING || SQ_FAILED(sq_getstring(vm, 2, &text))) {
    error = sq_throwerror(vm, "wrong type (string expected)");
    return false;
  }
  name.assign(text, std::size_t(sq_getsize(vm, 2)));
  return true;
}

// DefineStaticVariable(name, value): a slot of _staticTable and a property every actor reads it through.
SQInteger DefineStaticVariable(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 3) return sq_throwerror(vm, Sqrat::kWrongParameterCount);
  std::string name;
  SQInteger error = 0;
  if (!NameArgument(vm, name, error) || !PushActorClass(vm, error)) return error;
  sq_pushstring(vm, kStaticTable, -1);
  sq_rawget(vm, -2);
  const SQInteger table = sq_gettop(vm);
  sq_push(vm, 2);
  sq_push(vm, 3);
  sq_newslot(vm, table, SQFalse);
  sq_push(vm, table);
  sq_push(vm, 2);
  AddProperty(vm, "__getTable", name, &ReadStaticVariable, 2);
  sq_push(vm, table);
  sq_push(vm, 2);
  AddProperty(vm, "__setTable", name, &WriteStaticVariable, 2);
  return 0;
}

// A read-only int property over the controller; stack: instance, index. 0 without a controller.
template <std::int32_t (*kRead)(AnimationControllerBase&, std::int32_t)>
SQInteger ReadControllerValue(HSQUIRRELVM vm) {
  SQInteger error = 0;
  Actor2D* actor = EnterMethod(vm, 0, 1, error);
  if (!actor) return error;
  SQInteger index = 0;
  sq_getinteger(vm, 2, &index);
  sq_pushinteger(vm, actor->anime ? kRead(*actor->anime, std::int32_t(index)) : 0);
  return 1;
}
std::int32_t TakeVariable(AnimationControllerBase& c, std::int32_t i) { return c.GetTakeVariable(i); }
std::int32_t FrameFlag(AnimationControllerBase& c, std::int32_t i) { return std::int32_t(c.GetFrameFlag(i)); }
std::int32_t FrameVariable(AnimationControllerBase& c, std::int32_t i) { return c.GetFrameVariable(i); }

// Bind...(name, index): for an index below `kCount`, the property `name` reading `kRead`. With a
// key-frame class as free variable, the same call is then made on it, so the name reads key frames too.
template <std::int32_t (*kRead)(AnimationControllerBase&, std::int32_t), SQInteger kCount, bool kKeyFrames>
SQInteger BindControllerValue(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != (kKeyFrames ? 4 : 3)) return sq_throwerror(vm, Sqrat::kWrongParameterCount);
  std::string name;
  SQInteger error = 0, index = 0;
  if (!NameArgument(vm, name, error)) return error;
  if (SQ_FAILED(sq_getinteger(vm, 3, &index))) return sq_throwerror(vm, "wrong type (integer expected)");
  if (index >= 0 && index < kCount) {
    sq_pushinteger(vm, index);
    AddProperty(vm, "__getTable", name, &ReadControllerValue<kRead>, 1);
  }
  if constexpr (kKeyFrames) {
    if (sq_gettype(vm, 4) != OT_CLASS) return 0;
    const SQInteger top = sq_gettop(vm);
    sq_push(vm, 4);
    sq_pushstring(vm, kRead == &FrameFlag ? "BindFrameFlag" : "BindFrameVariable", -1);
    if (SQ_SUCCEEDED(sq_get(vm, -2))) {
      sq_push(vm, 4);
      sq_push(vm, 2);
      sq_push(vm, 3);
      if (SQ_FAILED(sq_call(vm, 3, SQFalse, SQTrue))) {
        sq_settop(vm, top);
        return SQ_ERROR;
      }
    }
    sq_settop(vm, top);
  }
  return 0;
}

// Adds static `name` = a native closure of `function`, with `freeVariable` when it is not null.
void AddStatic(Sqrat::Object& klass, const char* name, SQFUNCTION function,
               const Sqrat::Object* freeVariable) {
  HSQUIRRELVM vm = klass.GetVM();
  const SQInteger top = sq_gettop(vm);
  klass.Push();
  sq_pushstring(vm, name, -1);
  if (freeVariable) freeVariable->Push();
  sq_newclosure(vm, function, freeVariable ? 1 : 0);
  sq_setnativeclosurename(vm, -1, name);
  sq_newslot(vm, -3, SQTrue);
  sq_settop(vm, top);
}

}  // namespace

SQRESULT PushActorInstance(HSQUIRRELVM vm, SQInteger classIndex, const std::shared_ptr<Actor2D>& actor) {
  const Sqrat::ClassData* data = Sqrat::ClassType<Actor2D>::Get(vm);
  if (!data) return sq_throwerror(vm, "Actor2D is not bound");
  if (classIndex != 0 && sq_gettype(vm, classIndex) == OT_CLASS) {
    SQUserPointer tag = nullptr;
    sq_gettypetag(vm, classIndex, &tag);
    if (tag != data) {
      char text[256];
      Sqrat::Error::FormatTypeError(vm, classIndex, "Actor2D class", text, sizeof text);
      return sq_throwerror(vm, text);
    }
    sq_push(vm, classIndex);
  } else {
    sq_pushobject(vm, data->ClassObject());
  }
  if (SQ_FAILED(sq_createinstance(vm, -1))) {
    sq_poptop(vm);
    return sq_throwerror(vm, "cannot make an Actor2D instance");
  }
  sq_remove(vm, -2);
  data->FillShared(vm, -1, actor);
  sq_setreleasehook(vm, -1, &ReleaseOwnInstance);
  HSQOBJECT self;
  sq_getstackobj(vm, -1, &self);
  actor->SetScriptObject(HomeMachine(vm), self, true);
  return SQ_OK;
}

void Actor2D::SetParentObject(Sqrat::Object parent, float offsetX, float offsetY) {
  Actor2D* followed = nullptr;
  if (HSQUIRRELVM vm = parent.GetVM()) {
    parent.Push();
    Sqrat::ClassType<Actor2D>::Native(vm, -1, followed);
    sq_poptop(vm);
  }
  SetParent(followed, offsetX, offsetY);
}

void Actor2D::Register(Sqrat::Table torvan) {
  HSQUIRRELVM vm = torvan.GetVM();
  using A = Actor2D;
  using W = Watched;
  Sqrat::Class<A, Policy> actor(vm, "Actor2D");
  actor.NativeBase<Brel::VECTOR3>();
  actor.SquirrelFunc("constructor", &Construct);

  const Sqrat::Object keyFrames = torvan.GetSlot("Animation2DKeyFrameData");
  AddStatic(actor, "DerivedClass", &DerivedClass, nullptr);
  AddStatic(actor, "DefineStaticVariable", &DefineStaticVariable, nullptr);
  AddStatic(actor, "BindTakeVariable", &BindControllerValue<&TakeVariable, 2, false>, nullptr);
  AddStatic(actor, "BindFrameFlag", &BindControllerValue<&FrameFlag, 2, true>, &keyFrames);
  AddStatic(actor, "BindFrameVariable", &BindControllerValue<&FrameVariable, 24, true>, &keyFrames);

  actor.Func("Release", &A::Release)
      .Func("Update", &A::UpdateHeld)
      .SquirrelFunc("SetUpdateFunction", &SetCallbackSlot<&SetUpdate, false>)
      .SquirrelFunc("SetUpdateFunctionEx", &SetCallbackSlot<&SetUpdate, true>)
      .SquirrelFunc("SetEndTakeCallbackFunction", &SetCallbackSlot<&SetEndTake, false>)
      .SquirrelFunc("SetEndTakeCallbackFunctionEx", &SetCallbackSlot<&SetEndTake, true>)
      .SquirrelFunc("SetEndMotionCallbackFunction", &SetCallbackSlot<&SetEndMotion, false>)
      .SquirrelFunc("SetEndMotionCallbackFunctionEx", &SetCallbackSlot<&SetEndMotion, true>)
      .SquirrelFunc("SetContactTestCallbackFunction", &SetCallbackSlot<&SetContactTest, false>)
      .SquirrelFunc("SetContactTestCallbackFunctionEx", &SetCallbackSlot<&SetContactTest, true>)
      .Func("SetCallbackOnScreen", &A::SetCallbackOnScreen)
      .Func("SetCallbackOnScreenEx", &A::SetCallbackOnScreenEx)
      .Func("SetCallbackReflection", &A::SetCallbackReflection)
      .Func("SetCallbackCount", &A::SetCallbackCount)
      .Func("SetCallbackRepeat", &A::SetCallbackRepeat)
      .Func("SetCallbackSpeedX", &A::SetCallbackOn<W::kSpeedX>)
      .Func("SetCallbackSpeedY", &A::SetCallbackOn<W::kSpeedY>)
      .Func("SetCallbackScalingX", &A::SetCallbackOn<W::kScalingX>)
      .Func("SetCallbackScalingY", &A::SetCallbackOn<W::kScalingY>)
      .Func("SetCallbackRotationX", &A::SetCallbackOn<W::kRotationX>)
      .Func("SetCallbackRotationY", &A::SetCallbackOn<W::kRotationY>)
      .Func("SetCallbackRotationZ", &A::SetCallbackOn<W::kRotationZ>)
      .Func("SetCallbackColorA", &A::SetCallbackOn<W::kColorA>)
      .Func("SetCallbackColorR", &A::SetCallbackOn<W::kColorR>)
      .Func("SetCallbackColorG", &A::SetCallbackOn<W::kColorG>)
      .Func("SetCallbackColorB", &A::SetCallbackOn<W::kColorB>)
      .Func("SetTaskAddSpeed", &A::SetTaskAddSpeed)
      .Func("SetTaskAddScaling", &A::SetTaskAddScaling)
      .Func("SetTaskAddRotation", &A::SetTaskAddRotation)
      .Func("SetTaskAddColor", &A::SetTaskAddColor)
      .Func("SetTaskAutoRotation", &A::SetTaskAutoRotation)
      .Func("SetTaskAutoCollisionUpdate", &A::SetTaskAutoCollisionUpdate)
      .Func("RemoveTask", &A::RemoveTask)
      .Func("ClearTask", &A::ClearTask)
      .Func("ConnectRenderSlot", &A::ConnectRenderSlot)
      .Func("SetParent", &A::SetParentObject)
      .Func("SetMotion", &A::SetMotion)
      .Func("SetTake", &A::SetTake)
      .Func("SetKeyFrame", &A::SetKeyFrame)
      .Func("GetKeyFrameData", &A::GetKeyFrameDataAt)
      .Func("Warp", &A::Warp)
      .Func("Warp3D", &A::Warp3D)
      .Func("SetCollisionRotation", &A::SetCollisionRotation)
      .Func("SetCollisionScaling", &A::SetCollisionScaling)
      .Func("GetPoint", &A::GetPoint)
      .Func("GetPointLocal", &A::GetPointLocal);

  actor.Var("x", &A::x)
      .Var("y", &A::y)
      .Var("z", &A::z)
      .Var("id", &A::id)
      .Var("left", &A::left)
      .Var("top", &A::top)
      .Var("right", &A::right)
      .Var("bottom", &A::bottom)
      .Var("vx", &A::vx)
      .Var("vy", &A::vy)
      .Var("direction", &A::direction)
      .Var("ox", &A::ox)
      .Var("oy", &A::oy)
      .Var("sx", &A::sx)
      .Var("sy", &A::sy)
      .Var("sz", &A::sz)
      .Var("rx", &A::rx)
      .Var("ry", &A::ry)
      .Var("rz", &A::rz)
      .Var("collisionGroup", &A::collisionGroup)
      .Var("collisionMask", &A::collisionMask)
      .Var("callbackGroup", &A::callbackGroup)
      .Var("callbackMask", &A::callbackMask)
      .Var("hitLeft", &A::hitLeft)
      .Var("hitTop", &A::hitTop)
      .Var("hitRight", &A::hitRight)
      .Var("hitBottom", &A::hitBottom)
      .Var("group", &A::group)
      .Var("isVisible", &A::visible)
      .Prop("isActive", &A::IsActive, &A::SetActive)
      .Prop("point0_x", &A::PointX<0>)
      .Prop("point0_y", &A::PointY<0>)
      .Prop("point1_x", &A::PointX<1>)
      .Prop("point1_y", &A::PointY<1>)
      .Prop("point2_x", &A::PointX<2>)
      .Prop("point2_y", &A::PointY<2>)
      .Prop("motion", &A::GetMotion)
      .Prop("keyTake", &A::GetKeyTake)
      .Prop("keyFrame", &A::GetKeyFrame)
      .Prop("frame", &A::GetFrame, &A::SetFrame)
      .Prop("animationSpeed", &A::GetSpeed, &A::SetSpeed)
      .Prop("shader", &A::GetShader, &A::SetShader)
      .Prop("alpha", &A::Channel<3>, &A::SetChannel<3>)
      .Prop("red", &A::Channel<0>, &A::SetChannel<0>)
      .Prop("green", &A::Channel<1>, &A::SetChannel<1>)
      .Prop("blue", &A::Channel<2>, &A::SetChannel<2>);

  // The class members: `anime` (null; the manager sets it on instances of some kinds) and the table of
  // the static variables, which scripts also reach without an actor.
  Sqrat::Table statics(vm);
  const SQInteger top = sq_gettop(vm);
  actor.Push();
  sq_pushstring(vm, "anime", -1);
  sq_pushnull(vm);
  sq_newslot(vm, -3, SQFalse);
  sq_pushstring(vm, kStaticTable, -1);
  statics.Push();
  sq_newslot(vm, -3, SQTrue);
  sq_settop(vm, top);
  torvan.Bind("Actor2D", actor);
  torvan.Bind("actor2d_static_variable", statics);
}

namespace {

// ControllerFromScript's answer for actor instances: the actor's controller.
std::shared_ptr<AnimationControllerBase> ControllerOfActor(HSQUIRRELVM vm, SQInteger index) {
  Actor2D* actor = nullptr;
  Sqrat::ClassType<Actor2D>::Native(vm, index, actor);
  return actor ? actor->anime : nullptr;
}

}  // namespace

void RegisterActor2DClass(Sqrat::Table torvan) {
  SetActorControllerHook(torvan.GetVM(), &ControllerOfActor);
  Actor2D::Register(std::move(torvan));
}

}  // namespace Torvan
