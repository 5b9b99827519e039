#include "effects/kinds/geometry/eft_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/geometry/faded_color.h"
#include "effects/kinds/geometry/ring_columns.h"
#include "effects/kinds/geometry/ring_programs.h"
#include "effects/kinds/geometry/task_lines.h"
#include "effects/kinds/play/eft_base_update.h"
#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/graphics/graphics.h"
#include "effects/runtime/graphics/scoped_map_cb.h"
#include "platform/system/cpu_dispatch.h"

namespace Ov {
namespace {

constexpr float kDegToRadians = 0.017453292f;
constexpr float kMinDelta = 0.00001f;

void Put(std::uint8_t*& out, float value) {
  std::memcpy(out, &value, 4);
  out += 4;
}

Vec3 Row(const Matrix& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// RotateMatrixDeg(m, degrees) for an m whose translation is zero, as a draw's local matrix starts: the
// product R x m row by row in vector lanes, each lane summing its four products in the order
// Brel::MatrixMultiply does, so the bits are the same, without the general product's call and copies.
void TurnByDegrees(Matrix& m, const Vec3& degrees) {
#if defined(__SSE2__)
  const Matrix r =
      Brel::MatrixRotationRollPitchYaw(degrees.x * kDegToRad, degrees.y * kDegToRad, degrees.z * kDegToRad);
  const __m128 rows[4] = {_mm_loadu_ps(m.m[0]), _mm_loadu_ps(m.m[1]), _mm_loadu_ps(m.m[2]),
                          _mm_loadu_ps(m.m[3])};
  for (int i = 0; i < 4; ++i) {
    __m128 sum = _mm_mul_ps(_mm_set1_ps(r.m[i][0]), rows[0]);
    for (int k = 1; k < 4; ++k) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(r.m[i][k]), rows[k]));
    _mm_storeu_ps(m.m[i], sum);
  }
  m.setTranslation({});
#else
  RotateMatrixDeg(m, degrees);
#endif
}

#if defined(__SSE2__)
// TurnByDegrees for angles of which at most one is non-zero, as a ring turning about its own axis has
// them. With two half-angle pairs (+-0, 1), the rotation's quaternion has one component s = sin(half)
// and w = c = cos(half), so MatrixRotationRollPitchYaw's matrix is the identity but for its plane's four
// entries (1 - s * 2s on the diagonal, +-c * 2s off it) and zeros. Each turned row is then the sum of two
// products; the general product's other terms are zeros whose only effect is to make a zero sum +0,
// which the added +0 does here. The same bits for finite axes, without the rotation's call.
struct OneAxisTurn {
  int axis = 0;  // the row of the axis turned about; the others are the plane's rows a < b
  __m128 diagonal, offA, offB;

  // False for more than one angle. Worked out before the rows are loaded, so that none is held across
  // the sine's call.
  bool of(const Vec3& degrees) {
    const int moving = int(degrees.x != 0.0f) + int(degrees.y != 0.0f) + int(degrees.z != 0.0f);
    if (moving > 1) return false;
    float angle = degrees.x;
    bool negativeA = false;  // row a's off-diagonal entry is -c * 2s about y, row b's about x or z
    if (degrees.y != 0.0f)
      axis = 1, angle = degrees.y, negativeA = true;
    else if (degrees.z != 0.0f)
      axis = 2, angle = degrees.z;
    const float half = angle * kDegToRad * 0.5f;
    const float s = half == 0.0f ? half : std::sin(half), c = half == 0.0f ? 1.0f : std::cos(half);
    const float twice = s + s;
    diagonal = _mm_set1_ps(1.0f - s * twice);
    const __m128 off = _mm_set1_ps(c * twice), negativeOff = _mm_sub_ps(_mm_setzero_ps(), off);
    offA = negativeA ? negativeOff : off;
    offB = negativeA ? off : negativeOff;
    return true;
  }
  // The rows of m's axes, their fourth lanes zero; each axis's rows by constant places, so that they stay
  // in registers.
  void apply(__m128 (&rows)[3]) const {
    if (axis == 0) return apply<1, 2, 0>(rows);
    if (axis == 1) return apply<0, 2, 1>(rows);
    apply<0, 1, 2>(rows);
  }
  template <int kA, int kB, int kAxis>
  void apply(__m128 (&rows)[3]) const {
    const __m128 zero = _mm_setzero_ps(), rowA = rows[kA], rowB = rows[kB];
    rows[kA] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(diagonal, rowA), _mm_mul_ps(offA, rowB)), zero);
    rows[kB] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(offB, rowA), _mm_mul_ps(diagonal, rowB)), zero);
    rows[kAxis] = _mm_add_ps(rows[kAxis], zero);
  }
};
#endif

