#include "framework/animation/controllers/animation_controller_stencil.h"

#include "framework/animation/controllers/controller_from_script.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/device/cached_binders.h"
#include "render/device/d3d11_graphics.h"

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

namespace {

constexpr std::uint32_t kWriteSet = 0, kEqualSet = 1, kNotEqualSet = 2;
constexpr std::uint32_t kStencilOn = 4;
constexpr std::uint8_t kLastStamp = 250;

}  // namespace

void AnimationControllerStencil::RenderWithStencil(std::uint32_t set, std::int32_t reference) {
  Gfx::Module& m = Gfx::State();
  m.depthFlags |= kStencilOn;
  m.stencilSet = set;
  Gfx::GetContext().SetDepthStencilState(m.states.depthStencil[1 + set][m.depthFlags & 3],
                                         std::uint32_t(reference) & 0xFFu);
  AnimationController2D::Render();
  m.depthFlags &= ~kStencilOn;
  Gfx::GetContext().SetDepthStencilState(m.states.depthStencil[0][m.depthFlags & 3], 0);
}

void AnimationControllerStencil::Render() {
  // Read without taking a reference (two atomic operations a draw): nothing a draw does can end it.
  AnimationControllerBase* partner = partnerSet_ && !partner_.expired() ? partnerAddress_ : nullptr;
  std::uint8_t& counter = Gfx::State().stencilStamp;
  if (isWrite) {
    if (!partnerSet_) {
      counter = counter >= kLastStamp ? 1 : counter + 1;
      stencilValue = counter;
      RenderWithStencil(kWriteSet, counter);
      Gfx::ResetStateCache();
      return;
    }
    if (!partner) return;
    partner->stencilValue = counter;
    RenderWithStencil(kWriteSet, counter);
    return;
  }
  if (partnerSet_ && !partner) {
    AnimationController2D::Render();
    return;
  }
  RenderWithStencil(isEqual ? kEqualSet : kNotEqualSet, partner ? partner->stencilValue : stencilValue);
}

void AnimationControllerStencil::SetPartner(std::shared_ptr<AnimationControllerBase> partner, bool set) {
  partner_ = partner;
  partnerAddress_ = partner.get();
  partnerSet_ = set;
}

void AnimationControllerStencil::ScriptSetStencil(Sqrat::Object value) {
  if (value.IsNull()) return SetPartner(nullptr, false);
  HSQUIRRELVM vm = value.GetVM();
  value.Push(vm);
  SetPartner(ControllerFromScript(vm, -1), true);
  sq_poptop(vm);
}

void RegisterAnimationControllerStencilClass(Sqrat::Table torvan) {
  using C = AnimationControllerStencil;
  DefineAnimationController2DClass(torvan.GetVM());
  Sqrat::DerivedClass<C, AnimationController2D, Sqrat::SharedPoolAllocator<C>> stencil(
      torvan.GetVM(), "AnimationControllerStencil");
  stencil.Prop("stencil", &C::ScriptStencil, &C::ScriptSetStencil)
      .Var("is_write", &C::isWrite)
      .Var("is_equal", &C::isEqual);
  torvan.Bind("AnimationControllerStencil", stencil);
}

}  // namespace Torvan
