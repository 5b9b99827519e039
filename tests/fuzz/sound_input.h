// The sound target's input: a byte that picks the reader, the loop file's length (u16, little-endian,
// cut to what follows), the loop file, then the sound. The seeds are written in this layout, so the
// fuzzer mutates the sound and its loop points together.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "host/files/byte_order.h"

namespace vemra::fuzz {

enum class SoundKind : std::uint8_t { Wave = 0, Ogg = 1 };
inline constexpr std::uint8_t kSoundKinds = 2;

struct SoundInput {
  SoundKind kind = SoundKind::Wave;
  std::span<const std::uint8_t> loopFile;  // empty: the sound has no loop file
  std::span<const std::uint8_t> sound;
};

inline constexpr std::size_t kSoundInputHeader = 3;

inline SoundInput SplitSoundInput(std::span<const std::uint8_t> input) {
  if (input.size() < kSoundInputHeader) return {};
  const std::size_t loopSize =
      std::min<std::size_t>(Brel::LoadU16(&input[1]), input.size() - kSoundInputHeader);
  return {static_cast<SoundKind>(input[0] % kSoundKinds), input.subspan(kSoundInputHeader, loopSize),
          input.subspan(kSoundInputHeader + loopSize)};
}

inline std::vector<std::uint8_t> JoinSoundInput(SoundKind kind, std::span<const std::uint8_t> loopFile,
                                                std::span<const std::uint8_t> sound) {
  std::vector<std::uint8_t> out(kSoundInputHeader);
  out[0] = static_cast<std::uint8_t>(kind);
  Brel::StoreU16(&out[1], static_cast<std::uint16_t>(loopFile.size()));
  out.insert(out.end(), loopFile.begin(), loopFile.end());
  out.insert(out.end(), sound.begin(), sound.end());
  return out;
}

}  // namespace vemra::fuzz
