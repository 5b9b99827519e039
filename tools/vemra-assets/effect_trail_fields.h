#pragma once

// The trail kinds' own fields in an effect element (SPIRAL 5, ZANBBD 11, ZANPLU 12) and their
// defaults, which EffectElement writes over the common ones.

#include <cstddef>
#include <cstdint>

namespace vemra::assets {

namespace eft::spiral {
inline constexpr std::size_t kFlags = 236;
inline constexpr std::size_t kTiltX = 240, kTiltZ = 242, kTiltY = 244;  // i16 degrees
inline constexpr std::size_t kTiltRangeX = 246, kTiltRangeZ = 247, kTiltRangeY = 248;
inline constexpr std::size_t kPointsMin = 249, kPointsMax = 250;
inline constexpr std::size_t kSubsteps = 251;
inline constexpr std::size_t kSideMode = 252;
inline constexpr std::size_t kRiseSpeedMin = 256, kRiseSpeedMax = 260;
inline constexpr std::size_t kOrbitRadiusFrom = 264, kOrbitRadiusTo = 268, kOrbitRadiusCurve = 272;
inline constexpr std::size_t kSpread = 276;
inline constexpr std::size_t kStartAngle = 280, kAngleStep = 282;  // i16 degrees
inline constexpr std::size_t kAngularSpeedMin = 284, kAngularSpeedMax = 288;
inline constexpr std::size_t kHeadWidthFrom = 292, kHeadWidthTo = 296, kHeadWidthCurve = 300;
inline constexpr std::size_t kTailWidthFrom = 304, kTailWidthTo = 308, kTailWidthCurve = 312;
inline constexpr std::size_t kCenterColorHead = 316, kCenterColorTail = 320;
inline constexpr std::size_t kEdgeColorHead = 324, kEdgeColorTail = 328;
}  // namespace eft::spiral

namespace eft::zanbbd {
inline constexpr std::size_t kFlags = 220;
inline constexpr std::size_t kSegments = 224, kSubdivisions = 225;
inline constexpr std::size_t kHeadWidth = 228, kFarWidth = 232;
inline constexpr std::size_t kCenterHead = 236, kCenterFar = 240, kEdgeHead = 244, kEdgeFar = 248;
inline constexpr std::size_t kFlow = 252;
}  // namespace eft::zanbbd

namespace eft::zanplu {
inline constexpr std::size_t kFlags = 220;
inline constexpr std::size_t kSegments = 224, kSubdivisions = 225;
inline constexpr std::size_t kWidthRatio = 228, kDrift = 232, kFlow = 236;
inline constexpr std::size_t kColors = 240;  // eight colours
}  // namespace eft::zanplu

template <class Block>
void SetTrailDefaults(Block& block, std::uint8_t kind) {
  if (kind == 5) {
    namespace s = eft::spiral;
    block.template Set<std::uint16_t>(220, 7).template Set<std::int16_t>(224, 60);  // pool, emitDuration
    block.template Set<std::uint8_t>(227, 10).template Set<std::uint8_t>(228, 10);  // intervals
    for (std::size_t range : {s::kTiltRangeX, s::kTiltRangeZ, s::kTiltRangeY})
      block.template Set<std::uint8_t>(range, 180);
    block.template Set<std::uint8_t>(s::kPointsMin, 16).template Set<std::uint8_t>(s::kPointsMax, 16);
    block.template Set<std::uint8_t>(s::kSubsteps, 1);
    block.template Set<float>(s::kOrbitRadiusFrom, 50.0f).template Set<float>(s::kOrbitRadiusTo, 200.0f);
    block.template Set<float>(s::kAngularSpeedMin, 8.0f).template Set<float>(s::kAngularSpeedMax, 8.0f);
    block.template Set<float>(s::kTailWidthFrom, 15.0f).template Set<float>(s::kTailWidthTo, 15.0f);
    for (std::size_t curve : {s::kOrbitRadiusCurve, s::kHeadWidthCurve, s::kTailWidthCurve})
      block.template Set<std::uint8_t>(curve + 1, 95);  // the shape byte after the curve
    block.template Set<std::uint32_t>(s::kCenterColorHead, 0xFFFFFFFFu);
    for (std::size_t color : {s::kCenterColorTail, s::kEdgeColorHead, s::kEdgeColorTail})
      block.template Set<std::uint32_t>(color, 0x00FFFFFFu);
  } else if (kind == 11) {
    namespace z = eft::zanbbd;
    block.template Set<std::uint8_t>(z::kSegments, 16).template Set<std::uint8_t>(z::kSubdivisions, 1);
    block.template Set<float>(z::kHeadWidth, 30.0f);
    block.template Set<std::uint32_t>(z::kCenterHead, 0xFFFFFFFFu)
        .template Set<std::uint32_t>(z::kCenterFar, 0xFFFFFFFFu);
    block.template Set<std::uint32_t>(z::kEdgeHead, 0x00FFFFFFu)
        .template Set<std::uint32_t>(z::kEdgeFar, 0x00FFFFFFu);
  } else if (kind == 12) {
    namespace z = eft::zanplu;
    block.template Set<std::uint8_t>(z::kSegments, 16).template Set<std::uint8_t>(z::kSubdivisions, 1);
    block.template Set<float>(z::kWidthRatio, 1.0f);
    for (std::size_t i = 0; i < 8; ++i)
      block.template Set<std::uint32_t>(z::kColors + 4 * i, i < 2 ? 0xFFFFFFFFu : 0x00FFFFFFu);
  }
}

}  // namespace vemra::assets
