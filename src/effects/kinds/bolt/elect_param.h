#pragma once

// The ELECT element's block (kind 6, 300 bytes): the common header, the emitter part, then the ranges a
// bolt draws its times, length, bend, widths and colours from. Laid out at natural alignment, so a
// loaded block is read in place. The constructor holds the kind's defaults.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "effects/kinds/definition/eft_param.h"

namespace Ov {

struct ElectParam {
  static constexpr std::uint16_t kSize = 300;
  // Four ribbons (a root and three branches) a bolt; the shared index buffer holds 64 ribbons.
  static constexpr std::uint16_t kMaxPool = 16;

  cEftParam common;
  cEftEmitPart emit;
  std::int16_t boltFadeIn[2] = {0, 0};
  std::int16_t boltKeep[2] = {1, 1};
  std::int16_t boltFadeOut[2] = {2, 2};
  float startRadius = 0.0f;
  std::int16_t spinRange = 180;
  std::uint8_t unused254[2] = {};
  float boltLength[2] = {300.0f, 300.0f};
  float bendAngle = 45.0f;
  float startWidth[2] = {5.0f, 10.0f};
  float endWidth[2] = {0.0f, 5.0f};
  std::uint32_t startColor[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};  // from, to of the colour sweep
  std::uint32_t endColor[2] = {0x00FFFFFFu, 0x00FFFFFFu};

  ElectParam() {
    common.size = kSize;
    common.kind = 6;
    common.fadeIn = common.keep = common.fadeOut = 0;
    emit.poolSize = 2;
    emit.emitDuration = 60;
    emit.intervalMin = emit.intervalMax = 2;
  }
  // The block an ELECT task was made for; the loader keeps kind 6 blocks this long.
  static const ElectParam& Of(const cEftParam& block) { return reinterpret_cast<const ElectParam&>(block); }
  static ElectParam& Of(cEftParam& block) { return reinterpret_cast<ElectParam&>(block); }
};
static_assert(sizeof(ElectParam) == ElectParam::kSize && std::is_standard_layout_v<ElectParam>);
static_assert(offsetof(ElectParam, emit) == 220 && offsetof(ElectParam, boltFadeIn) == 236 &&
              offsetof(ElectParam, startRadius) == 248 && offsetof(ElectParam, spinRange) == 252 &&
              offsetof(ElectParam, boltLength) == 256 && offsetof(ElectParam, bendAngle) == 264 &&
              offsetof(ElectParam, startWidth) == 268 && offsetof(ElectParam, endWidth) == 276 &&
              offsetof(ElectParam, startColor) == 284 && offsetof(ElectParam, endColor) == 292);

}  // namespace Ov
