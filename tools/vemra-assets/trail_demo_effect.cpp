#include "trail_demo_effect.h"

#include <cmath>
#include <cstdint>

#include "effect_files.h"
#include "effect_trail_fields.h"

namespace vemra::assets {

Rgba WaveOffsets(std::uint32_t size) {
  Rgba wave(size, size);
  constexpr float kTurn = 6.2831853f;
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x) {
      std::uint8_t* p = wave.At(x, y);
      p[0] = std::uint8_t(std::lround(127.5f + 127.5f * std::sin(kTurn * float(x) / float(size))));
      p[1] = std::uint8_t(std::lround(127.5f + 127.5f * std::sin(kTurn * float(y) / float(size))));
      p[2] = 0;
      p[3] = 255;
    }
  return wave;
}

Bytes TrailDemoEffect(const char* waveTexture) {
  namespace e = eft;
  namespace s = eft::spiral;
  namespace z = eft::zanbbd;
  constexpr std::uint8_t kSpiral = 5, kZanbbd = 11, kZanplu = 12;
  EffectDefinition definition;

  // Seven ribbons launched together, 360/7 degrees apart, relaunched when they have faded. Tilted most
  // of a quarter turn about x, the axis they rise along points up the screen and their circles show as
  // flat ellipses.
  FieldBlock spiral = EffectElement(kSpiral)
                          .Set<float>(e::kOffset, -14.0f)
                          .Set<float>(e::kOffset + 4, 34.0f)
                          .Set<std::int16_t>(e::kFadeIn, 4)
                          .Set<std::int16_t>(e::kKeep, 36)
                          .Set<std::int16_t>(e::kFadeOut, 20)
                          .Set<std::uint16_t>(e::kPoolSize, 14)
                          .Set<std::int16_t>(e::kEmitDuration, -1)
                          .Set<std::uint8_t>(e::kEmitCount, 7)
                          .Set<std::uint8_t>(e::kIntervalMin, 64)
                          .Set<std::uint8_t>(e::kIntervalMax, 64)
                          .Set<std::int16_t>(s::kTiltX, 65)
                          .Set<std::int16_t>(s::kAngleStep, 51)
                          .Set<float>(s::kRiseSpeedMin, 1.2f)
                          .Set<float>(s::kRiseSpeedMax, 1.2f)
                          .Set<float>(s::kOrbitRadiusFrom, 6.0f)
                          .Set<float>(s::kOrbitRadiusTo, 12.0f)
                          .Set<float>(s::kAngularSpeedMin, 9.0f)
                          .Set<float>(s::kAngularSpeedMax, 9.0f)
                          .Set<float>(s::kHeadWidthFrom, 1.0f)
                          .Set<float>(s::kHeadWidthTo, 1.0f)
                          .Set<float>(s::kTailWidthFrom, 3.0f)
                          .Set<float>(s::kTailWidthTo, 3.0f)
                          .Set<std::uint32_t>(s::kCenterColorHead, 0xFFFFF0B0u)
                          .Set<std::uint32_t>(s::kCenterColorTail, 0x00FF6020u)
                          .Set<std::uint32_t>(s::kEdgeColorHead, 0x80FFC060u)
                          .Set<std::uint32_t>(s::kEdgeColorTail, 0x00FF4000u);
  for (std::size_t range : {s::kTiltRangeX, s::kTiltRangeZ, s::kTiltRangeY})
    spiral.Set<std::uint8_t>(range, 0);
  definition.elements.push_back(spiral);

  // A trail that stays where it is put: its points slide down the screen by the flow, the cap rounds
  // its head.
  auto trail = [&](float x) {
    return EffectElement(kZanbbd)
        .Set<std::int16_t>(e::kFadeIn, 0)
        .Set<std::int16_t>(e::kKeep, -1)
        .Set<float>(e::kOffset, x)
        .Set<float>(e::kOffset + 4, -34.0f)
        .Set<std::uint8_t>(z::kSegments, 12)
        .Set<float>(z::kHeadWidth, 6.0f)
        .Set<float>(z::kFarWidth, 1.0f)
        .Set<float>(z::kFlow, 4.0f);
  };
  definition.elements.push_back(trail(10.0f)
                                    .Set<std::uint32_t>(z::kFlags, 0x4)  // the cap
                                    .Set<std::uint32_t>(z::kCenterHead, 0xFFFFFFFFu)
                                    .Set<std::uint32_t>(z::kCenterFar, 0x2080C0FFu)
                                    .Set<std::uint32_t>(z::kEdgeHead, 0x8040A0FFu)
                                    .Set<std::uint32_t>(z::kEdgeFar, 0x002060FFu));
  // The distortion form: the vertex alpha weights the bending, so the whole trail bends at full strength.
  // Over the pillar at the right of the area.
  definition.elements.push_back(
      trail(36.0f)
          .Set<std::uint32_t>(z::kFlags, 0x80)
          .Set<float>(z::kHeadWidth, 10.0f)
          .Set<float>(z::kFarWidth, 6.0f)
          .Set<std::uint8_t>(e::kBlendMode, 0)
          .Set<std::uint32_t>(z::kEdgeHead, 0xFFFFFFFFu)
          .Set<std::uint32_t>(z::kEdgeFar, 0xFFFFFFFFu)
          .Set<std::uint32_t>(e::Slot(0) + e::kTextureId, EffectTextureId(waveTexture))
          .Set<float>(e::Slot(0) + e::kUScale, 4.0f)
          .Set<float>(e::Slot(0) + e::kVScale, 10.0f)
          .Set<float>(e::Slot(0) + e::kFactorC, 0.004f));
  definition.elements.push_back(EffectElement(kZanplu));
  definition.textureNames.push_back(waveTexture);
  return WriteEffectDefinition(definition);
}

}  // namespace vemra::assets