void SetRow(Matrix& m, int row, const Vec3& v) { m.m[row][0] = v.x, m.m[row][1] = v.y, m.m[row][2] = v.z; }

// The texture slots a variant's vertices carry.
int SlotsOf(std::uint8_t variant) {
  if (variant == 4 || variant == 5) return 3;
  return (variant == 2 || variant == 3 || variant == 8 || variant == 9) ? 1 : 0;
}

const Halvex::CFileTexture* Fallback(const sGraphics& graphics, const Halvex::CFileTexture* given,
                                     int entry) {
  if (given) return given;
  if (graphics.overrideTextures[entry]) return graphics.overrideTextures[entry];
  return graphics.defaultTextures[entry].get();
}

}  // namespace

tEftRing::tEftRing(const cEftParam& block, cEftGroup* owner)
    : tEftBase(block, owner),
      ring(RingParam::Of(block)),
      vertexCount(std::uint16_t((ring.divisions + 1) * 3)),
      indexCount(std::uint16_t(ring.divisions * kRingIndicesPerSegment)) {
  for (cEasing<Color>* track : {&innerColor, &middleColor, &outerColor})
    track->currentValue = Color(0xFFFFFFFFu);
  if (std::fabs(ring.shakeAmplitude.from) >= kMinDelta || std::fabs(ring.shakeAmplitude.to) >= kMinDelta)
    shakePhase = RandomFloat(0.0f, 360.0f);
  const int divisions = std::min<int>(ring.divisions, RingParam::kMaxDivisions);
  const bool closed = ring.arc == 360;
  const float wave = float(ring.alphaWaves) * 180.0f / float(std::max(divisions, 1));
  for (int i = 0; i <= divisions; ++i) {
    if ((i == 0 || i == divisions) && !closed)
      columnAlpha[i] = 0.0f;
    else if (i == divisions && closed)
      columnAlpha[i] = 1.0f;
    else
      columnAlpha[i] = std::fabs(std::cos(wave * float(i) * kDegToRadians));
  }
  updateRun = &RunUpdates<tEftRing, &tEftRing::step>;
}

