// SPARK's drawing: the colours and side offsets of a trail, its vertices in the form the textures
// choose, the index list of all live sparks, and the one draw of a task.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/bolt/color_ramp.h"
#include "effects/kinds/bolt/ribbon_lanes.h"
#include "effects/kinds/geometry/faded_color.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/spark/eft_spark.h"
#include "effects/kinds/trail/point_lanes.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/runtime/graphics/graphics.h"
#include "platform/system/cpu_dispatch.h"

// The lane helpers below are always inlined (ribbon_lanes.h), so the ABI note on 32-byte vectors does
// not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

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

// Eight sparks' ribbons at once, one spark a lane: point k of each is read, worked out and written in
// one step, so a trail's running values (u, the offset a degenerate segment keeps) are chains within a
// lane, and a spark's setup is shared by eight. Each lane adds and multiplies in the order of Vec3::cross
// and lengthSq, so a vertex does not depend on its neighbours in the batch. The batch holds plain
// numbers only: the kernel that reads it is built twice (AVX2 and baseline), and nothing vector-typed
// crosses between the two.
template <class Vertex>
struct SparkBatch {
  static constexpr unsigned kLanes = ribbon_lanes::kLanes;
  const Vec3* points[kLanes];
  unsigned head[kLanes], mask[kLanes];
  std::uint32_t count[kLanes];    // points to write; 0 for a lane with no spark
  const float* fraction[kLanes];  // the width profile's row of each, or null
  const float* t[kLanes];         // each one's row of k / c
  Vertex* where[kLanes];
  alignas(32) float front[kLanes], span[kLanes], u0[kLanes], va[kLanes], vb[kLanes], uStep[kLanes];
  alignas(32) float fades[kLanes];
  alignas(32) std::uint32_t frontColor[kLanes], endColor[kLanes];
  std::uint32_t longest, shortest;
  bool sameCount, profiled;
  Vec3 viewDir;
  float uByLength;
};

// Point k of four lanes' trails, one register a coordinate.
[[gnu::always_inline]] inline void FourTrailPoints(const Vec3* const* points, const unsigned* head,
                                                   const unsigned* mask, std::uint32_t k, __m128 out[3]) {
  __m128 q[4];
  for (int lane = 0; lane < 4; ++lane) q[lane] = LoadPoint(points[lane][(head[lane] + k) & mask[lane]]);
  _MM_TRANSPOSE4_PS(q[0], q[1], q[2], q[3]);
  out[0] = q[0], out[1] = q[1], out[2] = q[2];
}

template <class Vertex>
[[gnu::always_inline]] inline ribbon_lanes::PointLanes TrailPoints(const SparkBatch<Vertex>& s,
                                                                   std::uint32_t k) {
  __m128 low[3], high[3];
  FourTrailPoints(s.points, s.head, s.mask, k, low);
  FourTrailPoints(s.points + 4, s.head + 4, s.mask + 4, k, high);
  return {ribbon_lanes::Join(low[0], high[0]), ribbon_lanes::Join(low[1], high[1]),
          ribbon_lanes::Join(low[2], high[2])};
}

// Each lane's value of row[lane][k].
[[gnu::always_inline]] inline ribbon_lanes::Floats RowLanes(const float* const* row, std::uint32_t k) {
  return ribbon_lanes::Floats{row[0][k], row[1][k], row[2][k], row[3][k],
                              row[4][k], row[5][k], row[6][k], row[7][k]};
}

// The alpha byte of colour words times each lane's fade, clamped to 0-255 and truncated, as WithAlpha
// works it out.
[[gnu::always_inline]] inline ribbon_lanes::Floats FadedAlpha(ribbon_lanes::Ints words,
                                                              ribbon_lanes::Floats fade) {
  using namespace ribbon_lanes;
  const Floats zero = {}, top = Splat(255.0f);
  const Floats a = __builtin_convertvector((words >> 24) & 0xFF, Floats) * fade;
  const Floats above = Pick(a > zero, a, zero);
  return __builtin_convertvector(__builtin_convertvector(Pick(above < top, above, top), Ints), Floats);
}

