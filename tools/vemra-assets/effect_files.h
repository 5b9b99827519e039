#pragma once

// Effect definition files ("eft$") and effect texture files, as the effects engine reads them. A
// definition is the 36-byte header, its elements and its texture names; each element starts as its
// kind's whole default block and is changed field by field at the offsets below (each kind adds its
// own). Effect textures are an image file behind a 32-byte wrapper that says where the image starts.

#include "image_files.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::assets {

namespace eft {
// Header.
inline constexpr std::size_t kHeaderSize = 36;
inline constexpr std::size_t kElementCount = 4;
inline constexpr std::size_t kHueShift = 5;
inline constexpr std::size_t kCameraMask = 12;
inline constexpr std::size_t kScale = 20;
inline constexpr std::size_t kColorR = 24;
inline constexpr std::size_t kColorG = 28;
inline constexpr std::size_t kColorB = 32;
// Common element header.
inline constexpr std::size_t kSize = 0;
inline constexpr std::size_t kKind = 2;
inline constexpr std::size_t kFlags = 4;
inline constexpr std::size_t kDelay = 164;
inline constexpr std::size_t kFadeIn = 166;
inline constexpr std::size_t kKeep = 168;
inline constexpr std::size_t kFadeOut = 170;
inline constexpr std::size_t kForceFactor = 172;
inline constexpr std::size_t kBlendMode = 176;
inline constexpr std::size_t kPriority = 178;
inline constexpr std::size_t kIntensityR = 180;
inline constexpr std::size_t kIntensityG = 184;
inline constexpr std::size_t kIntensityB = 188;
inline constexpr std::size_t kContrast = 192;
inline constexpr std::size_t kOffset = 196;    // x, y, z
inline constexpr std::size_t kRotation = 208;  // x, y, z
// Texture slot i starts at Slot(i); its fields are offsets from there.
constexpr std::size_t Slot(int i) { return 8 + 52 * std::size_t(i); }
inline constexpr std::size_t kTextureId = 0;
inline constexpr std::size_t kU = 4;
inline constexpr std::size_t kV = 8;
inline constexpr std::size_t kUScale = 12;
inline constexpr std::size_t kVScale = 16;
inline constexpr std::size_t kUSpeed = 20;
inline constexpr std::size_t kVSpeed = 24;
inline constexpr std::size_t kAngle = 28;
inline constexpr std::size_t kAnimMode = 30;
inline constexpr std::size_t kColumns = 31;
inline constexpr std::size_t kRows = 32;
inline constexpr std::size_t kFramesPerCell = 33;
inline constexpr std::size_t kFitToLife = 35;
inline constexpr std::size_t kFactorA = 36;
inline constexpr std::size_t kFactorB = 40;
inline constexpr std::size_t kFactorC = 44;
inline constexpr std::size_t kThresholdFrom = 48;
inline constexpr std::size_t kThresholdTo = 49;
inline constexpr std::size_t kThresholdCurve = 50;
inline constexpr std::size_t kThresholdShape = 51;
// Emitter part (kinds 1, 5, 6 and 7).
inline constexpr std::size_t kPoolSize = 220;
inline constexpr std::size_t kInstanceDelay = 222;
inline constexpr std::size_t kEmitDuration = 224;
inline constexpr std::size_t kEmitCount = 226;
inline constexpr std::size_t kIntervalMin = 227;
inline constexpr std::size_t kIntervalMax = 228;
inline constexpr std::size_t kShared = 229;
inline constexpr std::size_t kCullRadius = 232;
// PARTICLE (kind 1).
inline constexpr std::size_t kParticleFlags = 236;
inline constexpr std::size_t kShapeAndDirection = 240;  // shape bits 0-3, direction type bits 4-7
inline constexpr std::size_t kStartDistance = 244;
inline constexpr std::size_t kShapeParams = 248;  // 24 bytes, by shape
inline constexpr std::size_t kMoveFrames = 272;
inline constexpr std::size_t kMoveSpeedFrom = 276;
inline constexpr std::size_t kMoveSpeedTo = 280;
inline constexpr std::size_t kMoveCurve = 284;  // curve, shape byte
inline constexpr std::size_t kMoveGravity = 292;
inline constexpr std::size_t kTurnFrom = 296;  // x, y, z degrees
inline constexpr std::size_t kTurnTo = 308;
inline constexpr std::size_t kTurnCurve = 320;
inline constexpr std::size_t kTurnFromJitter = 324;
inline constexpr std::size_t kTurnToJitter = 328;
inline constexpr std::size_t kFadeInMin = 332;  // min, max
inline constexpr std::size_t kKeepMin = 336;
inline constexpr std::size_t kFadeOutMin = 340;
inline constexpr std::size_t kPrimAndOrientation = 344;  // prim type bits 0-3, orientation bits 4-7
inline constexpr std::size_t kAxisAndAnchorU = 345;      // axis pair bits 0-3, anchor u bits 4-7
inline constexpr std::size_t kAnchorV = 346;
inline constexpr std::size_t kColorStart = 348;
inline constexpr std::size_t kColorEnd = 352;
inline constexpr std::size_t kColorMid = 356;
inline constexpr std::size_t kColorCurve = 360;
inline constexpr std::size_t kHueJitter = 364;
inline constexpr std::size_t kColorCycle = 365;
inline constexpr std::size_t kPulseMode = 366;
inline constexpr std::size_t kPulseFrames = 367;
inline constexpr std::size_t kSpeedFrom = 368;
inline constexpr std::size_t kSpeedTo = 372;
inline constexpr std::size_t kSpeedCurve = 380;
inline constexpr std::size_t kSpeedJitter = 384;
inline constexpr std::size_t kLiftMin = 388;
inline constexpr std::size_t kLiftMax = 392;
inline constexpr std::size_t kGravity = 396;
inline constexpr std::size_t kWidthStart = 400;  // start, end, mid
inline constexpr std::size_t kWidthCurve = 412;
inline constexpr std::size_t kWidthJitter = 416;
inline constexpr std::size_t kHeightStart = 420;  // start, end, mid
inline constexpr std::size_t kHeightCurve = 432;
inline constexpr std::size_t kHeightJitter = 436;
inline constexpr std::size_t kSpinX = 440;  // i16 from, i16 to, curve, shape byte; y at 446, z at 452
inline constexpr std::size_t kSpinJitter = 458;
// RING (kind 3). Eased scalars are from, to (floats), then curve and shape bytes.
inline constexpr std::size_t kRingFlags = 220;
inline constexpr std::size_t kRingDivisions = 224;
inline constexpr std::size_t kRingInnerRadius = 228;
inline constexpr std::size_t kRingOuterRadius = 240;
inline constexpr std::size_t kRingHeight = 252;
inline constexpr std::size_t kRingAxialSpeed = 264;
inline constexpr std::size_t kRingRotationFrom = 276;  // x, y, z degrees
inline constexpr std::size_t kRingRotationTo = 288;
inline constexpr std::size_t kRingRotationCurve = 300;
inline constexpr std::size_t kRingScaleSin = 304;
inline constexpr std::size_t kRingScaleCos = 316;
inline constexpr std::size_t kRingInnerColor = 328;  // from, to: 0xAARRGGBB
inline constexpr std::size_t kRingMiddleColor = 336;
inline constexpr std::size_t kRingOuterColor = 344;
inline constexpr std::size_t kRingColorCurve = 352;
inline constexpr std::size_t kRingArc = 354;
inline constexpr std::size_t kRingAlphaWaves = 356;
inline constexpr std::size_t kRingMiddleRatio = 360;
inline constexpr std::size_t kRingShakeAmplitude = 364;
inline constexpr std::size_t kRingShakeFrequency = 376;
inline constexpr std::size_t kRingShakeSpeed = 380;
inline constexpr std::size_t kRingGrowthCurve = 384;
// SHINE (kind 2).
inline constexpr std::size_t kShinePlane = 224;
inline constexpr std::size_t kShineRays = 225;
inline constexpr std::size_t kShineLength = 228;  // from, to
inline constexpr std::size_t kShineWidthScale = 236;
inline constexpr std::size_t kShineHeightScale = 248;
inline constexpr std::size_t kShineCenterColor = 260;  // from, to
inline constexpr std::size_t kShineRimColor = 268;
inline constexpr std::size_t kShineColorCurve = 276;
inline constexpr std::size_t kShineFlickerMode = 278;
inline constexpr std::size_t kShineFlickerPeriod = 279;
inline constexpr std::size_t kShineFlickerDepth = 280;
// ORB (kind 4).
inline constexpr std::size_t kOrbFlags = 220;
inline constexpr std::size_t kOrbSlices = 224;
inline constexpr std::size_t kOrbStacks = 225;
inline constexpr std::size_t kOrbRadius = 228;          // from, to
inline constexpr std::size_t kOrbVerticalRadius = 236;  // from, to
inline constexpr std::size_t kOrbSizeCurve = 244;
inline constexpr std::size_t kOrbCoverage = 246;
inline constexpr std::size_t kOrbTwist = 247;
inline constexpr std::size_t kOrbTopColor = 248;  // from, to
inline constexpr std::size_t kOrbMiddleColor = 256;
inline constexpr std::size_t kOrbBottomColor = 264;
inline constexpr std::size_t kOrbColorLoop = 272;
inline constexpr std::size_t kOrbColorCurve = 273;
inline constexpr std::size_t kOrbLift = 276;
// Offsets inside an eased scalar.
inline constexpr std::size_t kEasedTo = 4;
inline constexpr std::size_t kEasedCurve = 8;
inline constexpr std::size_t kEasedShape = 9;
// RIPPLE (kind 8).
inline constexpr std::size_t kRippleFlags = 220;
inline constexpr std::size_t kRipplePlane = 224;
inline constexpr std::size_t kRippleVertices = 225;
inline constexpr std::size_t kRippleRadiusStart = 228;
inline constexpr std::size_t kRippleRadiusEnd = 232;
inline constexpr std::size_t kRippleCenterColor = 236;
inline constexpr std::size_t kRippleRingColor = 240;
inline constexpr std::size_t kRippleAmplitudeStart = 244;
inline constexpr std::size_t kRippleAmplitudeEnd = 248;
inline constexpr std::size_t kRippleAmplitudeMiddle = 252;
inline constexpr std::size_t kRippleAmplitudeCurve = 256;
inline constexpr std::size_t kRippleAmplitudeShape = 257;
inline constexpr std::size_t kRippleFrequencyStart = 260;
inline constexpr std::size_t kRippleFrequencyEnd = 264;
inline constexpr std::size_t kRippleFrequencyMiddle = 268;
inline constexpr std::size_t kRippleFrequencyCurve = 272;
inline constexpr std::size_t kRippleFrequencyShape = 273;
inline constexpr std::size_t kRipplePhaseStep = 276;
// BLUR (kind 9).
inline constexpr std::size_t kBlurColor = 220;
inline constexpr std::size_t kBlurReachLeft = 224;
inline constexpr std::size_t kBlurReachTop = 228;
inline constexpr std::size_t kBlurReachRight = 232;
inline constexpr std::size_t kBlurReachBottom = 236;
// FXLINE (kind 10).
inline constexpr std::size_t kFxLineFlags = 220;
inline constexpr std::size_t kFxLineDensity = 224;
inline constexpr std::size_t kFxLineHalfAngleMin = 228;
inline constexpr std::size_t kFxLineHalfAngleMax = 232;
inline constexpr std::size_t kFxLineInnerRadiusMin = 236;
inline constexpr std::size_t kFxLineInnerRadiusMax = 240;
inline constexpr std::size_t kFxLineRotation = 244;
inline constexpr std::size_t kFxLineInnerColor = 248;
inline constexpr std::size_t kFxLineOuterColor = 252;
}  // namespace eft