void tEftRing::init() {
  const float life = EftLife(fadeIn, keep, fadeOut);
  SetEasedTrack(innerRadius, ring.innerRadius, life);
  SetEasedTrack(outerRadius, ring.outerRadius, life);
  SetEasedTrack(height, ring.height, life);
  SetEasedTrack(axialSpeed, ring.axialSpeed, life);
  const float rotationShape = ShapeFromByte(ring.rotationShape, ring.rotationCurve);
  ringRotation.setTrack(life, cEasingBase::kOnce, ring.rotationCurve, rotationShape, ring.rotationFrom,
                        ring.rotationTo);
  SetEasedTrack(scaleSin, ring.scaleSin, life);
  SetEasedTrack(scaleCos, ring.scaleCos, life);
  SetEasedTrack(shakeAmplitude, ring.shakeAmplitude, life);
  const float colorShape = ShapeFromByte(ring.colorShape, ring.colorCurve);
  auto setColor = [&](cEasing<Color>& track, const std::uint32_t(&ends)[2]) {
    track.setTrack(life, cEasingBase::kOnce, ring.colorCurve, colorShape, Color(ends[0]), Color(ends[1]));
  };
  setColor(innerColor, ring.innerColor);
  setColor(middleColor, ring.middleColor);
  setColor(outerColor, ring.outerColor);
  const float scale = group ? group->header.scale : 1.0f;
  for (cEasing<float>* track : {&innerRadius, &outerRadius, &height}) track->scale(scale);
  if (keep < 0) {
    ringRotation.loop = cEasingBase::kInactive;
    ringRotation.currentValue = ringRotation.toValue = ringRotation.fromValue;
    rotationRate = ring.rotationTo;
  } else {
    rotationRate = {};
  }
  if (ring.ringFlags & kRingRandomStartAngle) {
    const float r = RandomFloat(0.0f, 360.0f);
    if (keep < 0) {
      ringRotation.loop = cEasingBase::kInactive;
      ringRotation.fromValue = ringRotation.currentValue = ringRotation.toValue = Vec3(0.0f, r, 0.0f);
    } else {
      const Vec3 start(ringRotation.fromValue.x, r, ringRotation.fromValue.z);
      ringRotation.toValue = (ringRotation.toValue - ringRotation.fromValue) + start;
      ringRotation.fromValue = ringRotation.currentValue = start;
    }
  }
  if (ring.ringFlags & kRingTextureGrowth) growthShape = ShapeFromByte(ring.growthShape, ring.growthCurve);
  // Tracks that never move (from and to equal, or a turn without end) leave the update alone.
  liveTracks = kStalePoints | LiveTrackBit(innerRadius, kInnerRadiusLive) |
               LiveTrackBit(outerRadius, kOuterRadiusLive) | LiveTrackBit(height, kHeightLive) |
               LiveTrackBit(axialSpeed, kAxialSpeedLive) | LiveTrackBit(scaleSin, kScaleSinLive) |
               LiveTrackBit(scaleCos, kScaleCosLive) | LiveTrackBit(ringRotation, kRotationLive) |
               LiveTrackBit(shakeAmplitude, kShakeLive) | LiveTrackBit(innerColor, kInnerColorLive) |
               LiveTrackBit(middleColor, kMiddleColorLive) | LiveTrackBit(outerColor, kOuterColorLive);
}

// Called alone, not in the run: the update's lines are asked for at once, so that their misses overlap.
void tEftRing::update() { prefetchUpdate(), step(); }

inline void tEftRing::step() {
  if (!updateInline()) return;
  const float d = delta;
  // An inactive track's step does nothing: only the live ones are stepped, and a once-track that ends
  // here drops out.
  const std::uint16_t live = liveTracks;
  cLiveTrackStep advance{live, d};
  // Most rings' tracks have all ended or never moved: one test then instead of one a track.
  if (live & kAllTracks) {
    advance(innerRadius, kInnerRadiusLive);
    advance(outerRadius, kOuterRadiusLive);
    advance(height, kHeightLive);
    advance(axialSpeed, kAxialSpeedLive);
    advance(ringRotation, kRotationLive);
    advance(scaleSin, kScaleSinLive);
    advance(scaleCos, kScaleCosLive);
    advance(innerColor, kInnerColorLive);
    advance(middleColor, kMiddleColorLive);
    advance(outerColor, kOuterColorLive);
    advance(shakeAmplitude, kShakeLive);
  }
  liveTracks = std::uint16_t(advance.stillLive() & ~kStalePoints);
  shakePhase += ring.shakeSpeed * d;
  if (group) calcMatrixInline(localMatrix, group->attachment, matrixReady);
  axialOffset += axialSpeed.currentValue * d;

  // The points follow their tracks alone (and the block): unchanged while none of those moves.
  if (live & (kPointInputs | kStalePoints)) {
    const float h = height.currentValue;
    const bool centred = (ring.ringFlags & kRingCentredHeight) != 0;
    const float low = centred ? -h * 0.5f : 0.0f;
    const float high = centred ? h * 0.5f : h;
    const float ri = innerRadius.currentValue, ro = outerRadius.currentValue;
    const float sx = scaleSin.currentValue, sz = scaleCos.currentValue;
    const float m = ri + (ro - ri) * ring.middleRatio;
    const float t = std::clamp(ring.middleRatio, 0.0f, 1.0f);
    innerPoint = {ri * sx, low, ri * sz};
    middlePoint = {m * sx, low + (high - low) * t, m * sz};
    outerPoint = {ro * sx, high, ro * sz};
  }

  currentRotation = ringRotation.currentValue;
  const float halfArc = -float(ring.arc) * 0.5f;
  if (ring.ringFlags & kRingBillboard)
    currentRotation.z += halfArc;
  else
    currentRotation.y += halfArc;
  if (keep < 0) currentRotation += rotationRate * age;
  updateFadeInline();
}

