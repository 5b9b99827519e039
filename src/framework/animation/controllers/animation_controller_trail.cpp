#include "framework/animation/controllers/animation_controller_trail.h"

#include "framework/animation/layers/older_format_parts.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "platform/system/prefetch.h"
#include "render/device/d3d11_graphics.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

namespace {

// 384 bytes: at most seven lines.
constexpr std::uint32_t kWholeRingPoints = 32;
// 192 bytes, wherever the ring starts in a line: at most four lines, asked for without a loop.
constexpr std::uint32_t kFourLinePoints = 16;

}  // namespace

// A frame walks every controller twice, moving them all and then drawing them through the slot, and
// finds each one's lines cold both times; asked for at once, their misses overlap instead of following
// one another down the chain of reads (controller, ribbon, point storage).
void AnimationControllerTrail::PrefetchDraw(bool follow) const {
  if (!follow) {
    // The object starts a line, so each of these lies in one line (ConnectRenderSlot checks): the
    // ribbon's last two lines with the fields after it, the colour, and the position of `world` with
    // the flag of a waiting move.
    const char* ribbon = reinterpret_cast<const char*>(&trail_);
    vemra::platform::PrefetchLine(ribbon + 64);
    vemra::platform::PrefetchLine(ribbon + 128);
    vemra::platform::PrefetchLine(color.data());
    vemra::platform::PrefetchLine(world.m[3]);
    return;
  }
  const Brel::Trail::PointHistory& points = trail_.Points();
  const std::uint32_t capacity = points.capacity();
  if (capacity == 0) return;
  const char* ring = reinterpret_cast<const char*>(points.data());
  // A short ring (the usual ribbon) is asked for whole: its few lines cost fewer instructions than
  // working out which of them the drawn points and a waiting move's place lie in.
  if (capacity <= kFourLinePoints) {
    vemra::platform::PrefetchLine(ring);
    vemra::platform::PrefetchLine(ring + 64);
    vemra::platform::PrefetchLine(ring + 128);
    vemra::platform::PrefetchLine(ring + 191);  // past a shorter ring's end: a prefetch reads nothing
    return;
  }
  if (capacity <= kWholeRingPoints) {
    vemra::platform::PrefetchLines(points.data(), points.data() + capacity);
    return;
  }
  const auto [newer, older] = points.Stretches(std::min(points.size(), trail_.Length()));
  // A waiting move's point goes into the place before the newest, which is the ring's last after its
  // first.
  const Brel::Trail::Point* next =
      newer.data() == older.data() ? older.data() + capacity - 1 : newer.data() - 1;
  vemra::platform::PrefetchObject(*next);
  vemra::platform::PrefetchLines(newer.data(), newer.data() + newer.size());
  vemra::platform::PrefetchLines(older.data(), older.data() + older.size());
}

void AnimationControllerTrail::MoveWithMore(const Brel::MATRIX& matrix) {
  // The move before, while `world` still holds it.
  TakeMove();
  AnimationController2D::SetWorldTransform(&matrix);
  moveWaiting_ = true;
}

bool AnimationControllerTrail::SetKeyFrame(std::int32_t index) {
  if (!AnimationController2D::SetKeyFrame(index)) return false;
  const Animation2DKeyFrameData* frame = GetKeyFrame();
  IAnimationLayer* first = frame->parts && frame->partCount > 0 ? frame->parts[0] : nullptr;
  // Kind 0 is a sprite part of the set's store; a part of another class is no sprite to take from.
  auto* sprite = first && first->GetKind() == 0 ? dynamic_cast<SpriteLayerData*>(first) : nullptr;
  spritePart_ = sprite;
  if (!sprite) return false;
  trail_.SetTexture(*sprite->primitive.GetTexture());
  trail_.SetBlend(sprite->primitive.GetBlend());
  return true;
}

void AnimationControllerTrail::SetShader(std::uint8_t mode) {
  AnimationController2D::SetShader(mode);
  // Only the two variants exist.
  pixelShaderVariant_ = mode <= 1 ? mode : 0;
}

void AnimationControllerTrail::ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) {
  // The hook's fixed lines (PrefetchDraw).
  [[maybe_unused]] const auto line = [](const void* at) { return reinterpret_cast<std::uintptr_t>(at) / 64; };
  assert(line(reinterpret_cast<const char*>(&spritePart_ + 1) - 1) == line(&trail_) + 2);
  assert(line(color.data()) == line(color.data() + color.size() - 1));
  assert(line(world.m[3]) == line(&moveWaiting_));
  Torvan::ConnectRenderSlot(
      renderConnection, slot, order,
      DrawCallOf<&AnimationControllerTrail::DrawRibbon, &AnimationControllerTrail::PrefetchDraw>(*this));
}

void AnimationControllerTrail::DrawRibbon() {
  TakeMove();
  if (!spritePart_ || width_ == 0 || length_ <= 0) return;
  // Controllers publish their shading mode before they draw.
  Gfx::State().pixelShaderVariant = pixelShaderVariant_;
  trail_.DrawUntransformed(color);
}

void RegisterAnimationControllerTrailClass(Sqrat::Table torvan) {
  using C = AnimationControllerTrail;
  DefineAnimationController2DClass(torvan.GetVM());
  Sqrat::DerivedClass<C, AnimationController2D, Sqrat::SharedPoolAllocator<C>> trail(
      torvan.GetVM(), "AnimationControllerTrail");
  trail.Prop("length", &C::Length, &C::SetLength).Prop("width", &C::Width, &C::SetWidth);
  torvan.Bind("AnimationControllerTrail", trail);
}

}  // namespace Torvan
