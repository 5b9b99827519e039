#include "effects/kinds/trail/eft_zanbbd.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/play/eft_base_update.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/trail/point_lanes.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/kinds/trail/trail_vertices.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

namespace {

constexpr float kTiny = 0.00001f;

// getTrailDirection and getSideOffset, where the vertex loop can have them inline.
inline Vec3 TrailDirection(const Vec3* p, std::uint32_t k, std::uint32_t e) {
  Vec3 d;
  const std::int64_t last = std::int64_t(e) - 1;
  for (std::int64_t j = std::max<std::int64_t>(0, std::min<std::int64_t>(std::int64_t(k) - 1, last - 1));
       j < last; ++j) {
    d = p[j] - p[j + 1];
    if (d.lengthSq() > kTiny) return d;
  }
  return d;
}

inline Vec3 SideOffset(const Vec3& direction, float width, const Vec3& viewDir) {
  return direction.cross(viewDir).normalize() * width;
}

}  // namespace

tEftZanbbd::tEftZanbbd(const cEftParam& block, cEftGroup* owner)
    : tEftBase(block, owner), fields(ReadKindFields<cZanbbdFields>(block)) {
  segments = std::max<std::uint8_t>(fields.segments, 1);
  subdivisions = std::max<std::uint8_t>(fields.subdivisions, 1);
  flow = fields.flow;
  updateRun = &RunUpdates<tEftZanbbd, &tEftZanbbd::step>;
}

tEftZanbbd::~tEftZanbbd() = default;

void tEftZanbbd::init() {
  pointCount = std::min<std::uint32_t>(std::uint32_t(segments) * subdivisions + 1, kMaxPoints);
  trail.resize(pointCount);
  vertexCount = 3 * pointCount + (capped() ? kCapVertices : 0);
  indexCount = 12 * (pointCount - 1) + (capped() ? kCapIndices : 0);
  indices.clear();
  indices.reserve(indexCount);
  for (std::uint32_t k = 0; k + 1 < pointCount; ++k) {
    const auto v = std::uint16_t(3 * k);
    for (int corner : {0, 3, 1, 3, 4, 1, 2, 5, 0, 5, 3, 0}) indices.push_back(std::uint16_t(v + corner));
  }
  if (capped()) {
    const auto c = std::uint16_t(3 * pointCount);
    for (std::uint16_t i = 0; i < 15; ++i) {
      for (std::uint16_t corner : {std::uint16_t(0), std::uint16_t(1 + i), std::uint16_t(2 + i)})
        indices.push_back(std::uint16_t(c + corner));
    }
  }
  if (DrawResources())
    indexBuffer = Halvex::CreateImmutableBuffer(Halvex::kBindIndex, indices.data(),
                                                std::uint32_t(indices.size() * sizeof(std::uint16_t)));
}

inline Vec3 tEftZanbbd::followedHead() const {
  if (!group) return param.offset + Vec3();
  const cAttachmentRot& at = group->attachment;
  return at.hasParent() ? param.offset.transform(at.getMatrix()) : param.offset + at.offset;
}

[[gnu::always_inline]] inline void tEftZanbbd::prefetchUpdate() const {
  __builtin_prefetch(&time);
  __builtin_prefetch(&trail);
  __builtin_prefetch(&pointCount);
  __builtin_prefetch(trail.points.begin(), 1);
  if (group) {
    __builtin_prefetch(group);
    __builtin_prefetch(&group->onTaskUpdate);
    __builtin_prefetch(&group->attachment.offset);
  }
}

[[gnu::always_inline]] inline void tEftZanbbd::step() {
  updateInline();
  const float delta = getDelta();
  if (delta < kTiny || (frameFlags & kPaused) || phase == kWaiting || pointCount == 0) return;
  const Vec3 oldHead = trail.head;
  const bool force = std::fabs(param.forceFactor) >= kTiny;
  if (!force && phase != kFadeOut) {
    // The usual frame, with what the general step below weighs known.
    const Vec3 next = followedHead();
    velocity =
        trail.slideAndInsert(WholeFramesPassed(age, delta), &next, subdivisions, flow, delta, Vec3(), false);
  } else {
    moveWithForceOrFading(delta, force);
  }
  if (frames <= 1 || isBeyondCameraRangeInline(trail.points[0], oldHead)) trail.collapse();
  updateFadeInline();
}