std::uint8_t tEftRing::DrawVariant(const RingParam& ring) {
  const cEftParam& param = ring.common;
  std::uint8_t variant = 4;
  const std::uint32_t base = param.slots[0].textureId;
  if (param.slots[1].textureId == 0 && param.slots[2].textureId == 0 &&
      !(ring.ringFlags & kRingPlanarMapping)) {
    if (base == 0)
      variant = 0;
    else if (base == 1 || base == 2)
      variant = 6;
    else
      variant = (ring.ringFlags & kRingRefraction) ? 8 : 2;
  }
  if (ring.ringFlags & kRingBillboard) variant |= 1;
  return variant;
}

tEftRing::DrawRecord tEftRing::makeDrawRecord(std::uint8_t variant) const {
  DrawRecord r;
  r.variant = variant;
  const std::uint8_t hue = group ? group->header.hueShift : 0;
  r.inner = FadedColor(innerColor.currentValue, hue, fade);
  r.middle = FadedColor(middleColor.currentValue, hue, fade);
  r.outer = FadedColor(outerColor.currentValue, hue, fade);
  // Untextured columns carry no coordinates: their slots and growth are not read.
  if (SlotsOf(variant) == 0) return r;
  const float divisions = float(ring.divisions);
  for (int s = 0; s < 3; ++s) {
    r.startU[s] = slots[s].u;
    r.stepU[s] = (8.0f / divisions) * param.slots[s].uScale;
  }
  if (ring.ringFlags & kRingTextureGrowth) {
    const float life = EftLife(fadeIn, keep, fadeOut);
    r.growth = EaseOnce(ring.growthCurve, life, time, growthShape, 0.0f, 1.0f);
    float w = r.growth <= 0.5f ? 2.0f * r.growth : 1.0f - 2.0f * (r.growth - 0.5f);
    w *= divisions;
    r.stepU[0] = std::fabs(w) >= kMinDelta ? 1.0f / w : 0.0f;
  }
  return r;
}

std::uint32_t tEftRing::VertexStride(std::uint8_t variant) { return 20 + 8 * SlotsOf(variant); }

template <int kSlots>
void tEftRing::writeColumnsOf(const DrawRecord& record, std::uint8_t* out) const {
  const int divisions = std::min<int>(ring.divisions, RingParam::kMaxDivisions);
  const bool planar = kSlots == 3 && (ring.ringFlags & kRingPlanarMapping);
  const bool growth = (ring.ringFlags & kRingTextureGrowth) != 0;
  const float step = float(ring.arc) / float(divisions);
  const float rInner = innerRadius.currentValue * 0.01f, rOuter = outerRadius.currentValue * 0.01f;
  const float rows[3] = {rInner + (rOuter - rInner) * ring.middleRatio, rOuter, rInner};
  // Middle, outer, inner: the order of a column's vertices.
  const Vec3* points[3] = {&middlePoint, &outerPoint, &innerPoint};
  const Color colors[3] = {record.middle, record.outer, record.inner};
  RingRow rowOf[3];
  for (int row = 0; row < 3; ++row) {
    // The vertex's red, green and blue bytes in memory order, as VertexColor lays them out: the word's
    // red and blue swapped, a few operations instead of four byte moves.
    const std::uint32_t argb = colors[row].argb;
    const std::uint32_t rgb = ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16);
    rowOf[row] = {points[row]->x, points[row]->y, points[row]->z, rgb, float(colors[row].a())};
  }
  float u[3] = {record.startU[0], record.startU[1], record.startU[2]};
  float v[3][3];  // [slot][row]: middle, outer, inner
  for (int s = 0; s < kSlots; ++s) {
    const float o = slots[s].v, scale = param.slots[s].vScale;
    v[s][0] = o + scale * 0.5f, v[s][1] = o, v[s][2] = o + scale;
  }
