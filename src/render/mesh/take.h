#pragma once

// Brel::Take: the animation clips of one node hierarchy, loaded from a take file.
//
// Take file (little-endian; string = u32 length + bytes; no magic and no version: a leading "BRTK" is
// refused):
//   u32 N clips; N x (name, u32 value); N x u32 clip lengths; root: name, u8 animated flag; then the
//   root's child list: u32 count, each child's node record followed by its own child list.
//   Node record: name, u8 animated flag; animated: N x (translation, rotation, scale curve).
//   Curve: u32 K, K x u32 key times, u32 value count (= K), values (12 bytes for translation and scale,
//   16 for rotation quaternions x, y, z, w).
//
// On loading, key times follow the 20-unit rule: for i = 1 .. K-1, when key[i] - key[i-1] (unsigned) is
// below 20, key[i-1] becomes key[i] - 1; then key[0] becomes 0. Each curve keeps one extra key (the
// sentinel 0xFFFFFFFF) and one extra value (the last repeated).
//
// Refused: a count beyond the bytes left, a curve with no keys or with a value count other than K.
// Nodes come from a fixed-size pool, curve arrays and clip lengths from the "system" arena; loading may
// run on the job thread.

#include "host/math/vector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Brel {

class FileBytes;

template <class Value>
struct TakeCurve {
  std::uint32_t keyCount = 0;
  std::uint32_t* keys = nullptr;  // keyCount + 1, the last 0xFFFFFFFF
  Value* values = nullptr;        // keyCount + 1, the last repeating the one before
};
using TakeVectorCurve = TakeCurve<VECTOR3>;
using TakeRotationCurve = TakeCurve<VECTOR4>;  // quaternions (x, y, z, w)

class TakeNode {
 public:
  static constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;
  virtual ~TakeNode();

  std::uint32_t index = 0;
  TakeNode* parent = nullptr;
  // One curve per clip; null when the node is not animated.
  TakeVectorCurve* translations = nullptr;
  TakeRotationCurve* rotations = nullptr;
  TakeVectorCurve* scales = nullptr;
  std::uint32_t clipCount = 0;
  std::string name;
  std::uint8_t animated = 0;

  bool Read(FileBytes& file, std::uint32_t clips);
};

class Take {
 public:
  // Empty when the file does not open, starts with "BRTK", is refused or does not fit in memory.
  static std::shared_ptr<Take> Create(const char* path);
  ~Take();
  bool Load(const char* path);

  std::vector<TakeNode*> nodes;  // pooled, depth-first pre-order, root first; then one null entry
  std::uint32_t nodeCount = 0;
  std::uint32_t clipCount = 0;
  std::uint32_t* clipLengths = nullptr;  // "system" arena
  std::map<std::string, std::uint32_t> clipNames;
  // Node name to index; the root is not entered, and of two equal names the later node wins.
  std::unordered_map<std::string, std::uint32_t> nodeNames;

 private:
  void Clear();
};

// The key adjustment of loading, exposed for tests.
void AdjustTakeKeys(std::uint32_t* keys, std::uint32_t count);

}  // namespace Brel
