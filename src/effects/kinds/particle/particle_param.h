#pragma once

// The PARTICLE block (472 bytes): the common element header, the emitter part and the particle's own
// fields, each at its natural alignment so that a loaded block is read as this record. The shape
// parameters (offsets 248 to 271) mean something different for each emission shape; the shapes read
// them by offset through `shapeField`.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "effects/kinds/definition/eft_param.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

// particleFlags bits.
enum : std::uint32_t {
  kPtclCameraFixed = 1u << 1,
  kPtclFullExtent = 1u << 2,
  kPtclLocal = 1u << 3,
  kPtclCollides = 1u << 4,
  kPtclTurnAdds = 1u << 5,
  kPtclSpinZAdds = 1u << 6,
  kPtclHeightFollowsWidth = 1u << 8,
  kPtclWidthChains = 1u << 9,
  kPtclWidthBySpeed = 1u << 10,
  kPtclHeightChains = 1u << 11,
  kPtclSpeedAdds = 1u << 12,
  kPtclTrailFade = 1u << 13,
  kPtclTrailTint = 1u << 14,
  kPtclWander = 1u << 16,
  kPtclSpinXAdds = 1u << 17,
  kPtclSpinYAdds = 1u << 18,
};

enum PtclPrimType : std::uint8_t { kPtclPoint = 0, kPtclLine = 1, kPtclTriangle = 2, kPtclQuad = 3 };

// An eased value's curve and its stored shape byte.
struct cPtclCurve {
  std::uint8_t curve = 2;
  std::uint8_t shape = 63;
};

struct cPtclSpin {
  std::int16_t from = 0;
  std::int16_t to = 0;
  std::uint8_t curve = 0;
  std::uint8_t shape = 63;
};

struct cEftParticleParam {
  static constexpr std::uint16_t kSize = 472;
  static constexpr std::size_t kShapeOffset = 248;
  // What the index buffers cover.
  static constexpr std::uint16_t kMaxPool = 5120;

  cEftParam common;
  cEftEmitPart emit;
  std::uint32_t particleFlags = 0;
  std::uint8_t shapeAndType = 0x30;  // shape bits 0-3, direction type bits 4-7
  std::uint8_t unused241[3] = {};
  float startDistance = 0.0f;
  std::uint8_t shapeParams[24] = {};
  std::uint16_t moveFrames = 60;
  std::uint8_t unused274[2] = {};
  float moveSpeedFrom = 0.0f;
  float moveSpeedTo = 0.0f;
  cPtclCurve moveCurve{0, 63};
  std::uint8_t unused286[2] = {};
  std::uint32_t unused288 = 0;
  float moveGravity = 0.0f;
  Vec3 turnFrom;
  Vec3 turnTo;
  cPtclCurve turnCurve{0, 63};
  std::uint8_t unused322[2] = {};
  float turnFromJitter = 0.0f;
  float turnToJitter = 0.0f;
  std::int16_t fadeInMin = 0;
  std::int16_t fadeInMax = 0;
  std::int16_t keepMin = 30;
  std::int16_t keepMax = 30;
  std::int16_t fadeOutMin = 30;
  std::int16_t fadeOutMax = 30;
  std::uint8_t primAndOrientation = kPtclQuad;  // primType bits 0-3, orientation bits 4-7
  std::uint8_t axisAndAnchorU = 0x10;           // axisPair bits 0-3, anchorU bits 4-7
  std::uint8_t anchorVByte = 1;                 // anchorV bits 0-3
  std::uint8_t unused347 = 0;
  std::uint32_t colorStart = 0xFFFFFFFFu;
  std::uint32_t colorEnd = 0xFFFFFFFFu;
  std::uint32_t colorMid = 0xFFFFFFFFu;
  cPtclCurve colorCurve;
  std::uint8_t unused362[2] = {};
  std::uint8_t hueJitter = 0;
  std::uint8_t colorCycle = 0;
  std::uint8_t pulseModeByte = 0;
  std::uint8_t pulseFrames = 10;
  float speedFrom = 8.0f;
  float speedTo = 0.0f;
  float unused376 = 0.0f;
  cPtclCurve speedCurve;
  std::uint8_t unused382[2] = {};
  float speedJitter = 0.0f;
  float liftMin = 0.0f;
  float liftMax = 0.0f;
  float gravity = 0.0f;
  float widthStart = 20.0f;
  float widthEnd = 2.0f;
  float widthMid = 10.0f;
  cPtclCurve widthCurve;
  std::uint8_t unused414[2] = {};
  float widthJitter = 0.0f;
  float heightStart = 20.0f;
  float heightEnd = 2.0f;
  float heightMid = 10.0f;
  cPtclCurve heightCurve;
  std::uint8_t unused434[2] = {};
  float heightJitter = 0.0f;
  cPtclSpin spin[3];
  std::int16_t spinJitter[6] = {};  // from x, to x, from y, to y, from z, to z
  std::uint8_t unused470[2] = {};

  std::uint8_t shape() const { return shapeAndType & 0x0F; }
  std::uint8_t directionType() const { return shapeAndType >> 4; }
  std::uint8_t primType() const { return primAndOrientation & 0x0F; }
  std::uint8_t orientation() const { return primAndOrientation >> 4; }
  std::uint8_t axisPair() const { return axisAndAnchorU & 0x0F; }
  std::uint8_t anchorU() const { return axisAndAnchorU >> 4; }
  std::uint8_t anchorV() const { return anchorVByte & 0x0F; }
  std::uint8_t pulseMode() const { return pulseModeByte & 0x0F; }

  // A shape parameter by its block offset (248 to 271).
  template <class T>
  T shapeField(std::size_t offset) const {
    T value;
    std::memcpy(&value, shapeParams + (offset - kShapeOffset), sizeof(T));
    return value;
  }

  // The particle view of a block of kind 1.
  static const cEftParticleParam& Of(const cEftParam& block) {
    return *reinterpret_cast<const cEftParticleParam*>(&block);
  }
  static cEftParticleParam& Of(cEftParam& block) { return *reinterpret_cast<cEftParticleParam*>(&block); }
};
static_assert(sizeof(cEftParticleParam) == cEftParticleParam::kSize);
static_assert(std::is_standard_layout_v<cEftParticleParam> &&
              std::is_trivially_copyable_v<cEftParticleParam>);
static_assert(
    offsetof(cEftParticleParam, emit) == cEftEmitPart::kOffset &&
    offsetof(cEftParticleParam, particleFlags) == 236 && offsetof(cEftParticleParam, shapeParams) == 248 &&
    offsetof(cEftParticleParam, moveFrames) == 272 && offsetof(cEftParticleParam, moveGravity) == 292 &&
    offsetof(cEftParticleParam, turnCurve) == 320 && offsetof(cEftParticleParam, fadeInMin) == 332 &&
    offsetof(cEftParticleParam, primAndOrientation) == 344 &&
    offsetof(cEftParticleParam, colorStart) == 348 && offsetof(cEftParticleParam, hueJitter) == 364 &&
    offsetof(cEftParticleParam, speedFrom) == 368 && offsetof(cEftParticleParam, speedCurve) == 380 &&
    offsetof(cEftParticleParam, gravity) == 396 && offsetof(cEftParticleParam, widthCurve) == 412 &&
    offsetof(cEftParticleParam, heightStart) == 420 && offsetof(cEftParticleParam, spin) == 440 &&
    offsetof(cEftParticleParam, spinJitter) == 458);

// The default block: the common and emitter defaults with the particle's own.
cEftParticleParam ParticleDefaults();

}  // namespace Ov
