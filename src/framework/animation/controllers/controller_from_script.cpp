#include "framework/animation/controllers/controller_from_script.h"

#include "framework/animation/controllers/animation_controller_2d.h"

namespace Torvan {

namespace {

// The registry key: this byte's address.
constexpr char kHookKey = 0;

void PushKey(HSQUIRRELVM vm) { sq_pushuserpointer(vm, const_cast<char*>(&kHookKey)); }

ControllerOfInstance Hook(HSQUIRRELVM vm) {
  const SQInteger top = sq_gettop(vm);
  sq_pushregistrytable(vm);
  PushKey(vm);
  SQUserPointer hook = nullptr;
  if (SQ_SUCCEEDED(sq_rawget(vm, -2))) sq_getuserpointer(vm, -1, &hook);
  sq_settop(vm, top);
  return reinterpret_cast<ControllerOfInstance>(hook);
}

}  // namespace

void SetActorControllerHook(HSQUIRRELVM vm, ControllerOfInstance hook) {
  const SQInteger top = sq_gettop(vm);
  sq_pushregistrytable(vm);
  PushKey(vm);
  if (hook) {
    sq_pushuserpointer(vm, reinterpret_cast<SQUserPointer>(hook));
    sq_rawset(vm, -3);
  } else {
    sq_rawdeleteslot(vm, -2, SQFalse);
  }
  sq_settop(vm, top);
}

std::shared_ptr<AnimationControllerBase> ControllerFromScript(HSQUIRRELVM vm, SQInteger index) {
  if (sq_gettype(vm, index) != OT_INSTANCE) return {};
  AnimationController2D* controller = nullptr;
  if (Sqrat::ClassType<AnimationController2D>::Native(vm, index, controller) == Sqrat::InstanceLookup::kFound)
    return controller->weak_from_this().lock();
  const ControllerOfInstance hook = Hook(vm);
  return hook ? hook(vm, index) : nullptr;
}

}  // namespace Torvan
