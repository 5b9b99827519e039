#include "effects/kinds/particle/particle_vertices.h"

#include <algorithm>
#include <cmath>

#include "effects/kinds/emitter/eft_ins_base.h"
#include "effects/kinds/particle/eft_particle.h"
#include "effects/runtime/math/color.h"

namespace Ov {
namespace {

constexpr float kTiny = 0.00001f;

Vec3 Row(const Matrix& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

void SetRow(Matrix& m, int row, const Vec3& v) {
  m.m[row][0] = v.x;
  m.m[row][1] = v.y;
  m.m[row][2] = v.z;
}

Vec3 UnitOrZero(const Vec3& v) { return v.lengthSq() > 0.0f ? v.normalize() : Vec3{}; }

// The two frame rows each axisPair spans; -1 for none.
constexpr int kPairRows[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};

Color FullySaturated(Color c) {
  // White and black have no hue to saturate (whatever their alpha).
  const std::uint32_t rgb = c.argb & 0x00FFFFFFu;
  if (rgb == 0x00FFFFFFu || rgb == 0) return c;
  Hsv hsv = RgbToHsv(c);
  hsv.saturation = 255;
  return HsvToRgb(hsv);
}

}  // namespace

std::uint8_t ParticleAlpha(const cEftParticlePrim& particle) {
  const float alpha = float(particle.color >> 24) * particle.fade;
  return std::uint8_t(std::clamp(alpha, 0.0f, 255.0f));
}

void ParticleCorners(const cEftParticleParam& param, const cParticleView& view,
                     const cEftParticlePrim& particle, Vec3 positions[4], VertexColor colors[4]) {
  const std::uint8_t primType = param.primType();
  const std::uint32_t count = ParticleVertexCount(primType);
  const Matrix* instanceMatrix = view.local && particle.instance ? &particle.instance->matrix : nullptr;
  const Vec3 p = instanceMatrix ? particle.position.transform(*instanceMatrix) : particle.position;

  Vec3 a, b;  // the u and v axes
  if (primType != kPtclPoint) {
    const Vec3 spin(particle.spin[0].currentValue, particle.spin[1].currentValue,
                    particle.spin[2].currentValue);
    const bool spun = spin.lengthSq() > kTiny;
    const Vec3 d = instanceMatrix ? particle.direction.transformNormal(*instanceMatrix) : particle.direction;
    Matrix m = view.cameraWorld;
    bool oriented = true;
    switch (param.orientation()) {
      case 0:
      case 2: break;
      case 1:
        SetRow(m, 0, d);
        SetRow(m, 2, view.viewDir);
        SetRow(m, 1, UnitOrZero(view.viewDir.cross(d)));
        break;
      case 3: {
        const Vec3 side = instanceMatrix ? particle.side.transformNormal(*instanceMatrix) : particle.side;
        SetRow(m, 2, d);
        SetRow(m, 1, side);
        SetRow(m, 0, UnitOrZero(side.cross(d)));
        break;
      }
      default: oriented = false; break;
    }
    if (oriented && spun) RotateMatrixDeg(m, spin);
    const std::uint8_t pair = param.axisPair();
    if (oriented && pair < 6) {
      a = Row(m, kPairRows[pair][0]) * particle.width;
      b = Row(m, kPairRows[pair][1]) * particle.height;
      if (param.orientation() == 2) {
        const float h = particle.height;
        if (pair == 0 || pair == 5 || spun)
          b = {0.0f, h, 0.0f};
        else if (pair == 1 || pair == 3)
          b = {0.0f, 0.0f, h};
        else
          b = {h, 0.0f, 0.0f};
      }
    }
  }

  for (std::uint32_t i = 0; i < count; ++i) positions[i] = p;
  const std::uint8_t anchorU = param.anchorU(), anchorV = param.anchorV();
  switch (primType) {
    case kPtclLine:
      if (anchorU == 0) {
        positions[1] += a * 2.0f;
      } else if (anchorU == 2) {
        positions[0] -= a * 2.0f;
      } else {
        positions[0] -= a;
        positions[1] += a;
      }
      break;
    case kPtclTriangle:
      if (anchorU == 0) {
        positions[2] += a * 2.0f;
      } else if (anchorU == 2) {
        positions[1] -= a * 2.0f;
      } else {
        positions[1] += a;
        positions[2] -= a;
      }
      if (anchorV == 0) {
        positions[1] -= b * 2.0f;
        positions[2] -= b * 2.0f;
      } else if (anchorV == 2) {
        positions[0] += b * 2.0f;
      } else {
        positions[0] += b;
        positions[1] -= b;
        positions[2] -= b;
      }
      break;
    case kPtclQuad:
      if (anchorU == 0) {
        positions[1] += a * 2.0f;
        positions[2] += a * 2.0f;
      } else if (anchorU == 2) {
        positions[0] -= a * 2.0f;
        positions[3] -= a * 2.0f;
      } else {
        positions[0] -= a;
        positions[3] -= a;
        positions[1] += a;
        positions[2] += a;
      }
      if (anchorV == 0) {
        positions[2] -= b * 2.0f;
        positions[3] -= b * 2.0f;
      } else if (anchorV == 2) {
        positions[0] += b * 2.0f;
        positions[1] += b * 2.0f;
      } else {
        positions[0] += b;
        positions[1] += b;
        positions[2] -= b;
        positions[3] -= b;
      }
      break;
    default: break;
  }

  Color c((particle.color & 0x00FFFFFFu) | (std::uint32_t(ParticleAlpha(particle)) << 24));
  c = ShiftHue(c, view.hueShift);
  for (std::uint32_t i = 0; i < count; ++i) colors[i] = VertexColor(c);
  if (primType == kPtclLine || primType == kPtclQuad) {
    Color rear = c;
    if (param.particleFlags & kPtclTrailTint) rear = FullySaturated(rear);
    if (param.particleFlags & kPtclTrailFade) rear = Color(rear.argb & 0x00FFFFFFu);
    colors[0] = VertexColor(rear);
    if (primType == kPtclQuad) colors[3] = VertexColor(rear);
  }
}

}  // namespace Ov
