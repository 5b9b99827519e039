#include "effects/kinds/trail/eft_zanplu.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/trail/trail_vertices.h"

namespace Ov {

namespace {
constexpr float kTiny = 0.00001f;
}

tEftZanplu::tEftZanplu(const cEftParam& block, cEftGroup* owner)
    : tEftBase(block, owner),
      fields(ReadKindFields<cZanpluFields>(block)),
      segments(std::max<std::uint8_t>(fields.segments, 1)),
      subdivisions(std::max<std::uint8_t>(fields.subdivisions, 1)),
      pointCount(std::uint32_t(segments) * subdivisions + 1) {}

tEftZanplu::~tEftZanplu() = default;

bool tEftZanplu::addLineTrail(const cAttachment& attachment, Color head, Color far) {
  const std::uint32_t lineCount = std::uint32_t(lines.size()) + 1;
  if (std::uint64_t(pointCount) * lineCount > 65536) return false;
  auto line = std::make_unique<cLineTrail>();
  line->attachment = attachment;
  line->trail.resize(pointCount);
  line->colors[0] = head;
  line->colors[1] = far;
  lines.push_back(std::move(line));
  vertexCount = pointCount * lineCount;
  indices.clear();
  for (std::uint32_t k = 0; k + 1 < pointCount; ++k) {
    for (std::uint32_t i = 0; i + 1 < lineCount; ++i) {
      const auto a = std::uint16_t(k * lineCount + i);
      const auto c = std::uint16_t(a + lineCount);
      for (std::uint16_t v : {a, c, std::uint16_t(a + 1), std::uint16_t(a + 1), c, std::uint16_t(c + 1)})
        indices.push_back(v);
    }
  }
  indexCount = std::uint32_t(indices.size());
  indexBuffer.reset();
  if (DrawResources() && !indices.empty())
    indexBuffer = Halvex::CreateImmutableBuffer(Halvex::kBindIndex, indices.data(),
                                                std::uint32_t(indices.size() * sizeof(std::uint16_t)));
  return true;
}

void tEftZanplu::update() {
  tEftBase::update();
  if (lines.size() < 2) {
    // Nothing to move, yet the element ends with its timeline rather than living on with its group.
    if (phase == kDone) end();
    return;
  }
  const float delta = getDelta();
  if (delta < kTiny || (frameFlags & kPaused) || phase == kWaiting) return;
  const std::uint32_t flags = fields.flags;
  const bool fading = phase == kFadeOut;
  if (!(fading && (flags & cZanpluFields::kHoldAll))) {
    const bool force = std::fabs(param.forceFactor) >= kTiny;
    const Vec3 share = force ? forceOffset(age) * (1.0f / float(subdivisions)) : Vec3();
    const bool drifting = std::fabs(fields.drift) >= kTiny;
    for (const auto& line : lines) {
      cPointTrail& trail = line->trail;
      const Vec3 oldHead = trail.head;
      for (std::uint32_t n = WholeFramesPassed(age, delta); n > 0; --n) {
        trail.slide(subdivisions, fields.flow, delta, share, force);
        if (!drifting) continue;
        const auto& first = lines[0]->trail.points;
        const auto& second = lines[1]->trail.points;
        for (std::uint32_t k = 1; k < pointCount; ++k) {
          const Vec3 d = first[k] - second[k];
          const Vec3 dir = d.lengthSq() > kTiny ? d.normalize() : Vec3(0.0f, 1.0f, 0.0f);
          trail.points[k] += dir * (fields.drift * delta);
        }
      }
      if (!(fading && (flags & cZanpluFields::kHoldHeads))) {
        const cAttachment& at = line->attachment;
        trail.followAndInsert(
            at.hasParent() ? param.offset.transform(at.getMatrix()) : param.offset + at.offset, subdivisions,
            share, force);
      }
      if (frames <= 1 || isBeyondCameraRange(trail.head, oldHead)) trail.collapse();
    }
  }
  updateFade();
}

bool tEftZanplu::usesScreenTexture() const {
  return (fields.flags & cZanpluFields::kDistortion) && param.slots[0].textureId >= 3;
}

std::uint32_t tEftZanplu::effectiveLength() const {
  return std::uint32_t(std::min<std::uint64_t>(pointCount, std::uint64_t(subdivisions) * frames + 1));
}

float tEftZanplu::pull(std::uint32_t k, std::uint32_t e) const {
  const float rest = 1.0f - fields.widthRatio;
  if (!(fields.flags & cZanpluFields::kTent)) return float(k) / float(std::max(1u, e - 1)) * rest;
  const float half = float(std::max(1u, e / 2));
  const float tent = k < e / 2 ? float(k) / (float(e) * 0.5f) : 1.0f - (float(k) - float((e + 1) / 2)) / half;
  return 1.0f + rest * tent;
}

template <class Vertex>
void tEftZanplu::writeVertices(TrailForm f, Vertex* out) const {
  const std::uint32_t lineCount = std::uint32_t(lines.size());
  const std::uint32_t e = effectiveLength();
  const auto& first = lines[0]->trail.points;
  const std::uint8_t hue = group ? group->header.hueShift : 0;
  const cEftTexSlotParam* slot = param.slots;
  float along[3] = {0.0f, 0.0f, 0.0f};
  [[maybe_unused]] cTrailSegment segment{};
  for (std::uint32_t k = 0; k < pointCount; ++k) {
    const float g = pull(k, e);
    const float t = float(k) / float(std::max(1u, e - 1));
    const float alpha = k == 0 && (fields.flags & cZanpluFields::kOpenHead) ? 0.0f : fade;
    for (std::uint32_t i = 0; i < lineCount; ++i) {
      const cLineTrail& line = *lines[i];
      const Vec3& p = line.trail.points[k];
      Vertex& v = out[k * lineCount + i];
      v.position = p + (first[k] - p) * g;
      v.color = VertexColor(TrailColor(line.colors[0], line.colors[1], t, hue, alpha));
      const float across = i == 0 ? 0.0f : (p - lines[i - 1]->trail.points[k]).length() * 0.01f;
      auto coordinate = [&](int j) {
        return Vec2{slots[j].u + along[j], slots[j].v + slot[j].vScale * across};
      };
      if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
        const Vec2 uv = f == TrailForm::kScreen ? screenPosition(v.position) : coordinate(0);
        v.u = uv.x;
        v.v = uv.y;
      } else if constexpr (std::is_same_v<Vertex, VertexThreeUv>) {
        for (int j = 0; j < 3; ++j) v.uv[j] = coordinate(j);
      } else if constexpr (std::is_same_v<Vertex, VertexDistortion>) {
        v.screen = screenPosition(v.position);
        v.uv = coordinate(0);
        if (i == 0) segment = TrailSegment(*this, k, pointCount, [&](std::uint32_t j) { return first[j]; });
        std::copy(std::begin(segment.xy), std::end(segment.xy), v.segment);
      }
    }
    if (k + 1 < pointCount) {
      const float step = (first[k + 1] - first[k]).length() * 0.01f;
      for (int j = 0; j < 3; ++j) along[j] += slot[j].uScale * step;
    }
  }
}

template void tEftZanplu::writeVertices(TrailForm, VertexPositionColor*) const;
template void tEftZanplu::writeVertices(TrailForm, VertexPositionColorUv*) const;
template void tEftZanplu::writeVertices(TrailForm, VertexThreeUv*) const;
template void tEftZanplu::writeVertices(TrailForm, VertexDistortion*) const;

void tEftZanplu::render() {
  if (lines.size() < 2 || !indexBuffer) return;
  const cTaskDrawTiming timing(*this);
  const TrailForm f = form();
  DrawTrail(*this, f, vertexCount, *indexBuffer, indexCount,
            [&](auto* vertices) { writeVertices(f, vertices); });
}

}  // namespace Ov
