// SPARK's drawing: the colours and side offsets of a trail, its vertices in the form the textures
// choose, the index list of all live sparks, and the one draw of a task.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "effects/kinds/geometry/faded_color.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/spark/eft_spark.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {
namespace {

constexpr float kTiny = 0.00001f;

// Trail point k of c points: the front colour at point 0, a step short of the end colour at the last.
VertexColor PointColor(const cRangeValue<Color>& drawn, std::uint32_t k, std::uint32_t c) {
  return VertexColor(drawn.second.lerp(drawn.first, float(k) / float(c)));
}

}  // namespace

cRangeValue<Color> cEftSparkPrim::getDrawColors() const {
  const cEftGroup* group = emitter->group;
  const std::uint8_t hueShift = group ? group->header.hueShift : 0;
  return {FadedColor(colors.first, hueShift, fade), FadedColor(colors.second, hueShift, fade)};
}

float cEftSparkPrim::widthAt(std::uint8_t k) const {
  const float front = widths.first, end = widths.second;
  const float f = float(k) / float(pointCount);
  if (!(param().sparkFlags & kSparkWidthProfile)) return front + (end - front) * std::clamp(f, 0.0f, 1.0f);
  if (front == end) return front;
  const float rise = 2.0f * f > 1.0f ? 2.0f - 2.0f * f : 2.0f * f;
  return EaseOnce(cEasingBase::kAccelerateCruiseDecelerate, 100.0f, 100.0f * rise, -1.0f, front, end);
}

bool cEftSparkPrim::getSideOffset(std::uint8_t k, const Vec3& viewDir, Vec3& offset) const {
  const Vec3 along = k >= 1 ? point(std::uint8_t(k - 1)) - point(k) : point(0) - point(1);
  if (along.lengthSq() <= kTiny) return false;
  offset = along.cross(viewDir).normalize() * widthAt(k);
  return true;
}

std::uint32_t tEftSpark::vertexCountNow() const {
  std::uint32_t vertices = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) vertices += pool[i].inUse() ? pool[i].pointCount : 0u;
  return ribbons_ ? 2 * vertices : vertices;
}

std::uint32_t tEftSpark::indexCountNow() const {
  std::uint32_t segments = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) segments += pool[i].inUse() ? pool[i].pointCount - 1u : 0u;
  return segments * (ribbons_ ? 6u : 2u);
}

std::uint32_t tEftSpark::writePolylines(VertexPositionColor* out) const {
  std::uint32_t written = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    const cEftSparkPrim& s = pool[i];
    if (!s.inUse()) continue;
    const cRangeValue<Color> drawn = s.getDrawColors();
    for (std::uint8_t k = 0; k < s.pointCount; ++k)
      out[written++] = {s.point(k), PointColor(drawn, k, s.pointCount)};
  }
  return written;
}

template <class Vertex>
std::uint32_t tEftSpark::writeRibbons(Vertex* out, Form drawn, const Vec3& viewDir) const {
  const cEftTexSlotParam& slot = param.slots[0];
  const bool uByPoints = (spark.sparkFlags & kSparkUByPointCount) != 0;
  std::uint32_t written = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    const cEftSparkPrim& s = pool[i];
    if (!s.inUse()) continue;
    const cRangeValue<Color> colors = s.getDrawColors();
    const std::uint8_t c = s.pointCount;
    Vec3 offset;
    float u = s.slots[0].u;
    for (std::uint8_t k = 0; k < c; ++k) {
      s.getSideOffset(k, viewDir, offset);
      const Vec3& p = s.point(k);
      Vertex& a = out[written++];
      Vertex& b = out[written++];
      a.position = p + offset;
      b.position = p - offset;
      a.color = b.color = PointColor(colors, k, c);
      if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
        if (drawn == Form::kScreen) {
          const Vec2 at = screenPosition(a.position), bt = screenPosition(b.position);
          a.u = at.x, a.v = at.y, b.u = bt.x, b.v = bt.y;
          continue;
        }
        if (k >= 1) {
          u += uByPoints ? slot.uScale / std::max(std::min(float(c), s.age), kTiny)
                         : (p - s.point(std::uint8_t(k - 1))).length() * slot.uScale * 0.01f;
        }
        a.u = b.u = u;
        a.v = s.slots[0].v + slot.vScale;
        b.v = s.slots[0].v;
      }
    }
  }
  return written;
}

template std::uint32_t tEftSpark::writeRibbons(VertexPositionColor*, Form, const Vec3&) const;
template std::uint32_t tEftSpark::writeRibbons(VertexPositionColorUv*, Form, const Vec3&) const;

std::uint32_t tEftSpark::buildIndices(std::uint16_t* out) const {
  std::uint32_t written = 0;
  std::uint32_t v = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    const cEftSparkPrim& s = pool[i];
    if (!s.inUse()) continue;
    for (std::uint32_t segment = 0; segment + 1 < s.pointCount; ++segment) {
      if (ribbons_) {
        const std::uint16_t quad[6] = {std::uint16_t(v),     std::uint16_t(v + 2), std::uint16_t(v + 1),
                                       std::uint16_t(v + 1), std::uint16_t(v + 2), std::uint16_t(v + 3)};
        std::copy(std::begin(quad), std::end(quad), out + written);
        written += 6;
        v += 2;
      } else {
        out[written++] = std::uint16_t(v);
        out[written++] = std::uint16_t(v + 1);
        v += 1;
      }
    }
    v += ribbons_ ? 2 : 1;
  }
  return written;
}

void tEftSpark::render() {
  cGraphicsResources* resources = DrawResources();
  sGraphics* graphics = sGraphics::Instance();
  if (!resources || !graphics) return;
  const cScopedRenderTiming timing(*this);
  // A texture that does not resolve draws the ribbons untextured: those programs read no coordinates.
  const Form drawn = textures[kBaseTexture] ? form() : Form::kPlain;
  setMaterial(drawn == Form::kPlain ? EftTexturing::kNone : EftTexturing::kBase);
  const std::uint32_t indices = indexCountNow();
  if (indices == 0) return;
  const std::uint32_t vertices = vertexCountNow();
  const Vec3 viewDir = CurrentViewDir();
  if (drawn == Form::kPlain) {
    cScopedMapTempVB<kFormatPositionColor> map(*resources, vertices);
    if (!map.data()) return;
    auto* out = map.data<VertexPositionColor>();
    ribbons_ ? writeRibbons(out, drawn, viewDir) : writePolylines(out);
  } else {
    cScopedMapTempVB<kFormatPositionColorUv> map(*resources, vertices);
    if (!map.data()) return;
    writeRibbons(map.data<VertexPositionColorUv>(), drawn, viewDir);
  }
  {
    cScopedMapTempIB map(*resources, indices);
    if (!map.data()) return;
    buildIndices(map.data());
  }
  graphics->draw(indices, ribbons_ ? 2 : 1);
}

}  // namespace Ov
