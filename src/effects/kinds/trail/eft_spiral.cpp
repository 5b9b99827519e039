#include "effects/kinds/trail/eft_spiral.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/kinds/trail/trail_vertices.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

namespace {

constexpr float kTiny = 0.00001f;

float ScaleOf(const cEftGroup* group) { return group ? group->header.scale : 1.0f; }

void ArmTrack(cEasing<float>& track, const cEftScalarTrack& from, std::uint16_t life, float scale) {
  track.setTrack(float(life), cEasingBase::kOnce, from.curve, ShapeFromByte(from.shape, from.curve),
                 from.from, from.to);
  track.scale(scale);
}

const cAttachmentRot& AttachmentOf(const cEftInsBase* instance) {
  static const cAttachmentRot kNowhere;
  return instance && instance->group ? instance->group->attachment : kNowhere;
}

}  // namespace

cEftSpiralIns::cEftSpiralIns(tEftSpiral* owner, cEftGroup* target)
    : cEftInsBase(owner, target), angle(float(owner->fields.startAngle)) {}

tEftSpiral& cEftSpiralPrim::spiral() const { return *static_cast<tEftSpiral*>(emitter); }

void cEftSpiralPrim::reset() {
  fadeIn = emitter->fadeIn;
  keep = emitter->keep;
  fadeOut = emitter->fadeOut;
  total = std::uint16_t(fadeIn + keep + fadeOut);
}

void cEftSpiralPrim::bind(tEftEmitBase* owner, const cEftParam& block) {
  cEftPrimBase::bind(owner, block);
  fields = &spiral().fields;
}

bool cEftSpiralPrim::spawn(cEftInsBase* at) {
  if (!cEftPrimBase::spawn(at)) return false;
  const cSpiralFields& f = *fields;
  const float scale = ScaleOf(emitter->group);
  pointCount = std::uint8_t(RandomInt(f.pointsMin, f.pointsMax));
  riseSpeed = scale * RandomFloat(f.riseSpeedMin, f.riseSpeedMax);
  ArmTrack(orbitRadius, f.orbitRadius, total, scale);
  angle = static_cast<cEftSpiralIns*>(at)->angle;
  angularSpeed = RandomFloat(f.angularSpeedMin, f.angularSpeedMax);
  ArmTrack(headWidth, f.headWidth, total, scale);
  ArmTrack(tailWidth, f.tailWidth, total, scale);
  if (!orbit) orbit.emplace(f.pointsMax);
  if (!centers) centers.emplace(f.pointsMax);
  for (unsigned i = 0; i < pointCount; ++i) orbit->at(i) = centers->at(i) = Vec3();
  tilt = Vec3(f.tiltX + RandomFloat(-f.tiltRangeX, f.tiltRangeX),
              f.tiltY + RandomFloat(-f.tiltRangeY, f.tiltRangeY),
              f.tiltZ + RandomFloat(-f.tiltRangeZ, f.tiltRangeZ));
  if (!AttachmentOf(at).hasParent()) {
    frame = at->matrix;
    RotateMatrixDeg(frame, tilt);
  }
  return true;
}

void cEftSpiralPrim::update() {
  const float delta = emitter->getDelta();
  if (!inUse() || delta < kTiny) return;
  if (AttachmentOf(instance).hasParent()) {
    frame = instance->matrix;
    RotateMatrixDeg(frame, tilt);
  }
  const Vec3 oldCenter = centers->at(0);
  const unsigned substeps = std::max<unsigned>(fields->substeps, 1);
  const float d = delta / float(substeps);
  float stepAge = age;
  for (unsigned s = 0; s < substeps; ++s) {
    orbitRadius.advance(d);
    headWidth.advance(d);
    tailWidth.advance(d);
    // A new point whenever the trail's age passes a whole frame.
    if (emitter->frames > 1 && std::trunc(stepAge + d) != std::trunc(stepAge)) {
      orbit->stepBack();
      centers->stepBack();
    }
    stepAge += d;
    Vec3& center = centers->at(0);
    center = centers->at(1);
    center.z += delta * riseSpeed;
    const float r = orbitRadius.currentValue;
    const float radians = angle * kDegToRad;
    orbit->at(0) = center + Vec3(std::sin(radians) * r, std::cos(radians) * r, 0.0f);
    angle += (angularSpeed / float(substeps)) * delta;
  }
  if (age < kTiny || emitter->isBeyondCameraRange(orbit->at(0), oldCenter)) {
    for (unsigned i = 1; i < pointCount; ++i) {
      orbit->at(i) = orbit->at(0);
      centers->at(i) = centers->at(0);
    }
  }
  if (std::fabs(emitter->param.forceFactor) >= kTiny) {
    const Vec3 drift = emitter->forceOffset(age);
    for (unsigned i = 0; i < pointCount; ++i) orbit->at(i) += drift;
  }
  cEftPrimBase::update();
}