template <class Vertex, bool kTextured, bool kByPoints>
[[gnu::always_inline]] inline void WriteSparkBatch(const SparkBatch<Vertex>& s) {
  using namespace ribbon_lanes;
  constexpr bool kHasUv = std::is_same_v<Vertex, VertexPositionColorUv>;
  const Floats vx = Splat(s.viewDir.x), vy = Splat(s.viewDir.y), vz = Splat(s.viewDir.z);
  const Floats zero = {}, one = Splat(1.0f);
  // A lane past its trail's end (or with no spark) writes here.
  Vertex spare[2];
  // The ramp from the front colour to the end colour of each lane, one register a channel (red, green,
  // blue, alpha); alpha is getDrawColors' fade, clamped to 0-255 and truncated.
  Floats from[4], delta[4];
  {
    const Ints frontWords = Load<Ints>(s.frontColor), endWords = Load<Ints>(s.endColor);
    constexpr int kShift[3] = {16, 8, 0};
    for (int i = 0; i < 3; ++i) {
      from[i] = __builtin_convertvector((frontWords >> kShift[i]) & 0xFF, Floats);
      delta[i] = __builtin_convertvector((endWords >> kShift[i]) & 0xFF, Floats) - from[i];
    }
    const Floats fade = Load<Floats>(s.fades);
    from[3] = FadedAlpha(frontWords, fade);
    delta[3] = FadedAlpha(endWords, fade) - from[3];
  }
  const Floats front = Load<Floats>(s.front), span = Load<Floats>(s.span);
  const Ints fixedWidth = span == zero;
  const Floats va = Load<Floats>(s.va), vb = Load<Floats>(s.vb), step = Load<Floats>(s.uStep);
  const Floats uByLength = Splat(s.uByLength), tiny = Splat(kTiny);
  // Point k's segment runs from point k towards the front; point 0 shares point 1's, and a one-point
  // spark reads its stale second point as getSideOffset does.
  ribbon_lanes::PointLanes before = TrailPoints(s, 0), at = before;
  const ribbon_lanes::PointLanes second = TrailPoints(s, 1);
  Floats ax = before.x - second.x, ay = before.y - second.y, az = before.z - second.z;
  Floats ox = zero, oy = zero, oz = zero;  // a degenerate segment keeps the offset before it
  Floats u = Load<Floats>(s.u0);
  for (std::uint32_t k = 0; k < s.longest; ++k) {
    if (k > 0) {
      at = k == 1 ? second : TrailPoints(s, k);
      ax = before.x - at.x, ay = before.y - at.y, az = before.z - at.z;
      before = at;
    }
    // Vec3::cross with the view.
    const Floats sx = ay * vz - az * vy, sy = az * vx - ax * vz, sz = ax * vy - ay * vx;
    const Floats alongSq = LengthSq(ax, ay, az), acrossSq = LengthSq(sx, sy, sz);
    // Rows of fractions follow each other, the longest last: a lane past its end reads the next row.
    Floats t, fraction;
    if (s.sameCount) {
      t = Splat(s.t[0][k]);
      fraction = s.profiled ? Splat(s.fraction[0][k]) : t;
    } else {
      t = RowLanes(s.t, k);
      fraction = s.profiled ? RowLanes(s.fraction, k) : t;
    }
    const Floats w = Pick(fixedWidth, front, front + span * fraction);
    const Floats scale = Pick(acrossSq > zero, w / Root(acrossSq), one);
    const Ints kept = alongSq > tiny;
    ox = Pick(kept, sx * scale, ox), oy = Pick(kept, sy * scale, oy), oz = Pick(kept, sz * scale, oz);
    const Floats words = VertexWords(from, delta, t);
    // u along the trail: each point's adds to the one before.
    if (kTextured && k > 0) u = u + (kByPoints ? step : Root(alongSq) * uByLength);
    const bool checked = k >= s.shortest;
    for (int half = 0; half < 2; ++half) {
      const EdgeQuads edges = EdgesOfHalf<kTextured>(at, {ox, oy, oz}, words, u, va, vb, half);
      for (unsigned lane = 0; lane < 4; ++lane) {
        const unsigned n = 4 * half + lane;
        // The screen form's coordinates are filled in afterwards.
        StoreEdges<kTextured>(!checked || k < s.count[n] ? s.where[n] + 2 * k : spare, edges, lane);
      }
    }
  }
  static_assert(kHasUv || !kTextured);
}

