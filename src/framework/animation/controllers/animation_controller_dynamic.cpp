#include "framework/animation/controllers/animation_controller_dynamic.h"

#include "framework/animation/layers/older_format_parts.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "platform/system/prefetch.h"

#include <cmath>

namespace Torvan {

namespace {

// The source record of `part` when it is one of the store's part kinds (sprite, ring, cylinder) and
// keeps one; `values` says how many kind values the attachment takes from it.
const PartSourceRecord* SourceOf(IAnimationLayer& part, int& values) {
  switch (part.GetKind()) {
    case 0:
      values = 0;
      if (auto* sprite = dynamic_cast<SpriteLayerData*>(&part)) return sprite->source;
      return nullptr;
    case 3:
      values = 2;
      if (auto* ring = dynamic_cast<RingLayerData*>(&part)) return ring->source;
      return nullptr;
    case 4:
      values = 3;
      if (auto* cylinder = dynamic_cast<CylinderLayerData*>(&part)) return cylinder->source;
      return nullptr;
    default: return nullptr;
  }
}

}  // namespace

std::uint8_t VertexColorByte(float value) {
  const float scaled = value * 255.0f;
  if (std::isnan(scaled)) return 0;
  std::int64_t whole = 0;
  if (scaled >= 2147483648.0f)
    whole = INT32_MAX;
  else if (scaled <= -2147483648.0f)
    whole = INT32_MIN;
  else
    whole = std::int64_t(scaled);
  return std::uint8_t(std::uint64_t(whole) & 0xFFu);
}

AnimationControllerDynamic::~AnimationControllerDynamic() {
  renderConnection.Disconnect();
  ReleaseTasks();
}

namespace {

// What a dynamic task's Render reads: its head, its own primitive and colour.
constexpr std::size_t kTaskBytes = 5 * 64;

}  // namespace

// A frame draws every controller after updating them all, and finds each one's task cold again: the
// draw of the ring writes its vertices, which pushes the task out between update and draw.
void AnimationControllerDynamic::PrefetchDraw(bool follow) const {
  if (!follow) return PrefetchRenderFields();
  for (ILayerTask* task : Tasks())
    vemra::platform::PrefetchLines(task, reinterpret_cast<const char*>(task) + kTaskBytes);
}

void AnimationControllerDynamic::ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) {
  const DrawCall call{
      [](void* self) { static_cast<AnimationControllerDynamic*>(self)->AnimationController2D::Render(); },
      this,
      [](const void* self, bool follow) {
        static_cast<const AnimationControllerDynamic*>(self)->PrefetchDraw(follow);
      }};
  Torvan::ConnectRenderSlot(renderConnection, slot, order, call);
}

bool AnimationControllerDynamic::ApplyKeyFrame(std::int32_t index, bool reload) {
  if (!AnimationController2D::SetKeyFrame(index)) return false;
  const Animation2DKeyFrameData* frame = GetKeyFrame();
  IAnimationLayer* first = frame->parts && frame->partCount > 0 ? frame->parts[0] : nullptr;
  if (!first) return false;
  int values = 0;
  const PartSourceRecord* source = reload ? SourceOf(*first, values) : nullptr;
  if (source) {
    attachment_.u = source->x, attachment_.v = source->y;
    attachment_.w = source->width, attachment_.h = source->height;
    for (int i = 0; i < values; ++i) attachment_.extras[i] = source->parameters[i];
  }
  return true;
}

void RegisterAnimationControllerDynamicClass(Sqrat::Table torvan) {
  using C = AnimationControllerDynamic;
  DefineAnimationController2DClass(torvan.GetVM());
  Sqrat::DerivedClass<C, AnimationController2D, Sqrat::SharedPoolAllocator<C>> dynamic(
      torvan.GetVM(), "AnimationControllerTrim");
  dynamic.Prop("left", &C::Geometry<0>, &C::SetGeometry<0>)
      .Prop("top", &C::Geometry<1>, &C::SetGeometry<1>)
      .Prop("width", &C::Geometry<2>, &C::SetGeometry<2>)
      .Prop("height", &C::Geometry<3>, &C::SetGeometry<3>)
      .Prop("center_x", &C::Geometry<4>, &C::SetGeometry<4>)
      .Prop("radius0", &C::Geometry<4>, &C::SetGeometry<4>)
      .Prop("center_y", &C::Geometry<5>, &C::SetGeometry<5>)
      .Prop("radius1", &C::Geometry<5>, &C::SetGeometry<5>)
      .Prop("length", &C::Geometry<6>, &C::SetGeometry<6>)
      .Prop("vertex_red0", &C::VertexColor<0, 0>, &C::SetVertexColor<0, 0>)
      .Prop("vertex_green0", &C::VertexColor<0, 1>, &C::SetVertexColor<0, 1>)
      .Prop("vertex_blue0", &C::VertexColor<0, 2>, &C::SetVertexColor<0, 2>)
      .Prop("vertex_alpha0", &C::VertexColor<0, 3>, &C::SetVertexColor<0, 3>)
      .Prop("vertex_red1", &C::VertexColor<1, 0>, &C::SetVertexColor<1, 0>)
      .Prop("vertex_green1", &C::VertexColor<1, 1>, &C::SetVertexColor<1, 1>)
      .Prop("vertex_blue1", &C::VertexColor<1, 2>, &C::SetVertexColor<1, 2>)
      .Prop("vertex_alpha1", &C::VertexColor<1, 3>, &C::SetVertexColor<1, 3>);
  torvan.Bind("AnimationControllerTrim", dynamic);
  torvan.Bind("AnimationControllerDynamic", dynamic);
}

}  // namespace Torvan