#if defined(__SSE2__)
  if constexpr (kSlots == 0) {
    if (vemra::platform::HasAvx2())
      return WriteUntexturedColumnsAvx2(rowOf, step, kDegToRadians, columnAlpha, divisions, out);
    return WriteUntexturedColumns(rowOf, step, kDegToRadians, columnAlpha, divisions, out);
  }
#endif
  for (int i = 0; i <= divisions; ++i) {
    const float angle = step * float(i) * kDegToRadians;
    const float alphaFactor = columnAlpha[i];
    if constexpr (kSlots == 0) {
      out = PutRowVertex(out, rowOf[0], angle, alphaFactor);
      out = PutRowVertex(out, rowOf[1], angle, alphaFactor);
      out = PutRowVertex(out, rowOf[2], angle, alphaFactor);
      continue;
    } else {
      const float sinA = planar ? std::sin(angle) : 0.0f, cosA = planar ? std::cos(angle) : 0.0f;
      for (int row = 0; row < 3; ++row) {
        out = PutRowVertex(out, rowOf[row], angle, alphaFactor);
        for (int s = 0; s < kSlots; ++s) {
          if (planar) {
            Put(out, slots[s].u + rows[row] * param.slots[s].uScale * sinA);
            Put(out, slots[s].v + rows[row] * param.slots[s].vScale * cosA);
          } else {
            Put(out, u[s]), Put(out, v[s][row]);
          }
        }
      }
      for (int s = 0; s < kSlots; ++s) {
        if (s == 0 && growth) {
          if (record.growth <= 0.5f)
            u[0] = std::min(u[0] + record.stepU[0], 1.0f);
          else if (i == divisions - 1)
            u[0] = 1.0f;
          else if (2.0f * (record.growth - 0.5f) <= float(i) / float(divisions + 1))
            u[0] += record.stepU[0];
        } else {
          u[s] += record.stepU[s];
        }
      }
    }
  }
}

void tEftRing::writeColumns(const DrawRecord& record, std::uint8_t* out) const {
  switch (SlotsOf(record.variant)) {
    case 0: return writeColumnsOf<0>(record, out);
    case 1: return writeColumnsOf<1>(record, out);
    default: return writeColumnsOf<3>(record, out);
  }
}

Matrix tEftRing::drawMatrix() const {
  Matrix m;  // zero: with the corner below, the identity whose rows 0-2 the axes replace
  m.m[3][3] = 1.0f;
  const bool billboard = (ring.ringFlags & kRingBillboard) != 0;
  const sCamera* cameras = sCamera::Instance();
  const tCamera* camera = cameras ? cameras->currentCamera : nullptr;
  const Matrix& axes = billboard && camera ? camera->cameraWorld : localMatrix;
#if defined(__SSE2__)
  // The axes' rows with their fourth lanes zero, turned in registers when one angle moves.
  OneAxisTurn turn;
  const bool oneAxis = turn.of(currentRotation);
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  __m128 rows[3];
  for (int row = 0; row < 3; ++row) rows[row] = _mm_and_ps(_mm_loadu_ps(axes.m[row]), xyz);
  if (oneAxis) turn.apply(rows);
  for (int row = 0; row < 3; ++row) _mm_storeu_ps(m.m[row], rows[row]);
  if (!oneAxis) TurnByDegrees(m, currentRotation);
#else
  for (int row = 0; row < 3; ++row) SetRow(m, row, Row(axes, row));
  TurnByDegrees(m, currentRotation);
#endif
  if ((ring.ringFlags & kRingOddFrameJitter) && (frames & 1)) {
    const int axisRow = billboard ? 2 : 1;
    const Vec3 axis = Row(m, axisRow).normalize();
    const float turn = (360.0f / float(ring.divisions)) * 0.5f * kDegToRadians;
    for (int row = 0; row < 3; ++row)
      if (row != axisRow) SetRow(m, row, RotateAboutAxis(Row(m, row), axis, turn));
  }
  Vec3 translation = localMatrix.translation();
  if (axialOffset != 0.0f) translation += Row(m, 1) * axialOffset;
  m.setTranslation(translation);
  return m;
}

