#pragma once

// The kind parts (bytes 220 on) of the screen kinds' blocks: RIPPLE (kind 8), BLUR (kind 9) and FXLINE
// (kind 10). Every field sits at its natural alignment, so a block is the common header followed by one
// of these; the loaded bytes are read in place.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "effects/kinds/definition/eft_param.h"
#include "effects/runtime/math/color.h"

namespace Ov {

struct cEftRipplePart {
  static constexpr std::size_t kOffset = 220;
  static constexpr std::uint8_t kMinRing = 2;
  static constexpr std::uint8_t kMaxRing = 32;

  std::uint32_t kindFlags = 0;
  std::uint8_t plane = 0;
  std::uint8_t ringVertices = 24;
  std::uint8_t unused226[2] = {};
  float radiusStart = 100.0f;
  float radiusEnd = 100.0f;
  Color centerColor{0xFFFFFFFFu};
  Color ringColor{0xFFFFFFFFu};
  float amplitudeStart = 0.0f;
  float amplitudeEnd = 0.0f;
  float amplitudeMiddle = 0.3f;
  std::uint8_t amplitudeCurve = 3;
  std::uint8_t amplitudeShape = 95;
  std::uint8_t unused258[2] = {};
  float frequencyStart = 70.0f;
  float frequencyEnd = 70.0f;
  float frequencyMiddle = 70.0f;
  std::uint8_t frequencyCurve = 0;
  std::uint8_t frequencyShape = 95;
  std::uint8_t unused274[2] = {};
  float phaseStep = -0.05f;
};
static_assert(sizeof(cEftRipplePart) == 280 - cEftRipplePart::kOffset);
static_assert(offsetof(cEftRipplePart, radiusStart) == 228 - 220 &&
              offsetof(cEftRipplePart, amplitudeCurve) == 256 - 220 &&
              offsetof(cEftRipplePart, frequencyCurve) == 272 - 220 &&
              offsetof(cEftRipplePart, phaseStep) == 276 - 220);

struct cEftBlurPart {
  static constexpr std::size_t kOffset = 220;

  Color color{0xE0FFFFFFu};
  float reachLeft = 1.01f;
  float reachTop = 1.01f;
  float reachRight = 1.01f;
  float reachBottom = 1.01f;
};
static_assert(sizeof(cEftBlurPart) == 240 - cEftBlurPart::kOffset);

struct cEftFxLinePart {
  static constexpr std::size_t kOffset = 220;
  // Kind flags: bit 0 the centre mode, bits 1 and 2 the line form.
  static constexpr std::uint8_t kProjectedCenter = 1u << 0;
  enum Form : std::uint8_t { kFocusWedges = 0, kSpeedLines = 1 };

  std::uint8_t kindFlags = 0;
  std::uint8_t unused221[3] = {};
  float density = 1.0f;
  float halfAngleMin = 0.2f;
  float halfAngleMax = 1.0f;
  float innerRadiusMin = 150.0f;
  float innerRadiusMax = 400.0f;
  float rotation = 0.0f;
  Color innerColor{0xFF000000u};
  Color outerColor{0xFF000000u};

  std::uint8_t form() const { return std::uint8_t((kindFlags >> 1) & 3); }
};
static_assert(sizeof(cEftFxLinePart) == 256 - cEftFxLinePart::kOffset);
static_assert(offsetof(cEftFxLinePart, innerColor) == 248 - 220);

// The kind part of a block of that kind (whose size the loader checked).
template <class Part>
const Part& KindPart(const cEftParam& block) {
  static_assert(std::is_trivially_copyable_v<Part> && alignof(Part) <= 8);
  return *reinterpret_cast<const Part*>(reinterpret_cast<const std::uint8_t*>(&block) + Part::kOffset);
}
template <class Part>
Part& KindPart(cEftParam& block) {
  return *reinterpret_cast<Part*>(reinterpret_cast<std::uint8_t*>(&block) + Part::kOffset);
}

}  // namespace Ov
