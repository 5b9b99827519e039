#pragma once

// The SPARK element's block (kind 7, 320 bytes): the common header, the emitter part, then the ranges a
// spark draws its times, trail length, launch cone, speed and widths from, its pull and its colours.
// Laid out at natural alignment, so a loaded block is read in place. The constructor holds the kind's
// defaults.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "effects/kinds/definition/eft_param.h"

namespace Ov {

enum SparkFlags : std::uint32_t {
  kSparkWidthProfile = 1u << 1,  // front width at both ends, end width in the middle
  kSparkUByPointCount = 1u << 2,
  kSparkCollides = 1u << 3,
};

struct SparkParam {
  static constexpr std::uint16_t kSize = 320;
  // The ring of trail points holds up to 128.
  static constexpr std::uint8_t kMaxPoints = 128;

  cEftParam common;
  cEftEmitPart emit;
  std::uint32_t sparkFlags = 0;
  std::int16_t fadeIn[2] = {0, 0};  // lowest, highest
  std::int16_t keep[2] = {2, 4};
  std::int16_t fadeOut[2] = {4, 20};
  std::uint8_t points[2] = {4, 12};
  std::uint8_t unused254[2] = {};
  float launchRadius = 0.0f;
  std::int16_t launchAngle[2] = {30, 75};  // degrees from local +z
  float speed[2] = {20.0f, 20.0f};
  float acceleration = 0.0f;
  float pull = 0.0f;
  std::uint8_t pullMode = 0;  // 0 world +y, 1 against the launch direction about local z
  std::uint8_t unused281[3] = {};
  float pullChange = -0.1f;
  float frontWidth[2] = {0.0f, 0.0f};
  float endWidth[2] = {0.0f, 0.0f};
  std::uint32_t endColor[2] = {0x00FF9600u, 0x00FF0000u};  // at launch, at the end of life
  std::uint32_t frontColor[2] = {0xFFFFFA70u, 0xFFFF0000u};

  SparkParam() {
    common.size = kSize;
    common.kind = 7;
    common.fadeIn = common.keep = common.fadeOut = 0;
    emit.poolSize = 16;
    emit.emitCount = 16;
    emit.intervalMin = 2;
    emit.intervalMax = 4;
  }
  // The block a SPARK task was made for; the loader keeps kind 7 blocks this long.
  static const SparkParam& Of(const cEftParam& block) { return reinterpret_cast<const SparkParam&>(block); }
  static SparkParam& Of(cEftParam& block) { return reinterpret_cast<SparkParam&>(block); }
};
static_assert(sizeof(SparkParam) == SparkParam::kSize && std::is_standard_layout_v<SparkParam>);
static_assert(offsetof(SparkParam, sparkFlags) == 236 && offsetof(SparkParam, fadeIn) == 240 &&
              offsetof(SparkParam, points) == 252 && offsetof(SparkParam, launchRadius) == 256 &&
              offsetof(SparkParam, launchAngle) == 260 && offsetof(SparkParam, speed) == 264 &&
              offsetof(SparkParam, acceleration) == 272 && offsetof(SparkParam, pull) == 276 &&
              offsetof(SparkParam, pullMode) == 280 && offsetof(SparkParam, pullChange) == 284 &&
              offsetof(SparkParam, frontWidth) == 288 && offsetof(SparkParam, endWidth) == 296 &&
              offsetof(SparkParam, endColor) == 304 && offsetof(SparkParam, frontColor) == 312);

}  // namespace Ov
