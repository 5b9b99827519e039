#pragma once

// The takes of a 2D animation set and their key frames, as the set file reader fills them.
//
// Times count 100 units a frame. A take's key frames, and each key frame's shape, point and part
// arrays, are blocks of the "system" arena sized from the file's counts; the set that owns the take
// returns them (ReleaseTakeStorage). A chain is a take with an id followed by the takes the file marks
// as continuing it, linked through next and previous.

#include "framework/animation/layers/layer_interfaces.h"
#include "host/math/matrix.h"
#include "host/memory/pool_allocator.h"

#include <cstdint>
#include <list>
#include <vector>

namespace Torvan {

// One collision shape of a key frame. Its transform is a turn about z followed by the centre, so the
// record keeps only the four values that vary (a set holds tens of thousands of shapes); Transform()
// gives the 4 by 4 form: rows 0-2 the rotation, row 3 the centre (x, y, 0, 0), already turned with it.
struct KeyFrameShape {
  std::uint8_t kind = 0;  // 0 box, any other value a sphere
  float extentA = 0;
  float extentB = 0;
  float radius = 1;  // extent a for kind 1, else 1
  float cos = 1;     // the turn
  float sin = 0;
  float x = 0;  // the centre, turned
  float y = 0;

  Brel::MATRIX Transform() const {
    Brel::MATRIX m = Brel::MatrixIdentity();
    m.m[0][0] = cos;
    m.m[0][1] = sin;
    m.m[1][0] = -sin;
    m.m[1][1] = cos;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][3] = 0;
    return m;
  }
};

struct KeyFramePoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct Animation2DKeyFrameData {
  static constexpr std::size_t kVariableCount = 24;
  static constexpr std::size_t kFlagWordCount = 2;

  IAnimationLayer** parts = nullptr;  // older format only; owned by the set's part store
  KeyFrameShape* shapes = nullptr;    // three groups: [0, end 1), [end 1, end 2), [end 2, end 3)
  KeyFramePoint* points = nullptr;
  std::uint32_t endTime = 0;  // the key frame starts at the previous one's end time (0 for the first)
  std::uint32_t flags[kFlagWordCount] = {};
  std::int16_t variables[kVariableCount] = {};
  std::uint8_t shapeGroupEnds[3] = {};
  std::uint8_t partCount = 0;
  std::uint8_t pointCount = 0;

  std::uint8_t ShapeCount() const { return shapeGroupEnds[2]; }
  // For the script getters BindFrameFlag and BindFrameVariable bind, one per index.
  template <std::size_t kIndex>
  std::int32_t Variable() const {
    return variables[kIndex];
  }
  template <std::size_t kIndex>
  std::int32_t Flag() const {
    return std::int32_t(flags[kIndex]);
  }
};

class Actor2DTakeData : public IAnimationTake {
 public:
  std::int32_t GetKind() const override { return 1; }

  Actor2DTakeData* next = nullptr;  // chain neighbours
  Actor2DTakeData* previous = nullptr;
  Animation2DKeyFrameData* keyFrames = nullptr;
  std::uint32_t length = 0;     // time units, the sum of the key frame durations
  std::vector<ILayer*> layers;  // in drawing order; the take releases them
  std::uint16_t variables[2] = {};
  std::uint8_t keyFrameCount = 0;
  std::uint8_t loop = 0;  // non-zero: the controller wraps to the start after the last key frame
};

// The takes of a set, in file order; list nodes come from the engine's chunk pools, which serve the
// game thread and the job thread alike.
using TakeList = std::list<Actor2DTakeData, Brel::TPoolAllocator<Actor2DTakeData>>;

// Returns the take's arrays to the arena and releases its layers; the take is left empty.
void ReleaseTakeStorage(Actor2DTakeData& take);

}  // namespace Torvan
