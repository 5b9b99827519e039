#include "framework/animation/sets/set_reading.h"

#include <algorithm>
#include <cmath>

namespace Torvan {

bool CheckRead(Brel::FileBytes& file, SetFileFailure& failure, bool condition, const char* reason) {
  if (condition && file.Ok()) return true;
  if (failure.reason.empty()) {
    failure.offset = file.Ok() ? file.Position() : file.FailedAt();
    failure.reason = file.Ok() ? reason : std::string(reason) + " (the file ends early)";
  }
  file.Fail();
  return false;
}

bool ReadReferenceEntries(Brel::FileBytes& file, SetFileFailure& failure, std::vector<std::uint32_t>& ids) {
  const std::uint8_t count = file.U8();
  if (!CheckRead(file, failure, file.Fits(count, 5), "reference take entries")) return false;
  std::uint8_t entries[255 * 5];
  file.Bytes(entries, count * 5u);
  ids.resize(count);
  for (std::uint32_t i = 0; i < count; ++i)
    ids[i] = entries[5 * i] ? Brel::LoadU32(entries + 5 * i + 1) : kAbsentTakeId;
  return CheckRead(file, failure, true, "reference take entries");
}

Actor2DTakeData& AppendTake(StagedSetFile& staged, std::uint32_t id, Actor2DTakeData*& previous) {
  Actor2DTakeData& take = staged.takes.emplace_back();
  if (id == kContinuesPreviousTake && previous) {
    previous->next = &take;
    take.previous = previous;
  } else if (id != kContinuesPreviousTake) {
    staged.ids.emplace_back(id, &take);
  }
  previous = &take;
  return take;
}

bool StoreShapes(Brel::FileBytes& file, SetFileFailure& failure, Animation2DKeyFrameData& frame,
                 const std::vector<KeyFrameShape>& shapes, std::size_t slots) {
  if (slots == 0) return true;
  frame.shapes = ArenaArray<KeyFrameShape>(slots);
  if (!CheckRead(file, failure, frame.shapes != nullptr, "out of memory for shapes")) return false;
  std::copy(shapes.begin(), shapes.end(), frame.shapes);
  return true;
}

bool ReadPoints(Brel::FileBytes& file, SetFileFailure& failure, Animation2DKeyFrameData& frame,
                std::uint32_t count) {
  constexpr std::uint32_t kPointBytes = 8;
  if (!CheckRead(file, failure, file.Fits(count, kPointBytes), "point count exceeds the bytes left"))
    return false;
  if (count == 0) return true;
  std::uint8_t bytes[255 * kPointBytes];
  file.Bytes(bytes, count * kPointBytes);
  if (!CheckRead(file, failure, true, "points")) return false;
  frame.points = ArenaArray<KeyFramePoint>(count);
  if (!CheckRead(file, failure, frame.points != nullptr, "out of memory for points")) return false;
  frame.pointCount = std::uint8_t(count);
  for (std::uint32_t p = 0; p < count; ++p) {
    frame.points[p].x = LoadI16(bytes + p * kPointBytes);
    frame.points[p].y = LoadI16(bytes + p * kPointBytes + 4);
  }
  return true;
}

void TurnShape(KeyFrameShape& shape, std::int16_t angle) {
  if (angle == 0) return;
  const float half = float(angle) * 0.017453292f * 0.5f;
  const float qz = std::sin(half), qw = std::cos(half);
  shape.cos = 1 - 2 * qz * qz;
  shape.sin = 2 * qz * qw;
  const float x = shape.x, y = shape.y;
  shape.x = x * shape.cos - y * shape.sin;
  shape.y = x * shape.sin + y * shape.cos;
}

}  // namespace Torvan