void tEftRing::render() {
  PrefetchForDraw(*this);
  const cTaskDrawTiming timing(*this);
  sGraphics* graphics = sGraphics::Instance();
  sEffect* effect = sEffect::Instance();
  if (!graphics || !effect) return;
  // The program and the frame's constants need only the block (reached through the base's first line),
  // so they go first, while the task's own lines asked for above are on their way.
  const RingParam& block = RingParam::Of(param);
  const std::uint8_t variant = DrawVariant(block);
  const Halvex::CShader* shader = effect->shaders[variant].get();
  if (!shader) return;
  graphics->useShader(shader, param.blendMode);
  DrawRecord record;
  {
    cScopedMapCB<cbRing> map(GpuBufferOf(effect->constantBuffers[0].get()));
    cbRing& cb = *map;  // the mapped bytes, or a scratch copy when the map failed
    sCamera* cameras = sCamera::Instance();
    tCamera* camera = cameras ? cameras->currentCamera : nullptr;
    static const Matrix kIdentity = Matrix::Identity();
    const Matrix& viewProj = cameras ? cameras->getViewProj(false) : kIdentity;
    std::memcpy(cb.mWvpXf, viewProj.m, sizeof cb.mWvpXf);
    cb.mUvRotBase = float(param.slots[0].angle) * kDegToRadians;
    cb.mUvRotMask = float(param.slots[1].angle) * kDegToRadians;
    cb.mUvRotFlow = float(param.slots[2].angle) * kDegToRadians;
    cb.mVShakeFreq = float(block.shakeFrequency);
    cb.mContrast = param.contrast;
    cb.mFlowAmplitude = param.slots[2].factorC;
    record = makeDrawRecord(variant);
    const Matrix local = drawMatrix();
    std::memcpy(cb.mLocalMatrix, local.m, sizeof cb.mLocalMatrix);
    cb.mVShakeAmp = shakeAmplitude.currentValue;
    cb.mVShakePhase = shakePhase * kDegToRadians;
    cb.mMaskOffset = slots[1].threshold.currentValue;
    const cEftHeader* header = group ? &group->header : nullptr;
    cb.mIntensity[0] = param.intensityR * (header ? header->colorR : 1.0f);
    cb.mIntensity[1] = param.intensityG * (header ? header->colorG : 1.0f);
    cb.mIntensity[2] = param.intensityB * (header ? header->colorB : 1.0f);
    const std::uint8_t form = record.variant / 2;
    if (form == 1) graphics->setTexture(Fallback(*graphics, textures[kBaseTexture], 0), 0);
    if (form == 2) {
      graphics->setTexture(Fallback(*graphics, textures[kBaseTexture], 0), 0);
      graphics->setTexture(Fallback(*graphics, textures[kMaskTexture], 0), 1);
      graphics->setTexture(Fallback(*graphics, textures[kFlowTexture], 1), 2);
    }
    if (form == 3) graphics->setTexture(Fallback(*graphics, textures[kBaseTexture], 0), 0);
    if (form == 4) {
      graphics->setTexture(Fallback(*graphics, textures[kExtraTexture], 1), 0);
      graphics->setTexture(Fallback(*graphics, textures[kBaseTexture], 1), 1);
      const Vec3 eye = camera ? camera->getViewDir() : Vec3(0.0f, 0.0f, 1.0f);
      cb.mEye[0] = eye.x, cb.mEye[1] = eye.y, cb.mEye[2] = eye.z;
      cb.mAmplitude[0] = cb.mAmplitude[1] = param.slots[0].factorC;
    }
    if (form >= 3) {
      const float width = graphics->screenWidth ? float(graphics->screenWidth) : 1920.0f;
      const float height = graphics->screenHeight ? float(graphics->screenHeight) : 1080.0f;
      cb.mScreenWH[0] = cb.mBBWH[0] = width;
      cb.mScreenWH[1] = cb.mBBWH[1] = height;
      const Vec2 centre = screenPosition(localMatrix.translation());
      cb.mFBFCenterUV[0] = centre.x, cb.mFBFCenterUV[1] = centre.y;
      cb.mFBFMagnify[0] = param.slots[0].factorA, cb.mFBFMagnify[1] = param.slots[0].factorB;
    }
  }
  {
    const bool engineSet = SlotsOf(record.variant) == 3;
    cScopedMapTempVBIL map(
        graphics->resources(), vertexCount,
        engineSet ? effect->inputLayout(4) : graphics->resources().standardLayouts.get(),
        engineSet ? 0 : (SlotsOf(record.variant) ? kFormatPosition4ColorUv : kFormatPosition4Color));
    if (!map.data()) return;
    writeColumns(record, map.data());
  }
  const Halvex::CImmutableBuffer* indices = effect->kindIndexBuffers[kEftRing].get();
  if (!indices || !indices->buffer) return;
  graphics->bindIndices(indices);
  graphics->draw(indexCount, 2);
}

