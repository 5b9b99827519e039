#pragma once

// The spark kinds' own fields in an effect element (ELECT 6, SPARK 7) and their defaults, which
// EffectElement writes over the common ones.

#include <cstddef>
#include <cstdint>

namespace vemra::assets {

namespace eft::elect {
inline constexpr std::size_t kBoltFadeIn = 236, kBoltKeep = 240, kBoltFadeOut = 244;  // i16 min, max
inline constexpr std::size_t kStartRadius = 248;
inline constexpr std::size_t kSpinRange = 252;   // i16 degrees
inline constexpr std::size_t kBoltLength = 256;  // min, max
inline constexpr std::size_t kBendAngle = 264;
inline constexpr std::size_t kStartWidth = 268, kEndWidth = 276;  // min, max
inline constexpr std::size_t kStartColor = 284, kEndColor = 292;  // from, to: 0xAARRGGBB
}  // namespace eft::elect

namespace eft::spark {
inline constexpr std::size_t kFlags = 236;  // bit 1 width profile, 2 u by point count, 3 collision
inline constexpr std::size_t kFadeIn = 240, kKeep = 244, kFadeOut = 248;  // i16 lowest, highest
inline constexpr std::size_t kPointsMin = 252, kPointsMax = 253;
inline constexpr std::size_t kLaunchRadius = 256;
inline constexpr std::size_t kAngleMin = 260, kAngleMax = 262;  // i16 degrees from local +z
inline constexpr std::size_t kSpeedMin = 264, kSpeedMax = 268;
inline constexpr std::size_t kAcceleration = 272;
inline constexpr std::size_t kPull = 276;
inline constexpr std::size_t kPullMode = 280;
inline constexpr std::size_t kPullChange = 284;
inline constexpr std::size_t kFrontWidthMin = 288, kFrontWidthMax = 292;
inline constexpr std::size_t kEndWidthMin = 296, kEndWidthMax = 300;
inline constexpr std::size_t kEndColorStart = 304, kEndColorEnd = 308;
inline constexpr std::size_t kFrontColorStart = 312, kFrontColorEnd = 316;
}  // namespace eft::spark

template <class Block>
void SetSparkDefaults(Block& block, std::uint8_t kind) {
  constexpr std::size_t kFadeIn = 166, kKeep = 168, kFadeOut = 170;
  constexpr std::size_t kPoolSize = 220, kEmitDuration = 224, kEmitCount = 226, kInterval = 227;
  if (kind == 6) {
    namespace e = eft::elect;
    block.template Set<std::int16_t>(kFadeIn, 0).template Set<std::int16_t>(kKeep, 0);
    block.template Set<std::int16_t>(kFadeOut, 0);
    block.template Set<std::uint16_t>(kPoolSize, 2).template Set<std::int16_t>(kEmitDuration, 60);
    block.template Set<std::uint8_t>(kInterval, 2).template Set<std::uint8_t>(kInterval + 1, 2);
    block.template Set<std::int16_t>(e::kBoltKeep, 1).template Set<std::int16_t>(e::kBoltKeep + 2, 1);
    block.template Set<std::int16_t>(e::kBoltFadeOut, 2).template Set<std::int16_t>(e::kBoltFadeOut + 2, 2);
    block.template Set<std::int16_t>(e::kSpinRange, 180);
    block.template Set<float>(e::kBoltLength, 300.0f).template Set<float>(e::kBoltLength + 4, 300.0f);
    block.template Set<float>(e::kBendAngle, 45.0f);
    block.template Set<float>(e::kStartWidth, 5.0f).template Set<float>(e::kStartWidth + 4, 10.0f);
    block.template Set<float>(e::kEndWidth + 4, 5.0f);
    block.template Set<std::uint32_t>(e::kStartColor, 0xFFFFFFFFu)
        .template Set<std::uint32_t>(e::kStartColor + 4, 0xFFFFFFFFu);
    block.template Set<std::uint32_t>(e::kEndColor, 0x00FFFFFFu)
        .template Set<std::uint32_t>(e::kEndColor + 4, 0x00FFFFFFu);
  } else if (kind == 7) {
    namespace s = eft::spark;
    block.template Set<std::int16_t>(kFadeIn, 0).template Set<std::int16_t>(kKeep, 0);
    block.template Set<std::int16_t>(kFadeOut, 0);
    block.template Set<std::uint16_t>(kPoolSize, 16).template Set<std::uint8_t>(kEmitCount, 16);
    block.template Set<std::uint8_t>(kInterval, 2).template Set<std::uint8_t>(kInterval + 1, 4);
    block.template Set<std::int16_t>(s::kKeep, 2).template Set<std::int16_t>(s::kKeep + 2, 4);
    block.template Set<std::int16_t>(s::kFadeOut, 4).template Set<std::int16_t>(s::kFadeOut + 2, 20);
    block.template Set<std::uint8_t>(s::kPointsMin, 4).template Set<std::uint8_t>(s::kPointsMax, 12);
    block.template Set<std::int16_t>(s::kAngleMin, 30).template Set<std::int16_t>(s::kAngleMax, 75);
    block.template Set<float>(s::kSpeedMin, 20.0f).template Set<float>(s::kSpeedMax, 20.0f);
    block.template Set<float>(s::kPullChange, -0.1f);
    block.template Set<std::uint32_t>(s::kEndColorStart, 0x00FF9600u)
        .template Set<std::uint32_t>(s::kEndColorEnd, 0x00FF0000u);
    block.template Set<std::uint32_t>(s::kFrontColorStart, 0xFFFFFA70u)
        .template Set<std::uint32_t>(s::kFrontColorEnd, 0xFFFF0000u);
  }
}

}  // namespace vemra::assets
