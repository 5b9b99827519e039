#include "effect_files.h"

#include "effect_trail_fields.h"
#include "effect_spark_fields.h"

#include <algorithm>
#include <stdexcept>

namespace vemra::assets {
namespace {

constexpr std::uint16_t kBlockSizes[13] = {0, 472, 284, 388, 288, 332, 300, 320, 280, 240, 256, 256, 272};

bool IsEmitter(std::uint8_t kind) { return kind == 1 || kind == 5 || kind == 6 || kind == 7; }

// The PARTICLE block's own defaults on top of the common and emitter ones.
void SetParticleDefaults(FieldBlock& block) {
  using namespace eft;
  block.Set<std::int16_t>(kFadeIn, 0).Set<std::int16_t>(kKeep, 0);
  block.Set<std::uint16_t>(kPoolSize, 16).Set<std::int16_t>(kEmitDuration, 60);
  block.Set<std::uint8_t>(kIntervalMin, 4).Set<std::uint8_t>(kIntervalMax, 4);
  block.Set<std::uint8_t>(kShapeAndDirection, 0x30).Set<std::uint16_t>(kMoveFrames, 60);
  for (std::size_t curve : {kMoveCurve, kTurnCurve})
    block.Set<std::uint8_t>(curve, 0).Set<std::uint8_t>(curve + 1, 63);
  for (std::size_t curve : {kColorCurve, kSpeedCurve, kWidthCurve, kHeightCurve})
    block.Set<std::uint8_t>(curve, 2).Set<std::uint8_t>(curve + 1, 63);
  for (std::size_t spin : {kSpinX, kSpinX + 6, kSpinX + 12}) block.Set<std::uint8_t>(spin + 5, 63);
  block.Set<std::int16_t>(kKeepMin, 30).Set<std::int16_t>(kKeepMin + 2, 30);
  block.Set<std::int16_t>(kFadeOutMin, 30).Set<std::int16_t>(kFadeOutMin + 2, 30);
  block.Set<std::uint8_t>(kPrimAndOrientation, 3).Set<std::uint8_t>(kAxisAndAnchorU, 0x10);
  block.Set<std::uint8_t>(kAnchorV, 1);
  for (std::size_t color : {kColorStart, kColorEnd, kColorMid}) block.Set<std::uint32_t>(color, 0xFFFFFFFFu);
  block.Set<std::uint8_t>(kPulseFrames, 10).Set<float>(kSpeedFrom, 8.0f);
  for (std::size_t size : {kWidthStart, kHeightStart}) {
    block.Set<float>(size, 20.0f).Set<float>(size + 4, 2.0f).Set<float>(size + 8, 10.0f);
  }
}

void SetSlotDefaults(FieldBlock& block, int slot) {
  const std::size_t at = eft::Slot(slot);
  block.Set<float>(at + eft::kUScale, 1.0f).Set<float>(at + eft::kVScale, 1.0f);
  block.Set<std::uint8_t>(at + eft::kColumns, 4).Set<std::uint8_t>(at + eft::kRows, 4);
  block.Set<std::uint8_t>(at + eft::kFramesPerCell, 1).Set<std::uint8_t>(at + 34, 1);
  block.Set<float>(at + eft::kFactorA, 1.0f).Set<float>(at + eft::kFactorB, 1.0f);
  block.Set<float>(at + eft::kFactorC, slot == 2 ? 0.2f : 1.0f);
  block.Set<std::uint8_t>(at + eft::kThresholdShape, 63);
}

// An eased scalar from `from` to `to`, linear, with the shape byte most blocks default to.
void SetEased(FieldBlock& block, std::size_t at, float from, float to) {
  block.Set<float>(at, from).Set<float>(at + eft::kEasedTo, to).Set<std::uint8_t>(at + eft::kEasedShape, 95);
}

void SetRingDefaults(FieldBlock& block) {
  block.Set<std::uint8_t>(eft::kRingDivisions, 32);
  SetEased(block, eft::kRingInnerRadius, 50, 200);
  SetEased(block, eft::kRingOuterRadius, 100, 200);
  SetEased(block, eft::kRingHeight, 0, 0);
  SetEased(block, eft::kRingAxialSpeed, 0, 0);
  block.Set<std::uint8_t>(eft::kRingRotationCurve + 1, 95);
  SetEased(block, eft::kRingScaleSin, 1, 1);
  SetEased(block, eft::kRingScaleCos, 1, 1);
  for (std::size_t at : {eft::kRingInnerColor, eft::kRingOuterColor})
    block.Set<std::uint32_t>(at, 0x00FFFFFF).Set<std::uint32_t>(at + 4, 0x00FFFFFF);
  block.Set<std::uint32_t>(eft::kRingMiddleColor, 0xFFFFFFFF)
      .Set<std::uint32_t>(eft::kRingMiddleColor + 4, 0xFFFFFFFF);
  block.Set<std::uint8_t>(eft::kRingColorCurve + 1, 95).Set<std::int16_t>(eft::kRingArc, 360);
  block.Set<float>(eft::kRingMiddleRatio, 0.5f);
  SetEased(block, eft::kRingShakeAmplitude, 0, 0);
  block.Set<std::uint8_t>(eft::kRingShakeFrequency, 2).Set<std::uint8_t>(eft::kRingGrowthCurve + 1, 95);
}

void SetShineDefaults(FieldBlock& block) {
  block.Set<std::uint8_t>(eft::kShineRays, 16);
  block.Set<float>(eft::kShineLength, 100).Set<float>(eft::kShineLength + 4, 100);
  SetEased(block, eft::kShineWidthScale, 1, 1);
  SetEased(block, eft::kShineHeightScale, 1, 1);
  block.Set<std::uint32_t>(eft::kShineCenterColor, 0xFFFFFFFF)
      .Set<std::uint32_t>(eft::kShineCenterColor + 4, 0xFFFFFFFF);
  block.Set<std::uint32_t>(eft::kShineRimColor, 0x00FFFFFF)
      .Set<std::uint32_t>(eft::kShineRimColor + 4, 0x00FFFFFF);
  block.Set<std::uint8_t>(eft::kShineColorCurve + 1, 95);
  block.Set<std::uint8_t>(eft::kShineFlickerPeriod, 30).Set<std::uint8_t>(eft::kShineFlickerDepth, 100);
}

void SetOrbDefaults(FieldBlock& block) {
  block.Set<std::uint8_t>(eft::kOrbSlices, 16).Set<std::uint8_t>(eft::kOrbStacks, 16);
  for (std::size_t at : {eft::kOrbRadius, eft::kOrbVerticalRadius})
    block.Set<float>(at, 100).Set<float>(at + 4, 100);
  block.Set<std::uint8_t>(eft::kOrbSizeCurve + 1, 95).Set<std::uint8_t>(eft::kOrbCoverage, 100);
  for (std::size_t at : {eft::kOrbTopColor, eft::kOrbMiddleColor, eft::kOrbBottomColor})
    block.Set<std::uint32_t>(at, 0xFFFFFFFF).Set<std::uint32_t>(at + 4, 0xFFFFFFFF);
  block.Set<std::uint8_t>(eft::kOrbColorLoop, 1).Set<std::uint8_t>(eft::kOrbColorCurve + 1, 95);
  SetEased(block, eft::kOrbLift, 0, 0);
}

// RIPPLE, BLUR and FXLINE: their header changes and kind parts.
void SetScreenKindDefaults(FieldBlock& block, std::uint8_t kind) {
  switch (kind) {
    case 8:
      block.Set<std::int16_t>(eft::kFadeIn, 0)
          .Set<std::int16_t>(eft::kKeep, 60)
          .Set<std::int16_t>(eft::kFadeOut, 0);
      block.Set<std::uint8_t>(eft::kBlendMode, 2).Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 2);
      block.Set<std::uint8_t>(eft::kRippleVertices, 24);
      block.Set<float>(eft::kRippleRadiusStart, 100.0f).Set<float>(eft::kRippleRadiusEnd, 100.0f);
      block.Set<std::uint32_t>(eft::kRippleCenterColor, 0xFFFFFFFFu);
      block.Set<std::uint32_t>(eft::kRippleRingColor, 0xFFFFFFFFu);
      block.Set<float>(eft::kRippleAmplitudeMiddle, 0.3f).Set<std::uint8_t>(eft::kRippleAmplitudeCurve, 3);
      block.Set<std::uint8_t>(eft::kRippleAmplitudeShape, 95)
          .Set<std::uint8_t>(eft::kRippleFrequencyShape, 95);
      for (std::size_t field :
           {eft::kRippleFrequencyStart, eft::kRippleFrequencyEnd, eft::kRippleFrequencyMiddle})
        block.Set<float>(field, 70.0f);
      block.Set<float>(eft::kRipplePhaseStep, -0.05f);
      break;
    case 9:
      block.Set<std::uint8_t>(eft::kBlendMode, 2).Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 1);
      block.Set<std::uint32_t>(eft::kBlurColor, 0xE0FFFFFFu);
      for (std::size_t field :
           {eft::kBlurReachLeft, eft::kBlurReachTop, eft::kBlurReachRight, eft::kBlurReachBottom})
        block.Set<float>(field, 1.01f);
      break;
    case 10:
      block.Set<std::uint8_t>(eft::kBlendMode, 0);
      block.Set<float>(eft::kOffset, 0.5f).Set<float>(eft::kOffset + 4, 0.5f);
      block.Set<float>(eft::kFxLineDensity, 1.0f);
      block.Set<float>(eft::kFxLineHalfAngleMin, 0.2f).Set<float>(eft::kFxLineHalfAngleMax, 1.0f);
      block.Set<float>(eft::kFxLineInnerRadiusMin, 150.0f).Set<float>(eft::kFxLineInnerRadiusMax, 400.0f);
      block.Set<std::uint32_t>(eft::kFxLineInnerColor, 0xFF000000u);
      block.Set<std::uint32_t>(eft::kFxLineOuterColor, 0xFF000000u);
      break;
    default: break;
  }
}

}  // namespace

