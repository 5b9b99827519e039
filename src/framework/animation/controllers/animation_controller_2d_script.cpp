// The script class AnimationController2D.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "host/memory/sqrat_shared_pool_allocator.h"

namespace Torvan {

namespace {

using C = AnimationController2D;

// Init(AnimationSet2D or null)
SQInteger Init(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 2) return sq_throwerror(vm, "wrong number of parameters");
  C* self = nullptr;
  Sqrat::ClassType<C>::Native(vm, 1, self);
  if (!self) return sq_throwerror(vm, "this function isn't static");
  if (sq_gettype(vm, 2) == OT_NULL) {
    self->Init(nullptr);
    return 0;
  }
  AnimationSet2D* set = nullptr;
  Sqrat::ClassType<AnimationSet2D>::Native(vm, 2, set);
  std::shared_ptr<AnimationSet2D> shared = set ? set->weak_from_this().lock() : nullptr;
  if (!shared) return sq_throwerror(vm, "wrong type (AnimationSet2D expected)");
  self->Init(std::move(shared));
  return 0;
}

}  // namespace

using ControllerClass = Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>>;

void DefineAnimationController2DClass(HSQUIRRELVM vm) {
  if (Sqrat::ClassType<C>::Get(vm)) return;
  ControllerClass controller(vm, "AnimationController2D");
  controller.SquirrelFunc("Init", &Init)
      .Func("ConnectRenderSlot", &C::ScriptConnectRenderSlot)
      .Func("DisconnectRenderSlot", &C::DisconnectRenderSlot)
      .Func("Update", &C::Update)
      .Func("SetWorldTransform", &C::ScriptSetWorldTransform)
      .Func("SetMotion", &C::ScriptSetMotion)
      .Func("SetTake", &C::SetTake)
      .Func("SetKeyFrame", &C::SetKeyFrame)
      .Func("GetFramePointX", &C::GetFramePointX)
      .Func("GetFramePointY", &C::GetFramePointY)
      .Prop("frame_total", &C::GetFrameTotal)
      .Prop("frame", &C::GetFrame, &C::SetFrame)
      .Prop("speed", &C::GetSpeed, &C::SetSpeed)
      .Var("visible", &C::visible)
      .Prop("alpha", &C::Channel<3>, &C::SetChannel<3>)
      .Prop("red", &C::Channel<0>, &C::SetChannel<0>)
      .Prop("green", &C::Channel<1>, &C::SetChannel<1>)
      .Prop("blue", &C::Channel<2>, &C::SetChannel<2>)
      .Var("motion", &C::motion)
      .Var("keyTake", &C::keyTake)
      .Var("keyFrame", &C::keyFrame)
      .Prop("shader", &C::ScriptShader, &C::ScriptSetShader);
}

void RegisterAnimationController2DClass(Sqrat::Table torvan) {
  DefineAnimationController2DClass(torvan.GetVM());
  torvan.Bind("AnimationController2D", ControllerClass(torvan.GetVM(), "AnimationController2D"));
}

}  // namespace Torvan