void tEftZanbbd::update() {
  // Called alone (not in the run): the lines lie apart from what the base update reads first, so ask
  // for them at once and the misses overlap instead of following one another.
  prefetchUpdate();
  step();
}

void tEftZanbbd::moveWithForceOrFading(float delta, bool force) {
  const Vec3 share = force ? forceOffset(age) * (1.0f / float(subdivisions)) : Vec3();
  const std::uint32_t flags = fields.flags;
  const bool fading = phase == kFadeOut;
  const std::uint32_t slides =
      fading && (flags & cZanbbdFields::kHoldAll) ? 0 : WholeFramesPassed(age, delta);
  Vec3 next;
  const Vec3* followed = &next;
  if (!fading ||
      !(flags & (cZanbbdFields::kCoastHead | cZanbbdFields::kHoldHead | cZanbbdFields::kHoldAll))) {
    next = followedHead();
  } else if (flags & cZanbbdFields::kCoastHead) {
    next = trail.head + velocity;
  } else {
    followed = nullptr;
  }
  velocity = trail.slideAndInsert(slides, followed, subdivisions, flow, delta, share, force);
}

bool tEftZanbbd::usesScreenTexture() const {
  return (fields.flags & cZanbbdFields::kDistortion) && param.slots[0].textureId >= 3;
}

tEftZanbbd::Form tEftZanbbd::form() const {
  return ChooseTrailForm(param, fields.flags & cZanbbdFields::kDistortion);
}

std::uint32_t tEftZanbbd::drawnIndices(Form f) const {
  const bool withCap = f == Form::kPlain || f == Form::kScreen;
  return capped() && !withCap ? indexCount - kCapIndices : indexCount;
}

std::uint32_t tEftZanbbd::effectiveLength() const {
  return std::uint32_t(std::min<std::uint64_t>(pointCount, std::uint64_t(subdivisions) * frames + 1));
}

float tEftZanbbd::width(std::uint32_t k, std::uint32_t e) const {
  const bool taper = fields.flags & cZanbbdFields::kTaper;
  if (k == 0) return taper ? 0.0f : fields.headWidth;
  float w = fields.headWidth + (fields.farWidth - fields.headWidth) * float(k) / float(std::max(1u, e - 1));
  if (taper) {
    const float h = float(std::max(1u, e / 2));
    // The falling side would start above 1 at the middle of an odd length: the tent peaks at 1.
    const float tent = float(k) < h ? float(k) / h : 1.0f - (float(k) - float((e + 1) / 2)) / h;
    w *= std::min(tent, 1.0f);
  }
  return w;
}

Vec3 tEftZanbbd::getTrailDirection(std::uint32_t k, std::uint32_t e) const {
  return TrailDirection(trail.points.begin(), k, e);
}

std::pair<Vec3, float> tEftZanbbd::getSideOffset(std::uint32_t k, std::uint32_t e,
                                                 const Vec3& viewDir) const {
  const Vec3 d = getTrailDirection(k, e);
  if (d.lengthSq() <= kTiny) return {Vec3(), 0.0f};
  const float w = width(k, e);
  return {SideOffset(d, w, viewDir), w};
}

Color tEftZanbbd::getPointColor(std::uint32_t from, std::uint32_t to, std::uint32_t k,
                                std::uint32_t e) const {
  const float alpha = k == 0 && (fields.flags & cZanbbdFields::kOpenHead) ? 0.0f : fade;
  return TrailColor(Color(from), Color(to), float(k) / float(std::max(1u, e - 1)),
                    group ? group->header.hueShift : 0, alpha);
}

