#pragma once

// The SHINE element's block (kind 2, 284 bytes): the common header, then the disc's plane and rim
// count, its length over the life, eased width and height factors, centre and rim colours and the
// flicker. Laid out at natural alignment, so a loaded block is read in place.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "effects/kinds/definition/eft_param.h"
#include "effects/kinds/geometry/eased_param.h"

namespace Ov {

struct ShineParam {
  static constexpr std::uint16_t kSize = 284;
  static constexpr std::uint8_t kMaxRays = 32;
  static constexpr std::uint8_t kPlanes = 7;
  enum Flicker : std::uint8_t { kNoFlicker = 0, kPingPong = 1, kSaw = 2, kRandom = 3 };

  cEftParam common;
  std::uint32_t unused220 = 0;
  std::uint8_t plane = 0;
  std::uint8_t rays = 16;
  std::uint8_t unused226[2] = {};
  float lengthFrom = 100.0f;
  float lengthTo = 100.0f;
  cEftEasedParam widthScale{1.0f, 1.0f};
  cEftEasedParam heightScale{1.0f, 1.0f};
  std::uint32_t centerColor[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  std::uint32_t rimColor[2] = {0x00FFFFFFu, 0x00FFFFFFu};
  std::uint8_t colorCurve = 0;
  std::uint8_t colorShape = 95;
  std::uint8_t flickerMode = kNoFlicker;
  std::uint8_t flickerPeriod = 30;
  std::uint8_t flickerDepth = 100;
  std::uint8_t unused281[3] = {};

  ShineParam() {
    common.size = kSize;
    common.kind = 2;
  }
  static const ShineParam& Of(const cEftParam& block) { return reinterpret_cast<const ShineParam&>(block); }
  static ShineParam& Of(cEftParam& block) { return reinterpret_cast<ShineParam&>(block); }
};
static_assert(sizeof(ShineParam) == ShineParam::kSize && std::is_standard_layout_v<ShineParam>);
static_assert(offsetof(ShineParam, plane) == 224 && offsetof(ShineParam, lengthFrom) == 228 &&
              offsetof(ShineParam, widthScale) == 236 && offsetof(ShineParam, heightScale) == 248 &&
              offsetof(ShineParam, centerColor) == 260 && offsetof(ShineParam, rimColor) == 268 &&
              offsetof(ShineParam, colorCurve) == 276 && offsetof(ShineParam, flickerMode) == 278 &&
              offsetof(ShineParam, flickerDepth) == 280);

}  // namespace Ov
