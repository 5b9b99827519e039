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

// k / c for k below c, row c at c (c - 1) / 2: a table keeps a division a point off the divider, which
// the ribbon loop shares with two square roots. A lane reading past its row's end reads the next row.
struct PointFractions {
  static constexpr unsigned kRows = PointRing::kMaxPoints;
  float at[kRows * (kRows + 1) / 2 + kRows] = {};
  constexpr PointFractions() {
    for (unsigned c = 1; c <= kRows; ++c)
      for (unsigned k = 0; k < c; ++k) at[c * (c - 1) / 2 + k] = float(k) / float(c);
  }
  const float* row(unsigned c) const { return at + c * (c - 1) / 2; }
};
constexpr PointFractions kPointFractions;

// Four sparks' ribbons at once, one spark a lane: point k of each is read, worked out and written in
// one step, so a trail's running values (u, the offset a degenerate segment keeps) are chains within a
// lane, and a spark's setup is shared by four. Each lane adds and multiplies in the order of Vec3::cross
// and lengthSq, so a vertex does not depend on its neighbours in the batch.
struct SparkLanes {
  const Vec3* points[4];
  unsigned head[4], mask[4];
  std::uint32_t count[4];    // points to write; 0 for a lane with no spark
  const float* fraction[4];  // the width profile's row of each, or null
  const float* t[4];         // each one's row of k / c
};

struct PointRows {
  __m128 x, y, z;
};

// Point k of each lane's trail, one register a coordinate.
inline PointRows TrailPoints(const SparkLanes& s, std::uint32_t k) {
  __m128 q[4];
  for (int lane = 0; lane < 4; ++lane) q[lane] = LoadPoint(s.points[lane][(s.head[lane] + k) & s.mask[lane]]);
  _MM_TRANSPOSE4_PS(q[0], q[1], q[2], q[3]);
  return {q[0], q[1], q[2]};
}