Vec3 cEftSpiralPrim::worldPoint(unsigned i) const {
  Vec3 p = orbit->at(i);
  if (std::fabs(fields->spread) >= kTiny) {
    const Vec3& c = centers->at(i);
    p = c + (p - c) * (1.0f + (fields->spread / float(pointCount)) * float(i));
  }
  return p.transform(frame);
}

tEftSpiral::tEftSpiral(const cEftParam& block, cEftGroup* owner)
    : tEftEmitBase(block, owner, &StepPrims), fields(ReadKindFields<cSpiralFields>(block)) {
  const std::uint32_t poolSize = getEmitParam().poolSize;
  for (std::uint32_t i = 0; i < poolSize; ++i) pool.emplace_back(std::uint16_t(i));
  for (cEftSpiralPrim& prim : pool) prim.bind(this, block);
  const std::uint32_t points = std::max<std::uint32_t>(fields.pointsMax, 1);
  ribbonVertices = points * poolSize * 3;
  ribbonIndices = (12 * points - 12) * poolSize;
  lineVertices = points * poolSize;
  lineIndices = (2 * points - 2) * poolSize;
}

tEftSpiral::~tEftSpiral() = default;

void tEftSpiral::StepPrims(cEftPrimBase* const* prims, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) static_cast<cEftSpiralPrim*>(prims[i])->update();
}

bool tEftSpiral::usesScreenTexture() const {
  return (fields.spiralFlags & cSpiralFields::kRefraction) && param.slots[0].textureId > 2;
}

std::int32_t tEftSpiral::emissionLife() const {
  return emitDuration < 0 ? -1 : emitDuration + fadeIn + keep + fadeOut;
}

bool tEftSpiral::emit(cEftInsBase* instance) {
  if (!tEftEmitBase::emit(instance)) return false;
  auto* spiralInstance = static_cast<cEftSpiralIns*>(instance);
  for (std::uint32_t i = 0, count = getEmitParam().emitCount; i < count && !freeSlots.empty(); ++i) {
    spiralInstance->angle = (fields.spiralFlags & cSpiralFields::kRandomStartAngle)
                                ? RandomFloat(0.0f, 360.0f)
                                : spiralInstance->angle + float(fields.angleStep);
    cEftPrimBase* prim = getPrim(freeSlots.front());
    if (prim->spawn(instance)) {
      live.push_back(prim);
      freeSlots.pop_front();
    }
  }
  return true;
}

std::unique_ptr<cEftInsBase> tEftSpiral::newInstance(cEftGroup* target) {
  return std::make_unique<cEftSpiralIns>(this, target);
}

void tEftSpiral::CheckCounts(cEftParam& block) {
  cSpiralFields f = ReadKindFields<cSpiralFields>(block);
  ClampBlockField<std::uint8_t>(block, "pointsMax", f.pointsMax, 1, PointRing::kMaxPoints);
  ClampBlockField<std::uint8_t>(block, "pointsMin", f.pointsMin, 1, f.pointsMax);
  ClampBlockField<std::uint8_t>(block, "substeps", f.substeps, 1, 255);
  WriteKindFields(block, f);
  // Vertex numbers are 16-bit: every trail's three vertices a point must fit below 65,536.
  const auto poolLimit = std::uint16_t(65535u / (3u * f.pointsMax));
  ClampBlockField<std::uint16_t>(block, "poolSize", EmitPart(block).poolSize, 0, poolLimit);
}