void tEftRing::BuildIndices(std::uint16_t (&out)[kRingIndexSegments * kRingIndicesPerSegment]) {
  for (std::uint32_t i = 0; i < kRingIndexSegments; ++i) {
    const auto a = std::uint16_t(3 * i);
    const std::uint16_t segment[kRingIndicesPerSegment] = {std::uint16_t(a + 1),
                                                           std::uint16_t(a + 4),
                                                           std::uint16_t(a + 3),
                                                           std::uint16_t(a + 1),
                                                           std::uint16_t(a + 3),
                                                           a,
                                                           a,
                                                           std::uint16_t(a + 3),
                                                           std::uint16_t(a + 5),
                                                           a,
                                                           std::uint16_t(a + 5),
                                                           std::uint16_t(a + 2)};
    std::copy(std::begin(segment), std::end(segment), out + i * kRingIndicesPerSegment);
  }
}

void tEftRing::SharedBuffers(sEffect& effect, bool release) {
  if (release) {
    for (std::uint32_t v = 0; v < kRingVariants; ++v) effect.shaders[v].reset();
    effect.constantBuffers[0].reset();
    effect.kindIndexBuffers[kEftRing].reset();
    return;
  }
  const cGraphicsResources* resources = effect.graphics();
  for (std::uint32_t v = 0; v < kRingVariants; ++v) {
    const bool engineSet = v == 4 || v == 5;
    const Halvex::CInputLayoutData* layouts =
        engineSet ? effect.inputLayout(4) : resources->standardLayouts.get();
    if (layouts) effect.shaders[v] = Halvex::CreateShader(RingProgramDescription(v), layouts);
  }
  effect.constantBuffers[0] = Halvex::CreateConstantBuffer(sizeof(cbRing));
  std::uint16_t indices[kRingIndexSegments * kRingIndicesPerSegment];
  BuildIndices(indices);
  effect.kindIndexBuffers[kEftRing] =
      Halvex::CreateImmutableBuffer(Halvex::kBindIndex, indices, sizeof indices);
}

void CheckRingBlock(cEftParam& block) {
  ClampBlockField<std::uint8_t>(block, "divisions", RingParam::Of(block).divisions, 1,
                                RingParam::kMaxDivisions);
}

}  // namespace Ov
