#pragma once

// Torvan::AnimationControllerTrail: a 2D controller that leaves a ribbon behind its owner. Every world
// transform adds its position to a Brel::Trail's point history (a position equal to the newest is not
// added again); the ribbon shows the texture and blend of the first part of the key frame last set, when
// that part is a sprite (sets of the older format). Takes, key frames and time are the 2D controller's;
// the take's layers and parts are not drawn, and a trail has no collision shapes. Game thread only.
//
// `length` is how many of the newest points the ribbon keeps and draws (a negative one counts as 0; the
// history's capacity is capped by Brel::Trail and never shrinks); `width` is the ribbon's full width.
// Both are taken at each move.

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

  // The 2D controller's, then the ribbon takes width and length and the position (see TakeMove). The
  // common case (no move waiting, no tasks) reads the one line of both flags and stores `world`, in as
  // few instructions as it can: a frame's moves each find their controller cold, and the fewer
  // instructions stand between two of them, the more of their misses the processor overlaps.
  void SetWorldTransform(const Brel::MATRIX* matrix) override {
    if (!matrix) return;
    if (moveWaiting_ || handsOnMoves_) return MoveWithMore(*matrix);
    world = *matrix;
    moveWaiting_ = true;
  }
  // A caller may write through it: the ribbon takes the last move first.
  Brel::MATRIX* GetWorldTransform() override {
    TakeMove();
    return &world;
  }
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

  // With the last move taken in. Read only: the ribbon is drawn untransformed.
  const Brel::Trail& Ribbon() {
    TakeMove();
    return trail_;
  }
  bool HasSpritePart() const { return spritePart_ != nullptr; }

  std::int32_t Length() const { return length_; }
  std::int32_t Width() const { return width_; }
  // Each takes in a move still waiting first, so that the move keeps the values it came with.
  void SetLength(std::int32_t length) {
    TakeMove();
    length_ = length;
  }
  void SetWidth(std::int32_t width) {
    TakeMove();
    width_ = width;
  }

 private:
  // What Render does, called directly by the slot.
  void DrawRibbon();
  // SetWorldTransform's rare part: a move still waiting taken in first, the tasks moved.
  [[gnu::noinline]] void MoveWithMore(const Brel::MATRIX& matrix);
  // The ribbon's part of a move: the half width, the length, then the position of `world`. A move only
  // stores `world` and notes itself; the next draw, move, GetWorldTransform, Ribbon() or change of
  // `length` or `width` calls this. So a move writes the two lines `world` spans and nothing of the
  // ribbon, whose lines the draw reads anyway and has asked for a few draws before.
  void TakeMove() {
    if (!moveWaiting_) return;
    moveWaiting_ = false;
    trail_.SetHalfWidth(float(width_) * 0.5f);
    trail_.SetLength(length_ > 0 ? std::uint32_t(length_) : 0u);
    trail_.PushPoint({world.m[3][0], world.m[3][1], world.m[3][2]});
  }
  // The draw's slot hook: those lines, the colour's and that of the position of `world`, then
  // (`follow`) the points drawn.
  void PrefetchDraw(bool follow) const;

  // trail_ to spritePart_ stay together in this order, the ribbon from the start of a line: its first
  // line holds its class table pointer and 56 bytes of its transform (never set: the ribbon is drawn
  // untransformed, its points being world positions), so a draw and a move read only the two lines
  // after it, which hold the rest of the ribbon and the fields below. PrefetchDraw asks for those.
  alignas(64) Brel::Trail trail_;
  std::int32_t length_ = 0;
  std::int32_t width_ = 0;
  // What SetShader makes of the shading mode for the ribbon, so that a draw reads no line of the 2D
  // controller's but the colour's and `world`'s.
  std::uint8_t pixelShaderVariant_ = 0;
  // Only tested for null: the part belongs to the set, which Init may let go of.
  const IAnimationLayer* spritePart_ = nullptr;
};

// Binds the script class "AnimationControllerTrail" into `torvan`.
void RegisterAnimationControllerTrailClass(Sqrat::Table torvan);

}  // namespace Torvan