tEftSpiral::DrawPlan tEftSpiral::drawPlan() const {
  DrawPlan plan;
  const bool wide = std::fabs(fields.headWidth.to) + std::fabs(fields.tailWidth.to) >= kTiny;
  plan.lines = !wide || (fields.spiralFlags & cSpiralFields::kLineStrip);
  if (!wide) return plan;
  const std::uint32_t base = param.slots[0].textureId;
  if (!(fields.spiralFlags & cSpiralFields::kRefraction) || base < 3) {
    if (param.slots[1].textureId == 0 && param.slots[2].textureId == 0)
      plan.ribbon = base == 0 ? Ribbon::kUntextured : base <= 2 ? Ribbon::kScreen : Ribbon::kOneTexture;
    else
      plan.ribbon = Ribbon::kThreeTexture;
  } else {
    plan.ribbon = Ribbon::kRefraction;
  }
  return plan;
}

void tEftSpiral::samplePoints(const cEftSpiralPrim& prim, const Vec3& viewDir, PointSample* out) const {
  const unsigned n = prim.pointCount;
  const float span = std::max(std::min(prim.age - 1.0f, float(n) - 1.0f), kTiny);
  const float w1 = prim.headWidth.currentValue;
  const float w2 = prim.tailWidth.currentValue;
  const bool openHead = fields.spiralFlags & cSpiralFields::kOpenHead;
  const std::uint8_t hueShift = group ? group->header.hueShift : 0;
  for (unsigned i = 0; i < n; ++i) out[i].position = prim.worldPoint(i);
  for (unsigned i = 0; i < n; ++i) {
    PointSample& s = out[i];
    s.t = std::min(float(i) / span, 1.0f);
    if (!(fields.spiralFlags & cSpiralFields::kWideMiddle))
      s.width = w1 + (w2 - w1) * s.t;
    else
      s.width = s.t < 0.5f ? w1 + (w2 - w1) * 2.0f * s.t : w2 + (w1 - w2) * 2.0f * (s.t - 0.5f);
    s.side = Vec3();
    if (!(openHead && i == 0)) {
      switch (fields.sideMode) {
        case 0: {
          const Vec3 dir = i == 0 ? (n > 1 ? out[1].position - out[0].position : Vec3())
                                  : out[i].position - out[i - 1].position;
          if (dir.length() > kTiny) s.side = dir.cross(viewDir).normalize() * s.width;
          break;
        }
        case 1: s.side = Vec3(s.width, 0, 0); break;
        case 2: s.side = Vec3(0, s.width, 0); break;
        case 3: s.side = Vec3(0, 0, s.width); break;
        default: {
          const Vec3 radial = (prim.orbit->at(i) - prim.centers->at(i)).transformNormal(prim.frame);
          if (radial.length() > kTiny) s.side = radial.normalize() * s.width;
          break;
        }
      }
    }
    const float alpha = openHead && i == 0 ? 0.0f : prim.fade;
    s.middle = TrailColor(Color(fields.centerColorHead), Color(fields.centerColorTail), s.t, hueShift, alpha);
    s.edge = TrailColor(Color(fields.edgeColorHead), Color(fields.edgeColorTail), s.t, hueShift, alpha);
  }
}

