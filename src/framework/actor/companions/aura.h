#pragma once

// Torvan::Aura: a pulsing halo around one 2D controller. Each render redraws the controller's current
// pose several times, copy i of the cycle (i = phase, phase + spacing, ... below length) scaled about the
// object's origin from `scale` at i = 0 towards 1 at i = length and faded from alpha 0 towards `alpha`;
// each Update moves the phase by `speed`. The target is held weakly (once it is gone nothing is drawn),
// its set strongly. Game thread only.
//
// A `blend` outside the blend table is stored and binds nothing.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "render/script/draw_command_slot.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "sqrat.h"

namespace Torvan {

class Aura : public std::enable_shared_from_this<Aura> {
 public:
  Aura() = default;
  Aura(const Aura&) = delete;
  Aura& operator=(const Aura&) = delete;
  virtual ~Aura();

  // Follows `target` (null: nothing changes); a spacing below 1 is taken as 1; the phase stays.
  void Init(const std::shared_ptr<AnimationController2D>& target, std::int32_t length, std::int32_t spacing,
            std::int32_t speed);
  // The script's Init: raises "wrong type" for an instance of an unsuitable class.
  void ScriptInit(Sqrat::Object target, std::int32_t length, std::int32_t spacing, std::int32_t speed);
  void Update();
  void Render();
  void ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order);

  std::int32_t Spacing() const { return spacing_; }
  std::int32_t Length() const { return length_; }

  // The script class "Aura" into `torvan`.
  static void Register(Sqrat::Table torvan);

  std::int32_t blend = 2;
  float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f, scale = 1.0f;
  std::int32_t phase = 0;

 private:
  std::shared_ptr<AnimationSet2D> animationSet_;
  SlotConnection renderConnection_;
  std::weak_ptr<AnimationController2D> target_;
  std::int32_t spacing_ = 1;
  std::int32_t length_ = 0;
  std::int32_t speed_ = 0;
  std::vector<ILayerTask*> copies_;  // the render's task copies; kept for its capacity
};

}  // namespace Torvan