// The block size of kind 1 to 12; 0 for any other.
std::uint16_t EffectBlockSize(std::uint8_t kind);

// A little-endian record of fixed size whose fields are set at their offsets.
class FieldBlock {
 public:
  FieldBlock() = default;
  explicit FieldBlock(Bytes bytes) : bytes_(std::move(bytes)) {}

  template <class T>
  FieldBlock& Set(std::size_t offset, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (offset + sizeof(T) > bytes_.size()) bytes_.resize(offset + sizeof(T), 0);
    std::memcpy(bytes_.data() + offset, &value, sizeof(T));  // the writers run on little-endian hosts
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
};

// One element: the kind's default block (the common and emitter defaults; each kind adds its own).
FieldBlock EffectElement(std::uint8_t kind);

struct EffectDefinition {
  FieldBlock header = DefaultHeader();
  std::vector<FieldBlock> elements;
  std::vector<std::string> textureNames;

  static FieldBlock DefaultHeader();
};

// The file: the header with its element count set from `elements`, each element cut to its size field
// when that is smaller than the block (sizes 1 and 2 keep only that many bytes of the size field), the
// name count and the names with their NULs.
Bytes WriteEffectDefinition(const EffectDefinition& definition);

// The id a definition stores for a texture path: 0 for "", 1 for "FB", 2 for "RS", else the FNV-1 hash of
// the path with a-z in upper case (the engine's Ov::GetTextureId; the bridge's tests hold the two equal).
std::uint32_t EffectTextureId(std::string_view path);

// An effect texture file: the 32-byte wrapper, whose u32 at byte 16 is where the image starts less 16,
// then the image file (a DDS, PNG or BMP the texture loader reads).
Bytes WrapEffectTexture(const Bytes& image);

}  // namespace vemra::assets
