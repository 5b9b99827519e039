#pragma once

// The parameter blocks of an effect definition as the tasks read them: the 36-byte definition header,
// the common element header every kind's block starts with (bytes 0 to 219), its three texture slots,
// and the emitter part (bytes 220 to 235) of the emitter kinds. Every field sits at its natural
// alignment, so a block is one of these records followed by the kind's own bytes; a kind reads the
// bytes past the common header through `field<T>(offset)`.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "effects/runtime/math/vec3.h"

namespace Ov {

struct cEftHeader {
  static constexpr std::size_t kSize = 36;

  char magic[4] = {'e', 'f', 't', '$'};
  std::uint8_t elementCount = 0;
  std::uint8_t hueShift = 0;
  std::uint8_t unused6[6] = {};
  std::uint32_t cameraMask = 0;
  std::uint8_t unused16[4] = {};
  float scale = 1.0f;
  float colorR = 1.0f;
  float colorG = 1.0f;
  float colorB = 1.0f;
};
static_assert(sizeof(cEftHeader) == cEftHeader::kSize);
// Loaded records are made by copying bytes into storage.
static_assert(std::is_trivially_copyable_v<cEftHeader> && alignof(cEftHeader) <= 8);
static_assert(offsetof(cEftHeader, cameraMask) == 12 && offsetof(cEftHeader, scale) == 20);

struct cEftTexSlotParam {
  std::uint32_t textureId = 0;
  float u = 0.0f;
  float v = 0.0f;
  float uScale = 1.0f;
  float vScale = 1.0f;
  float uSpeed = 0.0f;
  float vSpeed = 0.0f;
  std::int16_t angle = 0;
  std::uint8_t animMode = 0;
  std::uint8_t columns = 4;
  std::uint8_t rows = 4;
  std::uint8_t framesPerCell = 1;
  std::uint8_t unused34 = 1;
  std::uint8_t fitToLife = 0;
  float factorA = 1.0f;
  float factorB = 1.0f;
  float factorC = 1.0f;
  std::int8_t thresholdFrom = 0;
  std::int8_t thresholdTo = 0;
  std::uint8_t thresholdCurve = 0;
  std::uint8_t thresholdShape = 63;
};
static_assert(sizeof(cEftTexSlotParam) == 52);
static_assert(offsetof(cEftTexSlotParam, angle) == 28 && offsetof(cEftTexSlotParam, factorA) == 36 &&
              offsetof(cEftTexSlotParam, thresholdFrom) == 48);

// Flags word (offset 4) bits the base reads.
enum : std::uint32_t {
  kEftDisabled = 1u << 0,
  kEftRandomOrientation = 1u << 1,
  kEftOwnOrientation = 1u << 2,
  kEftNoParentRotation = 1u << 3,
};

struct cEftParam {
  static constexpr std::size_t kCommonSize = 220;
  static constexpr std::uint16_t kDefaultPriority = 128;

  std::uint16_t size = 0;
  std::uint8_t kind = 0;
  std::uint8_t unused3 = 0;
  std::uint32_t flags = 0;
  cEftTexSlotParam slots[3];
  std::int16_t delay = 0;
  std::int16_t fadeIn = 20;
  std::int16_t keep = 20;
  std::int16_t fadeOut = 20;
  float forceFactor = 0.0f;
  std::uint8_t blendMode = 3;
  std::uint8_t unused177 = 0;
  std::uint16_t priority = kDefaultPriority;
  float intensityR = 1.0f;
  float intensityG = 1.0f;
  float intensityB = 1.0f;
  float contrast = 1.0f;
  Vec3 offset;
  Vec3 rotation;

  cEftParam() { slots[2].factorC = 0.2f; }

  // A field past the common header, by its offset in the block; the kind knows its block is that long.
  template <class T>
  T field(std::size_t offset) const {
    T value;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(this) + offset, sizeof(T));
    return value;
  }
};
static_assert(sizeof(cEftParam) == cEftParam::kCommonSize);
static_assert(std::is_trivially_copyable_v<cEftParam> && alignof(cEftParam) <= 8);
static_assert(offsetof(cEftParam, slots) == 8 && offsetof(cEftParam, delay) == 164 &&
              offsetof(cEftParam, forceFactor) == 172 && offsetof(cEftParam, priority) == 178 &&
              offsetof(cEftParam, offset) == 196 && offsetof(cEftParam, rotation) == 208);

// The emitter part, at offset 220 of the blocks of the emitter kinds.
struct cEftEmitPart {
  static constexpr std::size_t kOffset = 220;
  static constexpr std::size_t kEnd = 236;

  std::uint16_t poolSize = 0;
  std::int16_t instanceDelay = 0;
  std::int16_t emitDuration = 0;
  std::uint8_t emitCount = 1;
  std::uint8_t intervalMin = 1;
  std::uint8_t intervalMax = 1;
  std::uint8_t shared = 0;
  std::uint8_t unused230[2] = {};
  float cullRadius = -1.0f;
};
static_assert(sizeof(cEftEmitPart) == cEftEmitPart::kEnd - cEftEmitPart::kOffset);
static_assert(offsetof(cEftEmitPart, shared) == 229 - 220 && offsetof(cEftEmitPart, cullRadius) == 232 - 220);

// The emitter part of an emitter kind's block.
inline const cEftEmitPart& EmitPart(const cEftParam& block) {
  return *reinterpret_cast<const cEftEmitPart*>(reinterpret_cast<const std::uint8_t*>(&block) +
                                                cEftEmitPart::kOffset);
}
inline cEftEmitPart& EmitPart(cEftParam& block) {
  return *reinterpret_cast<cEftEmitPart*>(reinterpret_cast<std::uint8_t*>(&block) + cEftEmitPart::kOffset);
}

}  // namespace Ov
