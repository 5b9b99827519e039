#pragma once

// What the readers of both set file generations share: the failure latch that records where and why a
// file was refused, arena arrays for key frame records, the reference entries and the turn of a shape.

#include "framework/animation/sets/set_file_reader.h"
#include "host/files/byte_order.h"
#include "host/memory/allocator.h"

#include <bit>
#include <cstdint>
#include <new>

namespace Torvan {

inline float LoadF32(const std::uint8_t* bytes) { return std::bit_cast<float>(Brel::LoadU32(bytes)); }
inline std::int16_t LoadI16(const std::uint8_t* bytes) { return std::int16_t(Brel::LoadU16(bytes)); }

// `count` value-initialised records of T from the "system" arena; null when the arena cannot serve them.
template <class T>
T* ArenaArray(std::size_t count) {
  void* block = Allocator::Alloc(Allocator::kSystem, count * sizeof(T));
  if (!block) return nullptr;
  T* records = static_cast<T*>(block);
  for (std::size_t i = 0; i < count; ++i) ::new (static_cast<void*>(records + i)) T();
  return records;
}

// True when `condition` holds and every read so far succeeded; else fails the file and keeps the first
// reason with its offset.
bool CheckRead(Brel::FileBytes& file, SetFileFailure& failure, bool condition, const char* reason);

// u8 N, N x (u8 present, u32 take id); absent entries become kAbsentTakeId.
bool ReadReferenceEntries(Brel::FileBytes& file, SetFileFailure& failure, std::vector<std::uint32_t>& ids);

// A take appended to the staged file: id kContinuesPreviousTake links it after `previous` (a first one
// heads its own chain), any other id is entered for it. `previous` becomes the new take.
Actor2DTakeData& AppendTake(StagedSetFile& staged, std::uint32_t id, Actor2DTakeData*& previous);

// The key frame's shape array of `slots` records (none for 0), holding `shapes`.
bool StoreShapes(Brel::FileBytes& file, SetFileFailure& failure, Animation2DKeyFrameData& frame,
                 const std::vector<KeyFrameShape>& shapes, std::size_t slots);

// `count` points of (i32 x, i32 y), of which the low 16 bits are kept.
bool ReadPoints(Brel::FileBytes& file, SetFileFailure& failure, Animation2DKeyFrameData& frame,
                std::uint32_t count);

// Turns the shape about z by `angle` degrees through the quaternion (0, 0, sin h, cos h), h half the
// angle: the centre turns with it.
void TurnShape(KeyFrameShape& shape, std::int16_t angle);

}  // namespace Torvan
