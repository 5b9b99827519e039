#include "effects/bridge/effect_actor_script.h"

#include "effects/bridge/effect_actor.h"
#include "framework/animation/controllers/controller_from_script.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/script/draw_command_slot.h"

namespace Torvan {

namespace {

bool Number(HSQUIRRELVM vm, SQInteger idx, float& out) {
  const SQObjectType type = sq_gettype(vm, idx);
  if (type != OT_FLOAT && type != OT_INTEGER) return false;
  SQFloat value = 0;
  sq_getfloat(vm, idx, &value);
  out = float(value);
  return true;
}

SQInteger ScriptSetParent(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 5) return sq_throwerror(vm, Sqrat::kWrongParameterCount);
  OvActor* actor = nullptr;
  if (const SQRESULT failed = Sqrat::detail::EnterThis(vm, actor); SQ_FAILED(failed)) return failed;
  float offsetX = 0, offsetY = 0;
  SQBool withRotation = SQFalse;
  if (!Number(vm, 3, offsetX)) return sq_throwerror(vm, "EffectActor.SetParent: offsetX must be a number");
  if (!Number(vm, 4, offsetY)) return sq_throwerror(vm, "EffectActor.SetParent: offsetY must be a number");
  if (sq_gettype(vm, 5) != OT_BOOL)
    return sq_throwerror(vm, "EffectActor.SetParent: withRotation must be a bool");
  sq_getbool(vm, 5, &withRotation);
  actor->SetParent(ControllerFromScript(vm, 2), offsetX, offsetY, withRotation != SQFalse);
  return 0;
}

}  // namespace

void RegisterEffectActorClass(Sqrat::Table effect) {
  using A = OvActor;
  Sqrat::Class<A, Sqrat::SharedPoolAllocator<A>> actor(effect.GetVM(), "EffectActor");
  actor.NativeBase<Brel::VECTOR3>();
  actor.Func("Release", &A::Release)
      .Func("FadeOut", &A::FadeOut)
      .SquirrelFunc("SetParent", &ScriptSetParent)
      .Func("ConnectRenderSlot", &A::ConnectRenderSlot)
      .Var("x", &A::x)
      .Var("y", &A::y)
      .Var("z", &A::z)
      .Prop("groupId", &A::GroupId);
  effect.Bind("EffectActor", actor);
}

void PushEffectActor(HSQUIRRELVM vm, const std::shared_ptr<OvActor>& actor) {
  Sqrat::ClassType<OvActor>::PushShared(vm, actor);
}

}  // namespace Torvan