template <class Vertex, bool kTextured, bool kByPoints>
void WriteSparkBatchForCpu(const SparkBatch<Vertex>& s) {
  vemra::platform::RunKernelForCpu<WriteSparkBatch<Vertex, kTextured, kByPoints>>(s);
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
  constexpr unsigned kLanes = SparkBatch<Vertex>::kLanes;
  const cEftTexSlotParam& slot = param.slots[0];
  const bool uByPoints = (spark.sparkFlags & kSparkUByPointCount) != 0;
  const bool textured = kHasUv && drawn != Form::kScreen;
  const std::uint8_t hueShift = group ? group->header.hueShift : 0;
  const cEftSparkPrim* batch[kLanes];
  Vertex* where[kLanes];
  SparkBatch<Vertex> s;
  s.viewDir = viewDir;
  s.uByLength = slot.uScale * 0.01f;
  s.profiled = !profileRows_.empty();
  const auto flush = [&](unsigned used) {
    s.longest = 0, s.shortest = PointRing::kMaxPoints, s.sameCount = true;
    for (unsigned lane = 0; lane < kLanes; ++lane) {
      const cEftSparkPrim& p = *batch[lane < used ? lane : 0];
      const PointRing& ring = *p.trail;
      s.points[lane] = ring.points.get();
      s.head[lane] = ring.head;
      s.mask[lane] = ring.capacity - 1u;
      s.where[lane] = where[lane < used ? lane : 0];
      const std::uint32_t c = lane < used ? p.pointCount : 0u;
      s.count[lane] = c;
      s.longest = std::max(s.longest, c), s.shortest = std::min(s.shortest, c);
      s.fraction[lane] = s.profiled ? &profile_[profileRows_[p.pointCount]] : nullptr;
      s.t[lane] = kPointFractions.row(p.pointCount);
      s.sameCount = s.sameCount && p.pointCount == batch[0]->pointCount;
      s.front[lane] = p.widths.first, s.span[lane] = p.widths.second - p.widths.first;
      // getDrawColors' colours before the fade, which the lanes apply.
      s.frontColor[lane] = (hueShift ? ShiftHue(p.colors.second, hueShift) : p.colors.second).argb;
      s.endColor[lane] = (hueShift ? ShiftHue(p.colors.first, hueShift) : p.colors.first).argb;
      s.fades[lane] = p.fade;
      s.u0[lane] = p.slots[0].u;
      s.vb[lane] = p.slots[0].v, s.va[lane] = s.vb[lane] + slot.vScale;
      s.uStep[lane] =
          textured && uByPoints ? slot.uScale / std::max(std::min(float(p.pointCount), p.age), kTiny) : 0.0f;
    }
    if constexpr (kHasUv) {
      if (!textured) {
        WriteSparkBatchForCpu<Vertex, false, false>(s);
      } else if (uByPoints) {
        WriteSparkBatchForCpu<Vertex, true, true>(s);
      } else {
        WriteSparkBatchForCpu<Vertex, true, false>(s);
      }
    } else {
      WriteSparkBatchForCpu<Vertex, false, false>(s);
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
    const cEftSparkPrim& p = pool[i];
    if (!p.inUse()) continue;
    batch[used] = &p;
    where[used] = out + written;
    written += 2u * p.pointCount;
    if (++used == kLanes) flush(used), used = 0;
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