Matrix tEftZanbbd::getHeadFrame(const Vec3& viewDir) const {
  const auto& p = trail.points;
  Vec3 d = p.size() > 1 ? p[1] - p[0] : Vec3();
  d = d.lengthSq() > kTiny ? d.normalize() : Vec3(0.0f, 1.0f, 0.0f);
  const Vec3 s = d.cross(viewDir).normalize();
  Matrix frame = Matrix::Identity();
  const Vec3 rows[4] = {d, s, viewDir, p[0]};
  for (int r = 0; r < 4; ++r) {
    frame.m[r][0] = rows[r].x;
    frame.m[r][1] = rows[r].y;
    frame.m[r][2] = rows[r].z;
    frame.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return frame;
}

const tEftZanbbd::cPointLooks& tEftZanbbd::pointLooks(std::uint32_t e, std::uint8_t hue) const {
  if (looks_.count == pointCount && looksLength_ == e && looksFade_ == fade && looksHue_ == hue)
    return looks_;
  // Whole lanes of four, so the vertex loop reads past the last point without a check.
  const std::size_t lanes = (std::size_t(pointCount) + 3) & ~std::size_t(3);
  looks_.width.assign(lanes, 0.0f);
  looks_.centre.assign(lanes, VertexColor());
  looks_.edge.assign(lanes, VertexColor());
  looks_.count = pointCount;
  looksLength_ = e;
  looksFade_ = fade;
  looksHue_ = hue;
  // As width and getPointColor, with what they share across points worked out once.
  const cTrailColorRamp centreRamp(Color(fields.centerHead), Color(fields.centerFar), hue);
  const cTrailColorRamp edgeRamp(Color(fields.edgeHead), Color(fields.edgeFar), hue);
  const float headAlpha = fields.flags & cZanbbdFields::kOpenHead ? 0.0f : fade;
  const float colorSpan = float(std::max(1u, e - 1));
  for (std::uint32_t k = 0; k < pointCount; ++k) {
    const float t = float(k) / colorSpan;
    const float alpha = k == 0 ? headAlpha : fade;
    looks_.width[k] = width(k, e);
    looks_.centre[k] = VertexColor(centreRamp.at(t, alpha));
    looks_.edge[k] = VertexColor(edgeRamp.at(t, alpha));
  }
  return looks_;
}

template <class Vertex>
void tEftZanbbd::writeVertices(Form f, Vertex* out, const Vec3& viewDir) const {
  // A pointer of its own: the colour bytes written below may alias anything, and would have the window
  // re-read at every point.
  const Vec3* p = trail.points.begin();
  const std::uint32_t e = effectiveLength();
  const std::int64_t last = std::int64_t(e) - 1;
  const cEftTexSlotParam* slot = param.slots;
  float along[3] = {0.0f, 0.0f, 0.0f};
  // Only the forms with coordinates along the trail measure it.
  [[maybe_unused]] const bool measured = !std::is_same_v<Vertex, VertexPositionColor> && f != Form::kScreen;
  [[maybe_unused]] cTrailSegment segment{};
  const std::uint8_t hue = group ? group->header.hueShift : 0;
  const cPointLooks& looks = pointLooks(e, hue);
  const __m128 vx = _mm_set1_ps(viewDir.x), vy = _mm_set1_ps(viewDir.y), vz = _mm_set1_ps(viewDir.z);
  const __m128 tiny = _mm_set1_ps(kTiny), none = _mm_setzero_ps();
  // Four points at a time: getSideOffset with the width kept, then the three vertices' positions and
  // colours.
  for (std::uint32_t k = 0; k < pointCount; k += 4) {
    __m128 px, py, pz, dx, dy, dz, sided;
    bool direct = false;
    if (k >= 1 && std::int64_t(k) + 3 <= last) {
      // Inside the filled trail, each point's direction is its segment towards the head unless that
      // is too short: the common case, taken four points wide.
      const cPointLanes before = LoadFourPoints(p + k - 1), at = LoadFourPoints(p + k);
      px = at.x, py = at.y, pz = at.z;
      dx = _mm_sub_ps(before.x, at.x), dy = _mm_sub_ps(before.y, at.y), dz = _mm_sub_ps(before.z, at.z);
      const __m128 lengthSq =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
      sided = _mm_cmpgt_ps(lengthSq, tiny);
      direct = _mm_movemask_ps(sided) == 0xF;
    }
    if (!direct) {
      float qx[4], qy[4], qz[4], ex[4], ey[4], ez[4];
      for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t n = std::min(k + i, pointCount - 1);
        const Vec3 d = TrailDirection(p, n, e);
        qx[i] = p[n].x, qy[i] = p[n].y, qz[i] = p[n].z;
        ex[i] = d.x, ey[i] = d.y, ez[i] = d.z;
      }
      px = _mm_loadu_ps(qx), py = _mm_loadu_ps(qy), pz = _mm_loadu_ps(qz);
      dx = _mm_loadu_ps(ex), dy = _mm_loadu_ps(ey), dz = _mm_loadu_ps(ez);
      const __m128 lengthSq =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
      sided = _mm_cmpgt_ps(lengthSq, tiny);
    }
    // SideOffset: the direction crossed with the view, normalised (a zero vector stays zero), times
    // the width; no offset and no width where the trail has no direction.
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(dy, vz), _mm_mul_ps(dz, vy));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(dz, vx), _mm_mul_ps(dx, vz));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(dx, vy), _mm_mul_ps(dy, vx));
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz)));
    const __m128 scaled = _mm_cmpgt_ps(length, none);
    auto unit = [&](__m128 c) {
      return _mm_or_ps(_mm_and_ps(scaled, _mm_div_ps(c, length)), _mm_andnot_ps(scaled, c));
    };
    const __m128 w = _mm_and_ps(sided, _mm_loadu_ps(&looks.width[k]));
    const __m128 ox = _mm_and_ps(sided, _mm_mul_ps(unit(cx), w));
    const __m128 oy = _mm_and_ps(sided, _mm_mul_ps(unit(cy), w));
    const __m128 oz = _mm_and_ps(sided, _mm_mul_ps(unit(cz), w));
    const __m128 centreWords = _mm_loadu_ps(reinterpret_cast<const float*>(&looks.centre[k]));
    const __m128 edgeWords = _mm_loadu_ps(reinterpret_cast<const float*>(&looks.edge[k]));
    __m128 centre[4], left[4], right[4];
    VertexHeads(px, py, pz, centreWords, centre);
    VertexHeads(_mm_add_ps(px, ox), _mm_add_ps(py, oy), _mm_add_ps(pz, oz), edgeWords, left);
    VertexHeads(_mm_sub_ps(px, ox), _mm_sub_ps(py, oy), _mm_sub_ps(pz, oz), edgeWords, right);
    alignas(16) float kept[4];
    _mm_store_ps(kept, w);
    const std::uint32_t run = std::min(4u, pointCount - k);
    for (std::uint32_t i = 0; i < run; ++i) {
      Vertex* v = out + 3 * (k + i);
      _mm_storeu_ps(reinterpret_cast<float*>(&v[0]), centre[i]);
      _mm_storeu_ps(reinterpret_cast<float*>(&v[1]), left[i]);
      _mm_storeu_ps(reinterpret_cast<float*>(&v[2]), right[i]);
    }
    if constexpr (!std::is_same_v<Vertex, VertexPositionColor>) {
      for (std::uint32_t i = 0; i < run; ++i) {
        const std::uint32_t n = k + i;
        Vertex* v = out + 3 * n;
        auto along_trail = [&](int j, int corner) {
          const float spread = slot[j].vScale * kept[i] * 0.005f;
          return Vec2{slots[j].u + along[j], slots[j].v + (corner == 0   ? 0.0f
                                                           : corner == 1 ? -spread
                                                                         : spread)};
        };
        for (int c = 0; c < 3; ++c) {
          if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
            Vec2 uv;
            if (f == Form::kScreen) {
              const Vec2 s = screenPosition(p[n]);
              const Vec2 at = screenPosition(v[c].position);
              uv = {s.x + (at.x - s.x) * (2.0f - slot[0].factorA),
                    s.y + (at.y - s.y) * (2.0f - slot[0].factorB)};
            } else {
              uv = along_trail(0, c);
            }
            v[c].u = uv.x;
            v[c].v = uv.y;
          } else if constexpr (std::is_same_v<Vertex, VertexThreeUv>) {
            for (int j = 0; j < 3; ++j) v[c].uv[j] = along_trail(j, c);
          } else if constexpr (std::is_same_v<Vertex, VertexDistortion>) {
            v[c].screen = screenPosition(v[c].position);
            v[c].uv = along_trail(0, c);
            if (c == 0) segment = TrailSegment(*this, n, pointCount, [&](std::uint32_t j) { return p[j]; });
            std::copy(std::begin(segment.xy), std::end(segment.xy), v[c].segment);
          }
        }
        if (measured && n + 1 < pointCount) {
          const float step = (p[n + 1] - p[n]).length() * 0.01f;
          for (int j = 0; j < 3; ++j) along[j] += slot[j].uScale * step;
        }
      }
    }
  }
  const bool withCap = f == Form::kPlain || f == Form::kScreen;
  if (!capped() || !withCap) return;
  Vertex* cap = out + 3 * pointCount;
  cap[0].position = p[0];
  cap[0].color = VertexColor(TrailColor(Color(fields.centerHead), Color(fields.centerHead), 0, hue, fade));
  const Matrix frame = getHeadFrame(viewDir);
  const VertexColor rim(TrailColor(Color(fields.edgeHead), Color(fields.edgeHead), 0, hue, fade));
  for (int j = 0; j < 16; ++j) {
    const float theta = -1.5707964f - float(j) * 0.20943952f;
    cap[1 + j].position =
        Vec3(fields.headWidth * std::cos(theta), fields.headWidth * std::sin(theta), 0).transform(frame);
    cap[1 + j].color = rim;
  }
  if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
    const Vec2 s = screenPosition(p[0]);
    cap[0].u = s.x, cap[0].v = s.y;
    for (int j = 1; j <= 16; ++j) {
      const Vec2 at = screenPosition(cap[j].position);
      cap[j].u = s.x + (at.x - s.x) * (2.0f - slot[0].factorA);
      cap[j].v = s.y + (at.y - s.y) * (2.0f - slot[0].factorB);
    }
  }
}

