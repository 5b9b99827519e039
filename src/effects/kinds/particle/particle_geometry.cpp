#include "effects/kinds/particle/particle_geometry.h"

#include <cmath>

#include "effects/kinds/particle/eft_particle.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/core/logger.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/debug/prim.h"
#include "effects/runtime/debug/prim_queue.h"
#include "effects/runtime/math/line_geometry.h"

namespace Ov {
namespace {

constexpr float kTiny = 0.00001f;
constexpr float kPi = 3.14159265f;

Vec3 Row(const Matrix& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// Towards (sign -1) or away from (sign 1) the frame's z axis. On the axis itself no such direction
// exists: any direction across the axis serves.
Vec3 AcrossAxis(const Vec3& p, const Vec3& z, float sign) {
  const Vec3 towards = PerpendicularToAxis({}, z, p);
  if (std::isnan(towards.x) || z.cross(p).lengthSq() <= kTiny) {
    const float a = RandomFloat(-kPi, kPi);
    Matrix basis;
    MakeBasis(basis, 2, z);
    return (Row(basis, 0) * std::cos(a) + Row(basis, 1) * std::sin(a)).normalize();
  }
  return (sign < 0.0f ? towards : -towards).normalize();
}

void QueueCircle(const Vec3& centre, float radius, std::uint32_t colour) {
  sPrim* prims = sPrim::Instance();
  if (!prims) return;
  cPrimCircle circle;
  circle.centre = centre;
  circle.radius = radius;
  circle.colour = Color(colour);
  prims->addCircle(circle, 0, 0);
}

void QueueLine(const Vec3& a, const Vec3& b, std::uint32_t colour) {
  sPrim* prims = sPrim::Instance();
  if (!prims) return;
  cPrimLine line;
  line.a = a;
  line.b = b;
  line.colourA = line.colourB = Color(colour);
  prims->addLine(line);
}

}  // namespace

const cEftParticleParam& cOvEftPGeometry::param() const { return emitter->particleParam; }

float cOvEftPGeometry::scale() const { return emitter->group ? emitter->group->header.scale : 1.0f; }

float cOvEftPGeometry::radiusOf(float full) const {
  return (param().particleFlags & kPtclFullExtent) ? full : RandomFloat(kTiny, full);
}

void cOvEftPGeometry::place(cEftParticlePrim&, const Matrix&) {}

void cOvEftPGeometry::drawDebug(std::uint32_t, const Matrix&) const {}

Vec3 cOvEftPGeometry::getParticleWay(const Vec3& p, const Matrix& frame) const {
  const Vec3 z = Row(frame, 2);
  const std::uint8_t type = param().directionType();
  switch (type) {
    case 0: return Row(frame, 0);
    case 1: return Row(frame, 1);
    case 2: return z;
    case 3: return RandomDirection();
    case 4: return -p.normalize();
    case 5: return Vec3::dot(p.normalize(), z) < 0.0f ? z : -z;
    case 6: return AcrossAxis(p, z, -1.0f);
    case 7: return p.normalize();
    case 8: return Vec3::dot(p.normalize(), z) < 0.0f ? -z : z;
    case 9: return AcrossAxis(p, z, 1.0f);
    default:
      if (sLogger* logger = sLogger::Instance())
        logger->warning("cOvEftPGeometry::getParticleWay: 方向タイプが不正 %d", type);
      return {1.0f, 0.0f, 0.0f};
  }
}

void cOvEftPGeometryPoint::place(cEftParticlePrim& particle, const Matrix& frame) {
  particle.position = {};
  particle.direction = getParticleWay(particle.position, frame);
}

Vec3 cOvEftPGeometryPoint::getParticleWay(const Vec3& p, const Matrix& frame) const {
  const std::uint8_t type = param().directionType();
  if (type != 4 && type != 7) return cOvEftPGeometry::getParticleWay(p, frame);
  if (sLogger* logger = sLogger::Instance()) {
    logger->warning(type == 4 ? "cOvEftPGeometryPoint::getParticleWay: 点エミッターで内側は使えない"
                              : "cOvEftPGeometryPoint::getParticleWay: 点エミッターで外側は使えない");
  }
  return Row(frame, 2);
}

void cOvEftPGeometryPoint::drawDebug(std::uint32_t colour, const Matrix& at) const {
  QueueCircle(at.translation(), 15.0f, colour);
}

float cOvEftPGeometryLine::extent() const { return param().shapeField<float>(248) * scale(); }

void cOvEftPGeometryLine::place(cEftParticlePrim& particle, const Matrix& frame) {
  const float half = extent();
  float d = (param().particleFlags & kPtclFullExtent) ? half : RandomFloat(-half, half);
  if (std::fabs(d) < kTiny) d = kTiny;
  particle.position = Row(frame, 2) * d;
  particle.direction = getParticleWay(particle.position, frame);
}

void cOvEftPGeometryLine::drawDebug(std::uint32_t colour, const Matrix& at) const {
  const Vec3 reach = Row(at, 2) * extent();
  QueueLine(at.translation() + reach, at.translation() - reach, colour);
}

float cOvEftPGeometryCircle::extent() const { return param().shapeField<float>(252) * scale(); }

namespace {

// The unit point of a circle plane at theta (radians), squashed by k along its first axis; plane 0 for
// an unknown plane.
Vec3 CirclePoint(std::uint8_t plane, float theta, float k) {
  const float s = k * std::sin(theta), c = std::cos(theta);
  switch (plane) {
    case 1: return {s, 0.0f, c};
    case 2: return {c, s, 0.0f};
    case 3: return {0.0f, s, c};
    case 4: return {c, 0.0f, s};
    case 5: return {0.0f, c, s};
    default: return {s, c, 0.0f};
  }
}

// The frame row across a circle plane: z for planes 0 and 2, y for 1 and 4, x for 3 and 5.
int CircleAxisRow(std::uint8_t plane) {
  switch (plane) {
    case 1:
    case 4: return 1;
    case 3:
    case 5: return 0;
    default: return 2;
  }
}

}  // namespace

void cOvEftPGeometryCircle::place(cEftParticlePrim& particle, const Matrix& frame) {
  const cEftParticleParam& p = param();
  if (p.shapeField<std::uint8_t>(248)) {
    angle = RandomFloat(p.shapeField<std::int16_t>(260), p.shapeField<std::int16_t>(262));
  } else {
    angle += p.shapeField<float>(264);
  }
  const std::uint8_t plane = p.shapeField<std::uint8_t>(249);
  Vec3 q = CirclePoint(plane, angle * kDegToRad, p.shapeField<float>(268)).transformNormal(frame);
  q *= radiusOf(extent());
  const float height = p.shapeField<float>(256) * scale();
  if (p.shapeField<float>(256) >= kTiny)
    q += Row(frame, CircleAxisRow(plane)) * RandomFloat(-height / 2.0f, height / 2.0f);
  particle.position = q;
  particle.direction = getParticleWay(q, frame);
}

void cOvEftPGeometryCircle::drawDebug(std::uint32_t colour, const Matrix& at) const {
  sPrim* prims = sPrim::Instance();
  if (!prims) return;
  const std::uint8_t plane = param().shapeField<std::uint8_t>(249);
  const Vec3 axis = Row(at, CircleAxisRow(plane));
  const float height = param().shapeField<float>(256) * scale();
  if (height >= kTiny) {
    cPrimCylinder cylinder;
    cylinder.centre = at.translation();
    cylinder.axis = axis;
    cylinder.radius = extent();
    cylinder.height = height;
    cylinder.colour = Color(colour);
    prims->addCylinder(cylinder);
    return;
  }
  cPrimCircleWay circle;
  circle.centre = at.translation();
  circle.normal = axis;
  circle.radius = extent();
  circle.colour = Color(colour);
  prims->addCircleWay(circle);
}

float cOvEftPGeometrySphere::extent() const { return param().shapeField<float>(248) * scale(); }

void cOvEftPGeometrySphere::place(cEftParticlePrim& particle, const Matrix& frame) {
  const Vec3 unit = RandomDirection();
  particle.position = unit * radiusOf(extent());
  particle.direction = getParticleWay(particle.position, frame);
}

void cOvEftPGeometrySphere::drawDebug(std::uint32_t colour, const Matrix& at) const {
  QueueCircle(at.translation(), extent(), colour);
}

float cOvEftPGeometryCapsule::extent() const { return param().shapeField<float>(248) * scale(); }

void cOvEftPGeometryCapsule::place(cEftParticlePrim& particle, const Matrix& frame) {
  const float radius = param().shapeField<float>(252) * scale();
  const float r = radiusOf(radius);
  const float half = extent();
  float d = RandomFloat(-(half + radius), half + radius);
  if (std::fabs(d) < kTiny) d = kTiny;
  const float phi = RandomFloat(0.0f, 360.0f) * kDegToRad;
  particle.position =
      Row(frame, 2) * d + Row(frame, 1) * (r * std::sin(phi)) + Row(frame, 0) * (r * std::cos(phi));
  particle.direction = getParticleWay(particle.position, frame);
}

void cOvEftPGeometryCapsule::drawDebug(std::uint32_t colour, const Matrix& at) const {
  sPrim* prims = sPrim::Instance();
  if (!prims) return;
  const Vec3 reach = Row(at, 2) * extent();
  cPrimCapsule capsule;
  capsule.a = at.translation() + reach;
  capsule.b = at.translation() - reach;
  capsule.radius = param().shapeField<float>(252) * scale();
  capsule.colour = Color(colour);
  prims->addCapsule(capsule, 0, 0);
}

namespace {

Vec3 ConePoint(float turnDeg, float openDeg) {
  const float b = turnDeg * kDegToRad, a = openDeg * kDegToRad;
  return {std::sin(b) * std::sin(a), -(std::cos(b) * std::sin(a)), std::cos(a)};
}

}  // namespace

void cOvEftPGeometryCone::place(cEftParticlePrim& particle, const Matrix& frame) {
  const cEftParticleParam& p = param();
  float turn, open;
  if (p.shapeField<std::uint8_t>(248)) {
    turn = RandomFloat(p.shapeField<std::int16_t>(254), p.shapeField<std::int16_t>(256));
    open = RandomFloat(p.shapeField<std::int16_t>(250), p.shapeField<std::int16_t>(252));
  } else {
    angle += p.shapeField<float>(260);
    turn = angle;
    open = p.shapeField<std::int16_t>(252);
  }
  particle.position = ConePoint(turn, open).transformNormal(frame);
  particle.direction = getParticleWay(particle.position, frame);
}

void cOvEftPGeometryCone::drawDebug(std::uint32_t colour, const Matrix& at) const {
  const float open = param().shapeField<std::int16_t>(252);
  const Vec3 from = at.translation();
  for (float turn : {0.0f, 90.0f, 180.0f, 270.0f})
    QueueLine(from, from + ConePoint(turn, open).transformNormal(at) * 200.0f, colour);
  sPrim* prims = sPrim::Instance();
  if (!prims) return;
  cPrimCircleWay circle;
  circle.centre = from + Row(at, 2) * (200.0f * std::cos(open * kDegToRad));
  circle.normal = Row(at, 2);
  circle.radius = 200.0f * std::fabs(std::sin(open * kDegToRad));
  circle.colour = Color(colour);
  prims->addCircleWay(circle);
}

std::unique_ptr<cOvEftPGeometry> MakeParticleGeometry(std::uint8_t shape, const tEftParticle* owner) {
  switch (shape) {
    case 0: return std::make_unique<cOvEftPGeometryPoint>(owner);
    case 1: return std::make_unique<cOvEftPGeometryLine>(owner);
    case 2: return std::make_unique<cOvEftPGeometryCircle>(owner);
    case 3: return std::make_unique<cOvEftPGeometrySphere>(owner);
    case 4: return std::make_unique<cOvEftPGeometryCapsule>(owner);
    case 5: return std::make_unique<cOvEftPGeometryCone>(owner);
    default: return nullptr;
  }
}

}  // namespace Ov