std::uint32_t tEftSpiral::writeRibbonIndices(std::uint16_t* out) const {
  std::uint32_t written = 0, first = 0;
  for (const cEftSpiralPrim& prim : pool) {
    if (!prim.inUse()) continue;
    for (unsigned k = 0; k + 1 < prim.pointCount; ++k) {
      const auto v = std::uint16_t(first + 3 * k);
      const std::uint16_t list[12] = {std::uint16_t(v + 1),
                                      std::uint16_t(v + 4),
                                      v,
                                      std::uint16_t(v + 4),
                                      std::uint16_t(v + 3),
                                      v,
                                      v,
                                      std::uint16_t(v + 3),
                                      std::uint16_t(v + 2),
                                      std::uint16_t(v + 3),
                                      std::uint16_t(v + 5),
                                      std::uint16_t(v + 2)};
      std::copy(std::begin(list), std::end(list), out + written);
      written += 12;
    }
    first += 3u * prim.pointCount;
  }
  return written;
}

std::uint32_t tEftSpiral::writeLineIndices(std::uint16_t* out) const {
  std::uint32_t written = 0, first = 0;
  for (const cEftSpiralPrim& prim : pool) {
    if (!prim.inUse()) continue;
    for (unsigned k = 0; k + 1 < prim.pointCount; ++k) {
      out[written++] = std::uint16_t(first + k);
      out[written++] = std::uint16_t(first + k + 1);
    }
    first += prim.pointCount;
  }
  return written;
}

std::uint32_t tEftSpiral::writeLines(VertexPositionColor* out, const Vec3& viewDir) const {
  PointSample samples[PointRing::kMaxPoints];
  std::uint32_t written = 0;
  for (const cEftSpiralPrim& prim : pool) {
    if (!prim.inUse()) continue;
    samplePoints(prim, viewDir, samples);
    for (unsigned i = 0; i < prim.pointCount; ++i)
      out[written++] = {samples[i].position, VertexColor(samples[i].middle)};
  }
  return written;
}

template <class Vertex>
std::uint32_t tEftSpiral::writeRibbon(Vertex* out, const Vec3& viewDir) const {
  PointSample samples[PointRing::kMaxPoints];
  const bool uByPoint = fields.spiralFlags & cSpiralFields::kUByPoint;
  const bool vByWidth = fields.spiralFlags & cSpiralFields::kVByWidth;
  std::uint32_t written = 0;
  for (const cEftSpiralPrim& prim : pool) {
    if (!prim.inUse()) continue;
    samplePoints(prim, viewDir, samples);
    const unsigned n = prim.pointCount;
    const float span = std::max(std::min(prim.age - 1.0f, float(n) - 1.0f), kTiny);
    float along[3] = {prim.slots[0].u, prim.slots[1].u, prim.slots[2].u};
    [[maybe_unused]] cTrailSegment segment{};
    for (unsigned i = 0; i < n; ++i) {
      const PointSample& s = samples[i];
      if (i > 0) {
        const float distance = (s.position - samples[i - 1].position).length();
        for (int j = 0; j < 3; ++j) {
          const float uScale = param.slots[j].uScale;
          along[j] += uByPoint ? uScale / span : distance * uScale * 0.01f;
        }
      }
      const Vec3 corners[3] = {s.position, s.position + s.side, s.position - s.side};
      const Color colors[3] = {s.middle, s.edge, s.edge};
      // v across the ribbon: the - edge at the slot's v, the middle half way, the + edge at v + V.
      static constexpr float kAcross[3] = {0.5f, 1.0f, 0.0f};
      for (int c = 0; c < 3; ++c) {
        Vertex& vertex = out[written++];
        vertex.position = corners[c];
        vertex.color = VertexColor(colors[c]);
        auto coordinate = [&](int j) {
          const float extent = vByWidth ? s.width * 0.01f * param.slots[j].vScale : param.slots[j].vScale;
          return Vec2{along[j], slots[j].v + extent * kAcross[c]};
        };
        if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
          const Vec2 uv = param.slots[0].textureId <= 2 ? screenPosition(corners[c]) : coordinate(0);
          vertex.u = uv.x;
          vertex.v = uv.y;
        } else if constexpr (std::is_same_v<Vertex, VertexThreeUvMaskOffset>) {
          vertex.uv0 = coordinate(0);
          vertex.uv1 = coordinate(1);
          vertex.maskOffset = prim.slots[1].threshold.currentValue;
          vertex.uv2 = coordinate(2);
        } else if constexpr (std::is_same_v<Vertex, VertexDistortion>) {
          vertex.screen = screenPosition(corners[c]);
          vertex.uv = coordinate(0);
          if (c == 0)
            segment = TrailSegment(*this, i, n, [&](std::uint32_t j) { return samples[j].position; });
          std::copy(std::begin(segment.xy), std::end(segment.xy), vertex.segment);
        }
      }
    }
  }
  return written;
}

