#include "effects/runtime/math/tex_anm.h"

#include <algorithm>

#include "effects/runtime/core/random_pool.h"

namespace Ov {

void cTexAnm::init(std::uint8_t animMode, const float origin[2], const float cellSize[2],
                   std::uint8_t gridColumns, std::uint8_t gridRows, std::uint8_t frames,
                   std::uint8_t startCell) {
  mode = animMode;
  originU = origin[0];
  originV = origin[1];
  cellWidth = cellSize[0];
  cellHeight = cellSize[1];
  columns = gridColumns;
  rows = gridRows;
  framesPerCell = frames;
  stepAccumulator = 0.0f;
  std::uint8_t start = startCell;
  if (start == kChosenStart) start = mode == kRandom ? std::uint8_t(RandomInt(0, cellCount() - 1)) : 0;
  currentCell = nextCell = previousCell = start;
  next();
}

void cTexAnm::next() {
  previousCell = currentCell;
  currentCell = nextCell;
  const int c = currentCell + 1;
  const int last = cellCount() - 1;
  switch (mode) {
    case kStopAtLast: nextCell = std::uint8_t(std::min(c, last)); break;
    case kLoop: nextCell = std::uint8_t(c <= last ? c : 0); break;
    case kRandom: nextCell = std::uint8_t(RandomInt(0, last)); break;
    default: break;
  }
}

cTexAnm::UV cTexAnm::getUV(std::uint8_t cell, std::uint8_t corner) const {
  if (corner > 3) return {};
  const int col = isEmptyGrid() ? 0 : cell % columns;
  const int row = isEmptyGrid() ? 0 : cell / columns;
  const float left = float(col) * cellWidth + originU;
  const float top = float(row) * cellHeight + originV;
  const bool right = corner >= 2;
  const bool bottom = (corner & 1) != 0;
  return {right ? left + cellWidth : left, bottom ? top + cellHeight : top};
}

}  // namespace Ov