std::uint16_t EffectBlockSize(std::uint8_t kind) { return kind < 13 ? kBlockSizes[kind] : 0; }

FieldBlock EffectElement(std::uint8_t kind) {
  const std::uint16_t size = EffectBlockSize(kind);
  if (size == 0) throw std::invalid_argument("EffectElement: no such kind");
  FieldBlock block(Bytes(size, 0));
  block.Set<std::uint16_t>(eft::kSize, size).Set<std::uint8_t>(eft::kKind, kind);
  for (int slot = 0; slot < 3; ++slot) SetSlotDefaults(block, slot);
  block.Set<std::int16_t>(eft::kFadeIn, 20)
      .Set<std::int16_t>(eft::kKeep, 20)
      .Set<std::int16_t>(eft::kFadeOut, 20);
  block.Set<std::uint8_t>(eft::kBlendMode, 3).Set<std::uint16_t>(eft::kPriority, 128);
  for (std::size_t field : {eft::kIntensityR, eft::kIntensityG, eft::kIntensityB, eft::kContrast})
    block.Set<float>(field, 1.0f);
  if (IsEmitter(kind)) {
    block.Set<std::uint8_t>(eft::kEmitCount, 1).Set<std::uint8_t>(eft::kIntervalMin, 1);
    block.Set<std::uint8_t>(eft::kIntervalMax, 1).Set<float>(eft::kCullRadius, -1.0f);
  }
  if (kind == 1) SetParticleDefaults(block);
  SetTrailDefaults(block, kind);
  if (kind == 3) SetRingDefaults(block);
  if (kind == 2) SetShineDefaults(block);
  if (kind == 4) SetOrbDefaults(block);
  SetScreenKindDefaults(block, kind);
  SetSparkDefaults(block, kind);
  return block;
}

