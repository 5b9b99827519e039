#pragma once

// The reader of 2D animation set files of version 17 and later. All integers little-endian, floats
// IEEE single, no padding:
//
//   u8 version (read by the caller) | u8 N, N x (u8 present, u32 take id) reference takes
//   u8 H, H x (u8 holder kind, body) resource blocks | u32 T, T x take | u32 A, A x (u32 alias, u32 target)
//   take:      u32 id (FE FF FF FF: continues the take before it), 2 x u16 variables, u8 loop,
//              u32 K (at most 255), K x key frame, u8 L, L x (u8 layer kind, u32 body size, body)
//   key frame: i16 duration (frames), 24 x i16 variables, 2 x u32 flag words, u8 S (shape count),
//              3 x (u8 G, G x shape) with G1 + G2 + G3 <= S, u8 P, P x (i32 x, i32 y; low 16 bits kept)
//   shape:     u8 kind, f32 extent a, f32 extent b, f32 x, f32 y, i16 angle (degrees)
//
// The file is parsed whole into a StagedSetFile before any set changes; every count and size is
// checked against the bytes left before anything is allocated for it. Aliases stay unresolved here:
// the set resolves them against its merged take table.

#include "framework/animation/layers/animation_kinds.h"
#include "framework/animation/sets/take_data.h"
#include "host/files/file_bytes.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Torvan {

constexpr std::uint32_t kContinuesPreviousTake = 0xFFFFFFFE;
constexpr std::uint32_t kAbsentTakeId = 0xFFFFFFFF;

// What one file adds to a set. Owns its takes until a set takes them over.
struct StagedSetFile {
  StagedSetFile() = default;
  StagedSetFile(const StagedSetFile&) = delete;
  StagedSetFile& operator=(const StagedSetFile&) = delete;
  ~StagedSetFile();

  std::vector<std::uint32_t> referenceIds;                      // kAbsentTakeId for an absent entry
  TakeList takes;                                               // file order
  std::vector<std::pair<std::uint32_t, Actor2DTakeData*>> ids;  // take ids in file order
  std::vector<std::pair<std::uint32_t, std::uint32_t>>
      aliases;                                          // alias id, target take id, in applying order
  std::vector<std::shared_ptr<IAnimationLayer>> parts;  // older files: what key frames point at
  bool olderFormat = false;
};

struct SetFileFailure {
  std::uint64_t offset = 0;
  std::string reason;
};

// `file` stands after the version byte. False with `failure` set when the file is malformed; `staged`
// then holds whatever was read so far, for its destructor to return.
bool ReadSetFile(Brel::FileBytes& file, const std::string& path, const char* paletteName,
                 const AnimationKinds& kinds, LayerLoadContext& context, StagedSetFile& staged,
                 SetFileFailure& failure);

// The set file's folder: the path up to its last '/', else its last '\', else the whole path.
std::string SetFileFolder(const std::string& path);

}  // namespace Torvan
