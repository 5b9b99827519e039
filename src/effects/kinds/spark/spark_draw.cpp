// SPARK's drawing: the colours and side offsets of a trail, its vertices in the form the textures
// choose, the index list of all live sparks, and the one draw of a task.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/bolt/color_ramp.h"
#include "effects/kinds/geometry/faded_color.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/spark/eft_spark.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {
namespace {

constexpr float kTiny = 0.00001f;

// Trail point k of c points: the front colour at point 0, a step short of the end colour at the last.
VertexColor PointColor(const cColorRamp& frontToEnd, std::uint32_t k, std::uint32_t c) {
  return VertexColor(frontToEnd.at(float(k) / float(c)));
}

// One spark's ribbon worked out a coordinate an array, so the loops over its points run four lanes wide.
struct RibbonScratch {
  static constexpr unsigned kPoints = PointRing::kMaxPoints;
  float x[kPoints], y[kPoints], z[kPoints];     // the trail, newest first
  float ax[kPoints], ay[kPoints], az[kPoints];  // each point's segment towards the front
  float ox[kPoints], oy[kPoints], oz[kPoints];  // its side offset
  float segmentSq[kPoints], length[kPoints], fraction[kPoints];
  std::uint32_t color[kPoints];
};

}  // namespace

cRangeValue<Color> cEftSparkPrim::getDrawColors() const {
  const cEftGroup* group = emitter->group;
  const std::uint8_t hueShift = group ? group->header.hueShift : 0;
  return {FadedColor(colors.first, hueShift, fade), FadedColor(colors.second, hueShift, fade)};
}

float cEftSparkPrim::widthAt(std::uint8_t k) const {
  const float front = widths.first, end = widths.second;
  if (front == end) return front;
  return front + (end - front) * static_cast<const tEftSpark*>(emitter)->widthFraction(pointCount, k);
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
    const cColorRamp ramp(drawn.second, drawn.first);
    for (std::uint8_t k = 0; k < s.pointCount; ++k)
      out[written++] = {s.point(k), PointColor(ramp, k, s.pointCount)};
  }
  return written;
}

template <class Vertex>
std::uint32_t tEftSpark::writeRibbons(Vertex* out, Form drawn, const Vec3& viewDir) const {
  const cEftTexSlotParam& slot = param.slots[0];
  const bool uByPoints = (spark.sparkFlags & kSparkUByPointCount) != 0;
  // The mapped vertices are written only: nothing read below lies there.
  Vertex* __restrict target = out;
  RibbonScratch r;
  const float vx = viewDir.x, vy = viewDir.y, vz = viewDir.z;
  std::uint32_t written = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    const cEftSparkPrim& s = pool[i];
    if (!s.inUse()) continue;
    const std::uint32_t c = s.pointCount;
    // The trail in order, one array a coordinate; a one-point spark reads its stale second point as
    // getSideOffset does.
    const std::uint32_t copied = std::max<std::uint32_t>(c, 2);
    for (std::uint32_t k = 0; k < copied; ++k) {
      const Vec3& p = s.point(std::uint8_t(k));
      r.x[k] = p.x, r.y[k] = p.y, r.z[k] = p.z;
    }
    // Point k's segment runs from point k towards the front; point 0 shares point 1's.
    for (std::uint32_t k = 1; k < copied; ++k) {
      r.ax[k] = r.x[k - 1] - r.x[k], r.ay[k] = r.y[k - 1] - r.y[k], r.az[k] = r.z[k - 1] - r.z[k];
    }
    r.ax[0] = r.ax[1], r.ay[0] = r.ay[1], r.az[0] = r.az[1];
    const float front = s.widths.first, span = s.widths.second - s.widths.first;
    const float* fraction = profileRows_.empty() ? nullptr : &profile_[profileRows_[c]];
    if (!fraction) {
      for (std::uint32_t k = 0; k < c; ++k) r.fraction[k] = std::min(float(k) / float(c), 1.0f);
      fraction = r.fraction;
    }
    const cRangeValue<Color> colors = s.getDrawColors();
    const cColorRamp ramp(colors.second, colors.first);  // front to end
    // What getSideOffset and PointColor answer, for every point at once: no lane depends on another.
    for (std::uint32_t k = 0; k < c; ++k) {
      const float ax = r.ax[k], ay = r.ay[k], az = r.az[k];
      const float alongSq = ax * ax + ay * ay + az * az;
      const float cx = ay * vz - az * vy, cy = az * vx - ax * vz, cz = ax * vy - ay * vx;
      const float acrossSq = cx * cx + cy * cy + cz * cz;
      const float along = fraction[k];
      const float w = span == 0.0f ? front : front + span * along;
      const float scale = acrossSq > 0.0f ? w / std::sqrt(acrossSq) : 1.0f;
      r.ox[k] = cx * scale, r.oy[k] = cy * scale, r.oz[k] = cz * scale;
      r.segmentSq[k] = alongSq;
      r.length[k] = std::sqrt(alongSq);
      r.color[k] = ramp.vertexWordAt(float(k) / float(c));
    }
    const float uByPoint = slot.uScale / std::max(std::min(float(c), s.age), kTiny);
    const float uByLength = slot.uScale * 0.01f;
    const float u0 = s.slots[0].u, v0 = s.slots[0].v, v1 = v0 + slot.vScale;
    // A degenerate segment keeps the offset of the point before it.
    Vec3 offset;
    float u = u0;
    for (std::uint32_t k = 0; k < c; ++k) {
      const Vec3 p(r.x[k], r.y[k], r.z[k]);
      if (r.segmentSq[k] > kTiny) offset = Vec3(r.ox[k], r.oy[k], r.oz[k]);
      Vertex& a = target[written++];
      Vertex& b = target[written++];
      a.position = p + offset;
      b.position = p - offset;
      a.color = b.color = cColorRamp::AsVertexColor(r.color[k]);
      if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
        if (drawn == Form::kScreen) {
          const Vec2 at = screenPosition(a.position), bt = screenPosition(b.position);
          a.u = at.x, a.v = at.y, b.u = bt.x, b.v = bt.y;
        } else {
          if (k >= 1) u += uByPoints ? uByPoint : r.length[k] * uByLength;
          a.u = b.u = u;
          a.v = v1;
          b.v = v0;
        }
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
  const cTaskDrawTiming timing(*this);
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
