#include "spark_demo_effect.h"

#include "effect_files.h"
#include "effect_spark_fields.h"

namespace vemra::assets {

Bytes SparkDemoEffect(const char* texture) {
  namespace e = eft::elect;
  namespace s = eft::spark;
  auto endless = [](std::uint8_t kind, float x, float y) {
    return EffectElement(kind)
        .Set<std::int16_t>(eft::kEmitDuration, -1)
        .Set<std::uint8_t>(eft::kBlendMode, 1)
        .Set<float>(eft::kOffset, x)
        .Set<float>(eft::kOffset + 4, y);
  };
  // Sparks flung up the screen (pixels grow downwards: the cone turns to -y) and pulled back down.
  auto burst = [&](float x) {
    return endless(7, x, 18.0f)
        .Set<float>(eft::kRotation, 90.0f)
        .Set<std::uint16_t>(eft::kPoolSize, 48)
        .Set<std::uint8_t>(eft::kEmitCount, 12)
        .Set<std::uint8_t>(eft::kIntervalMin, 12)
        .Set<std::uint8_t>(eft::kIntervalMax, 16)
        .Set<std::uint8_t>(s::kPointsMin, 5)
        .Set<std::uint8_t>(s::kPointsMax, 8)
        .Set<std::int16_t>(s::kKeep, 10)
        .Set<std::int16_t>(s::kKeep + 2, 16)
        .Set<std::int16_t>(s::kFadeOut, 6)
        .Set<std::int16_t>(s::kFadeOut + 2, 10)
        .Set<std::int16_t>(s::kAngleMin, 5)
        .Set<std::int16_t>(s::kAngleMax, 55)
        .Set<float>(s::kSpeedMin, 1.2f)
        .Set<float>(s::kSpeedMax, 2.0f)
        .Set<float>(s::kPull, 0.12f)
        .Set<float>(s::kPullChange, 0.0f);
  };
  EffectDefinition definition;
  definition.elements = {
      endless(6, -24.0f, -12.0f)  // bolts from a point, mostly to the right, every 3 frames, branching
          .Set<float>(eft::kRotation + 4, 90.0f)
          .Set<std::int16_t>(e::kSpinRange, 70)
          .Set<std::uint16_t>(eft::kPoolSize, 4)
          .Set<std::uint8_t>(eft::kIntervalMin, 3)
          .Set<std::uint8_t>(eft::kIntervalMax, 3)
          .Set<std::int16_t>(e::kBoltKeep, 2)
          .Set<std::int16_t>(e::kBoltKeep + 2, 3)
          .Set<float>(e::kBoltLength, 40.0f)
          .Set<float>(e::kBoltLength + 4, 52.0f)
          .Set<float>(e::kStartWidth, 1.5f)
          .Set<float>(e::kStartWidth + 4, 2.2f)
          .Set<float>(e::kEndWidth, 0.5f)
          .Set<float>(e::kEndWidth + 4, 0.8f)
          .Set<std::uint32_t>(e::kStartColor, 0xFFE0F0FFu)
          .Set<std::uint32_t>(e::kStartColor + 4, 0xFFE0F0FFu)
          .Set<std::uint32_t>(e::kEndColor, 0x806090FFu)
          .Set<std::uint32_t>(e::kEndColor + 4, 0x806090FFu),
      burst(-8.0f),  // plain polylines, yellow to red
      burst(24.0f)   // ribbons of the glow's middle column across their width, widest in the middle
          .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, EffectTextureId(texture))
          .Set<float>(eft::Slot(0) + eft::kU, 0.5f)
          .Set<float>(eft::Slot(0) + eft::kUScale, 0.0f)
          .Set<std::uint32_t>(s::kFlags, 0x2)
          .Set<float>(s::kFrontWidthMin, 0.8f)
          .Set<float>(s::kFrontWidthMax, 0.8f)
          .Set<float>(s::kEndWidthMin, 2.5f)
          .Set<float>(s::kEndWidthMax, 2.5f)
          .Set<std::uint32_t>(s::kFrontColorStart, 0xFFC0FFFFu)
          .Set<std::uint32_t>(s::kFrontColorEnd, 0xFF4080FFu)
          .Set<std::uint32_t>(s::kEndColorStart, 0x4060A0FFu)
          .Set<std::uint32_t>(s::kEndColorEnd, 0x002040FFu)};
  definition.textureNames.push_back(texture);
  return WriteEffectDefinition(definition);
}

}  // namespace vemra::assets