template void tEftZanbbd::writeVertices(Form, VertexPositionColor*, const Vec3&) const;
template void tEftZanbbd::writeVertices(Form, VertexPositionColorUv*, const Vec3&) const;
template void tEftZanbbd::writeVertices(Form, VertexThreeUv*, const Vec3&) const;
template void tEftZanbbd::writeVertices(Form, VertexDistortion*, const Vec3&) const;

void tEftZanbbd::render() {
  if (!indexBuffer || pointCount == 0) return;
  const cTaskDrawTiming timing(*this);
  const Form f = form();
  const Vec3 viewDir = CurrentViewDir();
  DrawTrail(*this, f, vertexCount, *indexBuffer, drawnIndices(f),
            [&](auto* vertices) { writeVertices(f, vertices, viewDir); });
}

void tEftZanbbd::CheckCounts(cEftParam& block) {
  cZanbbdFields f = ReadKindFields<cZanbbdFields>(block);
  ClampBlockField<std::uint8_t>(block, "segments", f.segments, 1, 255);
  ClampBlockField<std::uint8_t>(block, "subdivisions", f.subdivisions, 1, 255);
  const auto segmentLimit = std::uint8_t(std::min<std::uint32_t>(255, (kMaxPoints - 1) / f.subdivisions));
  ClampBlockField<std::uint8_t>(block, "segments", f.segments, 1, segmentLimit);
  WriteKindFields(block, f);
}

}  // namespace Ov