// (x * x + y * y) + z * z lane by lane, as Vec3::lengthSq adds.
inline __m128 LengthSq(__m128 x, __m128 y, __m128 z) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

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
  constexpr bool kHasUv = std::is_same_v<Vertex, VertexPositionColorUv>;
  const cEftTexSlotParam& slot = param.slots[0];
  const bool uByPoints = (spark.sparkFlags & kSparkUByPointCount) != 0;
  const bool textured = kHasUv && drawn != Form::kScreen;
  // Where the lanes' vertices go: a lane past its trail's end (or with no spark) writes here.
  Vertex spare[2];

  const std::uint8_t hueShift = group ? group->header.hueShift : 0;
  const cEftSparkPrim* batch[4];
  Vertex* where[4];
  const auto writeFour = [&](unsigned used, auto texturedTag, auto byPointsTag) {
    constexpr bool kTextured = decltype(texturedTag)::value, kByPoints = decltype(byPointsTag)::value;
    const __m128 vx = _mm_set1_ps(viewDir.x), vy = _mm_set1_ps(viewDir.y), vz = _mm_set1_ps(viewDir.z);
    const __m128 tiny = _mm_set1_ps(kTiny), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 uByLength = _mm_set1_ps(slot.uScale * 0.01f);
    SparkLanes s;
    alignas(16) float front[4], span[4], u0[4], va[4], vb[4], uStep[4], fades[4];
    alignas(16) std::uint32_t frontColor[4], endColor[4];
    std::uint32_t longest = 0, shortest = PointRing::kMaxPoints;
    bool sameCount = true;
    for (unsigned lane = 0; lane < 4; ++lane) {
      const cEftSparkPrim& p = *batch[lane < used ? lane : 0];
      const PointRing& ring = *p.trail;
      s.points[lane] = ring.points.get();
      s.head[lane] = ring.head;
      s.mask[lane] = ring.capacity - 1u;
      const std::uint32_t c = lane < used ? p.pointCount : 0u;
      s.count[lane] = c;
      longest = std::max(longest, c), shortest = std::min(shortest, c);
      s.fraction[lane] = profileRows_.empty() ? nullptr : &profile_[profileRows_[p.pointCount]];
      s.t[lane] = kPointFractions.row(p.pointCount);
      sameCount = sameCount && p.pointCount == batch[0]->pointCount;
      front[lane] = p.widths.first, span[lane] = p.widths.second - p.widths.first;
      // getDrawColors' colours before the fade, which the lanes apply below.
      frontColor[lane] = (hueShift ? ShiftHue(p.colors.second, hueShift) : p.colors.second).argb;
      endColor[lane] = (hueShift ? ShiftHue(p.colors.first, hueShift) : p.colors.first).argb;
      fades[lane] = p.fade;
      u0[lane] = p.slots[0].u;
      vb[lane] = p.slots[0].v, va[lane] = vb[lane] + slot.vScale;
      uStep[lane] = kByPoints ? slot.uScale / std::max(std::min(float(p.pointCount), p.age), kTiny) : 0.0f;
    }
    // cColorRamp(front, end) of each lane, one register a channel (red, green, blue, alpha).
    __m128 from[4], delta[4];
    {
      const __m128i frontWords = _mm_load_si128(reinterpret_cast<const __m128i*>(frontColor));
      const __m128i endWords = _mm_load_si128(reinterpret_cast<const __m128i*>(endColor));
      const __m128i low = _mm_set1_epi32(0xFF);
      constexpr int kShift[3] = {16, 8, 0};
      for (int i = 0; i < 3; ++i) {
        from[i] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(frontWords, kShift[i]), low));
        delta[i] =
            _mm_sub_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(endWords, kShift[i]), low)), from[i]);
      }
      // WithAlpha: the alpha byte times the fade, clamped to 0-255 and truncated.
      const __m128 fade = _mm_load_ps(fades), top = _mm_set1_ps(255.0f);
      const auto alpha = [&](__m128i words) {
        const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(words, 24)), fade);
        return _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(a, zero), top)));
      };
      from[3] = alpha(frontWords);
      delta[3] = _mm_sub_ps(alpha(endWords), from[3]);
    }
    const __m128 frontLanes = _mm_load_ps(front), spanLanes = _mm_load_ps(span);
    const __m128 fixedWidth = _mm_cmpeq_ps(spanLanes, zero);
    const __m128 vaLanes = _mm_load_ps(va), vbLanes = _mm_load_ps(vb), step = _mm_load_ps(uStep);
    const bool profiled = !profileRows_.empty();
    // Point k's segment runs from point k towards the front; point 0 shares point 1's, and a one-point
    // spark reads its stale second point as getSideOffset does.
    PointRows before = TrailPoints(s, 0), at = before;
    const PointRows second = TrailPoints(s, 1);
    __m128 ax = _mm_sub_ps(before.x, second.x), ay = _mm_sub_ps(before.y, second.y);
    __m128 az = _mm_sub_ps(before.z, second.z);
    __m128 ox = zero, oy = zero, oz = zero;  // a degenerate segment keeps the offset before it
    __m128 u = _mm_load_ps(u0);
    const auto point = [&](std::uint32_t k, auto checkedTag) {
      constexpr bool kChecked = decltype(checkedTag)::value;
      if (k > 0) {
        at = k == 1 ? second : TrailPoints(s, k);
        ax = _mm_sub_ps(before.x, at.x), ay = _mm_sub_ps(before.y, at.y), az = _mm_sub_ps(before.z, at.z);
        before = at;
      }
      // Vec3::cross with the view.
      const __m128 sx = _mm_sub_ps(_mm_mul_ps(ay, vz), _mm_mul_ps(az, vy));
      const __m128 sy = _mm_sub_ps(_mm_mul_ps(az, vx), _mm_mul_ps(ax, vz));
      const __m128 sz = _mm_sub_ps(_mm_mul_ps(ax, vy), _mm_mul_ps(ay, vx));
      const __m128 alongSq = LengthSq(ax, ay, az), acrossSq = LengthSq(sx, sy, sz);
      // Rows of fractions follow each other, the longest last: a lane past its end reads the next row.
      __m128 t, fraction;
      if (sameCount) {
        t = _mm_set1_ps(s.t[0][k]);
        fraction = profiled ? _mm_set1_ps(s.fraction[0][k]) : t;
      } else {
        t = _mm_setr_ps(s.t[0][k], s.t[1][k], s.t[2][k], s.t[3][k]);
        fraction = profiled
                       ? _mm_setr_ps(s.fraction[0][k], s.fraction[1][k], s.fraction[2][k], s.fraction[3][k])
                       : t;
      }
      const __m128 w =
          Select(fixedWidth, frontLanes, _mm_add_ps(frontLanes, _mm_mul_ps(spanLanes, fraction)));
      const __m128 scale = Select(_mm_cmpgt_ps(acrossSq, zero), _mm_div_ps(w, _mm_sqrt_ps(acrossSq)), one);
      const __m128 kept = _mm_cmpgt_ps(alongSq, tiny);
      ox = Select(kept, _mm_mul_ps(sx, scale), ox);
      oy = Select(kept, _mm_mul_ps(sy, scale), oy);
      oz = Select(kept, _mm_mul_ps(sz, scale), oz);
      const __m128 words = _mm_castsi128_ps(cColorRamp::VertexWordsAt(from, delta, t));
      __m128 a[4], b[4];
      VertexHeads(_mm_add_ps(at.x, ox), _mm_add_ps(at.y, oy), _mm_add_ps(at.z, oz), words, a);
      VertexHeads(_mm_sub_ps(at.x, ox), _mm_sub_ps(at.y, oy), _mm_sub_ps(at.z, oz), words, b);
      __m128 uva[2] = {zero, zero}, uvb[2] = {zero, zero};
      if constexpr (kTextured) {
        // u along the trail: each point's adds to the one before.
        if (k > 0) u = _mm_add_ps(u, kByPoints ? step : _mm_mul_ps(_mm_sqrt_ps(alongSq), uByLength));
        uva[0] = _mm_unpacklo_ps(u, vaLanes), uva[1] = _mm_unpackhi_ps(u, vaLanes);
        uvb[0] = _mm_unpacklo_ps(u, vbLanes), uvb[1] = _mm_unpackhi_ps(u, vbLanes);
      }
      for (unsigned lane = 0; lane < 4; ++lane) {
        Vertex* v = !kChecked || k < s.count[lane] ? where[lane] + 2 * k : spare;
        float* f = reinterpret_cast<float*>(v);
        if constexpr (kHasUv) {
          if constexpr (kTextured) {
            StoreVertexPairWithUv(f, a[lane], b[lane], uva, uvb, lane);
            continue;
          }
        }
        _mm_storeu_ps(f, a[lane]);
        _mm_storeu_ps(reinterpret_cast<float*>(v + 1), b[lane]);
      }
    };
    // Every lane writes up to the shortest trail; past it, each lane checks its own length.
    std::uint32_t k = 0;
    for (; k < shortest; ++k) point(k, std::false_type());
    for (; k < longest; ++k) point(k, std::true_type());
  };

  const auto flush = [&](unsigned used) {
    if (!textured) {
      writeFour(used, std::false_type(), std::false_type());
    } else if (uByPoints) {
      writeFour(used, std::true_type(), std::true_type());
    } else {
      writeFour(used, std::true_type(), std::false_type());
    }
  };
  std::uint32_t written = 0;
  unsigned used = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    // The sparks and their rings lie apart in memory: ask for the ones a few places ahead.
    if (i + 8u < poolCount) {
      const char* fields = reinterpret_cast<const char*>(&pool[i + 8]);
      for (std::size_t at = 0; at < sizeof(cEftSparkPrim); at += 64) __builtin_prefetch(fields + at);
    }
    if (i + 4u < poolCount && pool[i + 4].trail) {
      const PointRing& ring = *pool[i + 4].trail;
      const char* points = reinterpret_cast<const char*>(ring.points.get());
      for (std::size_t at = 0; at < ring.capacity * sizeof(Vec3); at += 64) __builtin_prefetch(points + at);
    }
    const cEftSparkPrim& s = pool[i];
    if (!s.inUse()) continue;
    batch[used] = &s;
    where[used] = out + written;
    written += 2u * s.pointCount;
    if (++used == 4) flush(used), used = 0;
  }
  if (used > 0) flush(used);
  if constexpr (kHasUv) {
    if (!textured) {
      for (std::uint32_t n = 0; n < written; ++n) {
        const Vec2 at = screenPosition(out[n].position);
        out[n].u = at.x, out[n].v = at.y;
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