FieldBlock EffectDefinition::DefaultHeader() {
  FieldBlock header(Bytes(eft::kHeaderSize, 0));
  std::memcpy(header.bytes().data(), "eft$", 4);
  for (std::size_t field : {eft::kScale, eft::kColorR, eft::kColorG, eft::kColorB})
    header.Set<float>(field, 1.0f);
  return header;
}

Bytes WriteEffectDefinition(const EffectDefinition& definition) {
  Bytes out = definition.header.bytes();
  out[eft::kElementCount] = std::uint8_t(definition.elements.size());
  for (const FieldBlock& element : definition.elements) {
    const Bytes& bytes = element.bytes();
    const std::size_t size = bytes.size() < 2 ? bytes.size() : std::size_t(bytes[0] | bytes[1] << 8);
    out.insert(out.end(), bytes.begin(), bytes.begin() + std::min(size, bytes.size()));
  }
  out.push_back(std::uint8_t(definition.textureNames.size()));
  for (const std::string& name : definition.textureNames) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  return out;
}

std::uint32_t EffectTextureId(std::string_view path) {
  if (path.empty()) return 0;
  if (path == "FB") return 1;
  if (path == "RS") return 2;
  std::uint32_t hash = 0x811C9DC5u;
  for (const char c : path) {
    const auto byte = static_cast<std::uint8_t>(c);
    hash = (hash * 16777619u) ^ (byte >= 'a' && byte <= 'z' ? byte - 0x20u : byte);
  }
  return hash;
}

Bytes WrapEffectTexture(const Bytes& image) {
  Bytes out(32, 0);
  out[16] = 16;  // the image starts right after the wrapper: 16 + 16
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace vemra::assets
