#pragma once

// Torvan::AnimationControllerTrail: a 2D controller that leaves a ribbon behind its owner. Every world
// transform adds its position to a Brel::Trail's point history (a position equal to the newest is not
// added again); the ribbon shows the texture and blend of the first part of the key frame last set, when
// that part is a sprite (sets of the older format). Takes, key frames and time are the 2D controller's;
// the take's layers and parts are not drawn, and a trail has no collision shapes. Game thread only.
//
// `length` is how many of the newest points the ribbon keeps and draws (a negative one counts as 0; the
// history's capacity is capped by Brel::Trail and never shrinks); `width` is the ribbon's full width.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "render/primitives/generated_primitives.h"

#include <cstdint>
#include <memory>

namespace Torvan {

// On a cache line, so that the fields below keep their places on lines (see trail_).
class alignas(64) AnimationControllerTrail final : public AnimationController2D {
 public:
  AnimationControllerTrail() = default;
  AnimationControllerTrail(Actor2D* owningActor, std::shared_ptr<AnimationSet2D> animationSet)
      : AnimationController2D(owningActor, std::move(animationSet)) {}

  // The 2D controller's, then the ribbon takes width and length and the position.
  void SetWorldTransform(const Brel::MATRIX* matrix) override;
  // The 2D controller's, then the texture pick: true when the key frame's first part is a sprite.
  bool SetKeyFrame(std::int32_t index) override;
  // The ribbon alone, in world coordinates, once a sprite part, a width and a length are there.
  void Render() override { DrawRibbon(); }
  // Connects the ribbon's draw itself, so that the slot's call reads no class table (whose pointer lies
  // on a line the draw needs nothing else of), and asks for its lines a few draws before.
  void ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) override;
  void UpdateCollisionShapes() override {}
  void ClearCollisionShapes() override {}
  void UpdateCollisionTransforms() override {}

  // The 2D controller's, then the pixel-shader variant the ribbon draws with, kept beside the ribbon.
  void SetShader(std::uint8_t mode) override;

  // With the point of the last move in its history.
  Brel::Trail& Ribbon() {
    SettlePoint();
    return trail_;
  }
  bool HasSpritePart() const { return spritePart_ != nullptr; }

 private:
  // What Render does, called directly by the slot.
  void DrawRibbon();
  // Pushes the point a move left waiting. A move writes the history only through here, at the next
  // draw, move or Ribbon(): the history is the one line of a move that depends on another (the ribbon's
  // storage pointer), and the draw, which reads it anyway, has asked for it a few draws before.
  void SettlePoint() {
    if (!pointWaiting_) return;
    pointWaiting_ = false;
    trail_.PushPoint(waitingPoint_);
  }
  // Asks for the cache lines of the ribbon and the fields about it.
  void PrefetchRibbon() const { vemra::platform::PrefetchLines(&spritePart_, &pixelShaderVariant_ + 1); }
  // Asks for what a move reads: the ribbon's history fields (its last), `length`, `width` and the
  // waiting point.
  void PrefetchMove() const { vemra::platform::PrefetchLines(&trail_.Points(), &pointWaiting_ + 1); }
  // The draw's slot hook: those lines and the colour's, then (`follow`) the points drawn.
  void PrefetchDraw(bool follow) const;

  // spritePart_ to pixelShaderVariant_ stay together in this order: PrefetchRibbon asks for them as one
  // range, and a move reads and writes the ribbon's last fields (its history, length and half width)
  // and the four after them, 61 bytes. spritePart_ starts a cache line and the ribbon follows it, so
  // that those bytes (the ribbon's are its last 40 of 160) fill the one line a move touches here.

  // Only tested for null: the part belongs to the set, which Init may let go of.
  alignas(64) const IAnimationLayer* spritePart_ = nullptr;
  Brel::Trail trail_;

 public:
  std::int32_t length = 0;
  std::int32_t width = 0;

 private:
  // The position of the last move, while `pointWaiting_` (SettlePoint).
  Brel::Trail::Point waitingPoint_{};
  bool pointWaiting_ = false;
  // What SetShader makes of the shading mode for the ribbon, so that a draw reads no line of the 2D
  // controller's but the colour's.
  std::uint8_t pixelShaderVariant_ = 0;
};

// Binds the script class "AnimationControllerTrail" into `torvan`.
void RegisterAnimationControllerTrailClass(Sqrat::Table torvan);

}  // namespace Torvan
