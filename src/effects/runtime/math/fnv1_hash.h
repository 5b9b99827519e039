#pragma once

// The 32-bit FNV-1 step (multiply, then XOR: not FNV-1a). Effect texture ids are the hash of the
// upper-case texture path from the offset basis.

#include <cstdint>

namespace Ov {

inline constexpr std::uint32_t kFnv1OffsetBasis = 0x811C9DC5u;

// Continues `hash` over the bytes [begin, end); an empty or reversed range answers hash unchanged.
constexpr std::uint32_t Fnv1Hash(std::uint32_t hash, const std::uint8_t* begin, const std::uint8_t* end) {
  for (const std::uint8_t* p = begin; p < end; ++p) hash = (hash * 16777619u) ^ *p;
  return hash;
}

}  // namespace Ov
