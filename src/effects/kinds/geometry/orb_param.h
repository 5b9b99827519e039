#pragma once

// The ORB element's block (kind 4, 288 bytes): the common header, then the grid's counts, the size
// sweep of both radii, coverage and twist, three colours with their own loop, and the eased lift.
// Laid out at natural alignment, so a loaded block is read in place.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "effects/kinds/definition/eft_param.h"
#include "effects/kinds/geometry/eased_param.h"

namespace Ov {

enum OrbFlags : std::uint32_t {
  kOrbPlacement = 3u << 0,  // 0 (or 3) centred, 1 hanging below the origin, 2 sitting on it
  kOrbClearTop = 1u << 2,
  kOrbClearBottom = 1u << 3,
};

struct OrbParam {
  static constexpr std::uint16_t kSize = 288;

  cEftParam common;
  std::uint32_t orbFlags = 0;
  std::uint8_t slices = 16;
  std::uint8_t stacks = 16;
  std::uint8_t unused226[2] = {};
  float radius[2] = {100.0f, 100.0f};
  float verticalRadius[2] = {100.0f, 100.0f};
  std::uint8_t sizeCurve = 0;
  std::uint8_t sizeShape = 95;
  std::uint8_t coverage = 100;
  std::int8_t twist = 0;
  std::uint32_t topColor[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  std::uint32_t middleColor[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  std::uint32_t bottomColor[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  std::uint8_t colorLoop = 1;
  std::uint8_t colorCurve = 0;
  std::uint8_t colorShape = 95;
  std::uint8_t unused275 = 0;
  cEftEasedParam lift;

  OrbParam() {
    common.size = kSize;
    common.kind = 4;
  }
  static const OrbParam& Of(const cEftParam& block) { return reinterpret_cast<const OrbParam&>(block); }
};
static_assert(sizeof(OrbParam) == OrbParam::kSize && std::is_standard_layout_v<OrbParam>);
static_assert(offsetof(OrbParam, slices) == 224 && offsetof(OrbParam, radius) == 228 &&
              offsetof(OrbParam, sizeCurve) == 244 && offsetof(OrbParam, twist) == 247 &&
              offsetof(OrbParam, topColor) == 248 && offsetof(OrbParam, colorLoop) == 272 &&
              offsetof(OrbParam, lift) == 276);

}  // namespace Ov