template std::uint32_t tEftSpiral::writeRibbon(VertexPositionColor*, const Vec3&) const;
template std::uint32_t tEftSpiral::writeRibbon(VertexPositionColorUv*, const Vec3&) const;
template std::uint32_t tEftSpiral::writeRibbon(VertexThreeUvMaskOffset*, const Vec3&) const;
template std::uint32_t tEftSpiral::writeRibbon(VertexDistortion*, const Vec3&) const;

template <class Vertex>
void tEftSpiral::drawRibbon(std::uint32_t index, const Halvex::CInputLayoutData* set, const Vec3& viewDir) {
  cGraphicsResources* resources = DrawResources();
  std::uint32_t vertices = 0;
  for (const cEftSpiralPrim& prim : pool) vertices += prim.inUse() ? 3u * prim.pointCount : 0u;
  if (!resources || vertices == 0) return;
  {
    cScopedMapTempVBIL map(*resources, vertices, set, index);
    if (!map.data()) return;
    writeRibbon(map.data<Vertex>(), viewDir);
  }
  std::uint32_t indices = 0;
  {
    cScopedMapTempIB map(*resources, ribbonIndices);
    if (!map.data()) return;
    indices = writeRibbonIndices(map.data());
  }
  sGraphics::Instance()->draw(indices, 2);
}

void tEftSpiral::render() {
  cGraphicsResources* resources = DrawResources();
  if (!resources) return;
  const cTaskDrawTiming timing(*this);
  const DrawPlan plan = drawPlan();
  const Vec3 viewDir = CurrentViewDir();
  if (plan.lines) {
    setMaterial(EftTexturing::kNone);
    std::uint32_t vertices = 0;
    for (const cEftSpiralPrim& prim : pool) vertices += prim.inUse() ? prim.pointCount : 0u;
    if (vertices > 0) {
      bool mapped = false;
      {
        cScopedMapTempVB<kFormatPositionColor> map(*resources, vertices);
        if (map.data()) writeLines(map.data<VertexPositionColor>(), viewDir), mapped = true;
      }
      std::uint32_t indices = 0;
      if (mapped) {
        cScopedMapTempIB map(*resources, lineIndices);
        if (map.data()) indices = writeLineIndices(map.data());
      }
      if (indices) sGraphics::Instance()->draw(indices, 1);
    }
  }
  const Halvex::CInputLayoutData* standard = resources->standardLayouts.get();
  switch (plan.ribbon) {
    case Ribbon::kNone: break;
    case Ribbon::kUntextured:
      setMaterial(EftTexturing::kBase);
      drawRibbon<VertexPositionColor>(kFormatPositionColor, standard, viewDir);
      break;
    case Ribbon::kScreen:
    case Ribbon::kOneTexture:
      setMaterial(EftTexturing::kBase);
      drawRibbon<VertexPositionColorUv>(kFormatPositionColorUv, standard, viewDir);
      break;
    case Ribbon::kThreeTexture:
      setMaterial(EftTexturing::kMaskAndFlow);
      drawRibbon<VertexThreeUvMaskOffset>(0, sGraphics::Instance()->layoutSets[5].get(), viewDir);
      break;
    case Ribbon::kRefraction: {
      const float pair[2] = {param.slots[0].factorC, param.slots[0].factorC};
      setDirDistConstants(float(param.slots[0].angle), pair);
      drawRibbon<VertexDistortion>(0, sEffect::Instance()->inputLayout(kDistortionShaderSlot), viewDir);
      break;
    }
  }
}

}  // namespace Ov
