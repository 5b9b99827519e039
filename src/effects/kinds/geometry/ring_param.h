#pragma once

// The RING element's block (kind 3, 388 bytes): the common header, then the band's counts, eased sizes,
// rotation, colours, arc and shake. Laid out at natural alignment, so a loaded block is read in place.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "effects/kinds/definition/eft_param.h"
#include "effects/kinds/geometry/eased_param.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

enum RingFlags : std::uint32_t {
  kRingBillboard = 1u << 0,
  kRingCentredHeight = 1u << 2,
  kRingPlanarMapping = 1u << 3,
  kRingTextureGrowth = 1u << 4,
  kRingRefraction = 1u << 6,
  kRingRandomStartAngle = 1u << 8,
  kRingOddFrameJitter = 1u << 9,
};

struct RingParam {
  static constexpr std::uint16_t kSize = 388;
  static constexpr std::uint8_t kMaxDivisions = 64;

  cEftParam common;
  std::uint32_t ringFlags = 0;
  std::uint8_t divisions = 32;
  std::uint8_t unused225[3] = {};
  cEftEasedParam innerRadius{50.0f, 200.0f};
  cEftEasedParam outerRadius{100.0f, 200.0f};
  cEftEasedParam height;
  cEftEasedParam axialSpeed;
  Vec3 rotationFrom;
  Vec3 rotationTo;
  std::uint8_t rotationCurve = 0;
  std::uint8_t rotationShape = 95;
  std::uint8_t unused302[2] = {};
  cEftEasedParam scaleSin{1.0f, 1.0f};
  cEftEasedParam scaleCos{1.0f, 1.0f};
  std::uint32_t innerColor[2] = {0x00FFFFFFu, 0x00FFFFFFu};
  std::uint32_t middleColor[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  std::uint32_t outerColor[2] = {0x00FFFFFFu, 0x00FFFFFFu};
  std::uint8_t colorCurve = 0;
  std::uint8_t colorShape = 95;
  std::int16_t arc = 360;
  std::uint8_t alphaWaves = 0;
  std::uint8_t unused357[3] = {};
  float middleRatio = 0.5f;
  cEftEasedParam shakeAmplitude;
  std::uint8_t shakeFrequency = 2;
  std::uint8_t unused377[3] = {};
  float shakeSpeed = 0.0f;
  std::uint8_t growthCurve = 0;
  std::uint8_t growthShape = 95;
  std::uint8_t unused386[2] = {};

  RingParam() {
    common.size = kSize;
    common.kind = 3;
  }
  // The block a RING task was made for; the loader keeps kind 3 blocks this long.
  static const RingParam& Of(const cEftParam& block) { return reinterpret_cast<const RingParam&>(block); }
  static RingParam& Of(cEftParam& block) { return reinterpret_cast<RingParam&>(block); }
};
static_assert(sizeof(RingParam) == RingParam::kSize && std::is_standard_layout_v<RingParam>);
static_assert(offsetof(RingParam, ringFlags) == 220 && offsetof(RingParam, innerRadius) == 228 &&
              offsetof(RingParam, rotationFrom) == 276 && offsetof(RingParam, scaleSin) == 304 &&
              offsetof(RingParam, innerColor) == 328 && offsetof(RingParam, colorCurve) == 352 &&
              offsetof(RingParam, arc) == 354 && offsetof(RingParam, middleRatio) == 360 &&
              offsetof(RingParam, shakeAmplitude) == 364 && offsetof(RingParam, shakeSpeed) == 380 &&
              offsetof(RingParam, growthCurve) == 384);

}  // namespace Ov
