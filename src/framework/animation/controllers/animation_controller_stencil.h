#pragma once

// Torvan::AnimationControllerStencil: a 2D controller that draws with the stencil buffer engaged, so
// animated shapes can mask one another. In write mode (`is_write`) it stamps a value wherever it draws;
// in test mode it draws only where the stencil holds (`is_equal`) or does not hold a value. Pairs form
// through `stencil`, a weak partner:
// - write mode, no partner: takes the next value of the stamp counter (1 to 250, then 1 again) as its
//   own, stamps it, and resets the bound-state cache afterwards;
// - write mode, partner: stamps the counter's current value and hands it to the partner; with the
//   partner gone it draws nothing;
// - test mode: compares with the partner's value, or its own without a partner; with the partner gone
//   it draws without stencil.
// The counter lives in the graphics module (`stencilStamp`), beside the stencil buffer it numbers. Game
// thread only.

#include "framework/animation/controllers/animation_controller_2d.h"

#include <cstdint>
#include <memory>

namespace Torvan {

class AnimationControllerStencil final : public AnimationController2D {
 public:
  AnimationControllerStencil() = default;
  AnimationControllerStencil(Actor2D* owningActor, std::shared_ptr<AnimationSet2D> animationSet)
      : AnimationController2D(owningActor, std::move(animationSet)) {}

  void Render() override;

  // Null: no partner. Otherwise the partner is `partner` (which may be empty: then it is gone).
  void SetPartner(std::shared_ptr<AnimationControllerBase> partner, bool set);
  // Script forms: `stencil` takes whatever ControllerFromScript gives and always reads null.
  void ScriptSetStencil(Sqrat::Object value);
  Sqrat::Object ScriptStencil() const { return {}; }

  bool isWrite = false;
  bool isEqual = false;

 private:
  // The 2D controller's Render with stencil set `set` (0 write, 1 equal, 2 not equal) and reference
  // `reference` in force, the stencil off again afterwards.
  void RenderWithStencil(std::uint32_t set, std::int32_t reference);

  std::weak_ptr<AnimationControllerBase> partner_;
  // partner_'s object, read only while partner_ has not expired.
  AnimationControllerBase* partnerAddress_ = nullptr;
  bool partnerSet_ = false;
};

// Binds the script class "AnimationControllerStencil" into `torvan`.
void RegisterAnimationControllerStencilClass(Sqrat::Table torvan);

}  // namespace Torvan
