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
#include "effects/kinds/trail/point_lanes.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {
namespace {

constexpr float kTiny = 0.00001f;

// Trail point k of c points: the front colour at point 0, a step short of the end colour at the last.
VertexColor PointColor(const cColorRamp& frontToEnd, std::uint32_t k, std::uint32_t c) {
  return VertexColor(frontToEnd.at(float(k) / float(c)));
}

// x * x + y * y + z * z of the lanes (x, y, z, _) of a and of b, added in that order as Vec3::lengthSq
// adds them, as the two low lanes: the sums of both vectors take one pair of adds.
inline __m128 LengthSqPair(__m128 a, __m128 b) {
  const __m128 sa = _mm_mul_ps(a, a), sb = _mm_mul_ps(b, b);
  const __m128 xy = _mm_unpacklo_ps(sa, sb);  // ax ax, bx bx, ay ay, by by
  return _mm_add_ps(_mm_add_ps(xy, _mm_movehl_ps(xy, xy)), _mm_unpackhi_ps(sa, sb));
}

// Vec3::cross of the lanes (x, y, z, _): a.yzx * b.zxy - a.zxy * b.yzx.
inline __m128 Cross(__m128 a, __m128 b) {
  const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
  return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// One spark's ribbon in three passes: the first takes each point's segment and the side across it, the
// second works out widths, lengths and colours of all points at once (no lane depends on another, so
// that loop runs four lanes wide), and the third writes the vertices.
struct RibbonScratch {
  static constexpr unsigned kPoints = PointRing::kMaxPoints;
  __m128 point[kPoints];       // the trail, newest first
  __m128 side[kPoints];        // each point's segment towards the front crossed with the view
  float squares[2 * kPoints];  // the squared lengths of each point's segment and side, a pair a point
  float scale[kPoints], length[kPoints], fraction[kPoints], u[kPoints];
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
  const __m128 view = LoadPoint(viewDir);
  const __m128 tiny = _mm_set1_ps(kTiny);
  std::uint32_t written = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    // The sparks and their rings lie apart in memory: ask for the ones a few places ahead.
    if (i + 4u < poolCount) {
      const char* fields = reinterpret_cast<const char*>(&pool[i + 4]);
      for (std::size_t at = 0; at < sizeof(cEftSparkPrim); at += 64) __builtin_prefetch(fields + at);
    }
    if (i + 2u < poolCount && pool[i + 2].trail) {
      const PointRing& ring = *pool[i + 2].trail;
      const char* points = reinterpret_cast<const char*>(ring.points.get());
      for (std::size_t at = 0; at < ring.capacity * sizeof(Vec3); at += 64) __builtin_prefetch(points + at);
    }
    const cEftSparkPrim& s = pool[i];
    if (!s.inUse()) continue;
    const std::uint32_t c = s.pointCount;
    const PointRing& ring = *s.trail;
    const Vec3* ringPoints = ring.points.get();
    const unsigned mask = ring.capacity - 1u, head = ring.head;
    // Point k's segment runs from point k towards the front; point 0 shares point 1's, and a one-point
    // spark reads its stale second point as getSideOffset does.
    __m128 before = LoadPoint(ringPoints[head & mask]);
    __m128 along = _mm_sub_ps(before, LoadPoint(ringPoints[(head + 1u) & mask]));
    r.point[0] = before;
    for (std::uint32_t k = 0; k < c; ++k) {
      if (k > 0) {
        const __m128 p = LoadPoint(ringPoints[(head + k) & mask]);
        along = _mm_sub_ps(before, p);
        r.point[k] = before = p;
      }
      const __m128 across = Cross(along, view);
      r.side[k] = across;
      _mm_storel_pi(reinterpret_cast<__m64*>(&r.squares[2 * k]), LengthSqPair(along, across));
    }
    const float front = s.widths.first, span = s.widths.second - s.widths.first;
    const float* fraction = profileRows_.empty() ? nullptr : &profile_[profileRows_[c]];
    if (!fraction) {
      for (std::uint32_t k = 0; k < c; ++k) r.fraction[k] = std::min(float(k) / float(c), 1.0f);
      fraction = r.fraction;
    }
    const cRangeValue<Color> colors = s.getDrawColors();
    const cColorRamp ramp(colors.second, colors.first);  // front to end
    // What getSideOffset and PointColor answer, for every point at once.
    for (std::uint32_t k = 0; k < c; ++k) {
      const float acrossSq = r.squares[2 * k + 1];
      const float w = span == 0.0f ? front : front + span * fraction[k];
      r.scale[k] = acrossSq > 0.0f ? w / std::sqrt(acrossSq) : 1.0f;
      r.length[k] = std::sqrt(r.squares[2 * k]);
      r.color[k] = ramp.vertexWordAt(float(k) / float(c));
    }
    [[maybe_unused]] const bool textured = drawn != Form::kScreen;
    const float v0 = s.slots[0].v, v1 = v0 + slot.vScale;
    if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
      // u along the trail: each point's adds to the one before, so it runs a point at a time, apart
      // from the vertex loop below.
      if (textured) {
        float u = s.slots[0].u;
        r.u[0] = u;
        if (uByPoints) {
          const float uByPoint = slot.uScale / std::max(std::min(float(c), s.age), kTiny);
          for (std::uint32_t k = 1; k < c; ++k) r.u[k] = u += uByPoint;
        } else {
          const float uByLength = slot.uScale * 0.01f;
          for (std::uint32_t k = 1; k < c; ++k) r.u[k] = u += r.length[k] * uByLength;
        }
      }
    }
    // A degenerate segment keeps the offset of the point before it.
    __m128 offset = _mm_setzero_ps();
    Vertex* const ribbon = target + written;
    for (std::uint32_t k = 0; k < c; ++k) {
      // A select, not a branch: degenerate segments come and go with no pattern to predict.
      const __m128 kept = _mm_cmpgt_ps(_mm_set1_ps(r.squares[2 * k]), tiny);
      offset = _mm_or_ps(_mm_and_ps(kept, _mm_mul_ps(r.side[k], _mm_set1_ps(r.scale[k]))),
                         _mm_andnot_ps(kept, offset));
      const __m128 word = _mm_castsi128_ps(_mm_cvtsi32_si128(std::int32_t(r.color[k])));
      Vertex& a = ribbon[2 * k];
      Vertex& b = ribbon[2 * k + 1];
      _mm_storeu_ps(reinterpret_cast<float*>(&a), WithColor(_mm_add_ps(r.point[k], offset), word));
      _mm_storeu_ps(reinterpret_cast<float*>(&b), WithColor(_mm_sub_ps(r.point[k], offset), word));
      if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
        if (textured) {
          a.u = b.u = r.u[k];
          a.v = v1;
          b.v = v0;
        }
      }
    }
    written += 2 * c;
    if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
      if (!textured) {
        for (std::uint32_t n = 0; n < 2 * c; ++n) {
          const Vec2 at = screenPosition(ribbon[n].position);
          ribbon[n].u = at.x, ribbon[n].v = at.y;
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
