#pragma once

// Steps through a grid of equal cells in a texture, numbered row by row from `origin`: the animation of
// one texture slot of an effect task. The owner paces the steps (framesPerCell, stepAccumulator); this
// class only says which cell comes next and where a cell's corners lie. Cell numbers are bytes.

#include <cstdint>

namespace Ov {

class cTexAnm {
 public:
  enum Mode : std::uint8_t { kScroll = 0, kStopAtLast = 1, kLoop = 2, kRandom = 3 };
  static constexpr std::uint8_t kChosenStart = 255;

  struct UV {
    float u = 0.0f;
    float v = 0.0f;
  };

  // A start cell of kChosenStart starts at a random cell in kRandom mode and at 0 otherwise. Afterwards
  // previousCell and currentCell are the start and nextCell the step after it.
  void init(std::uint8_t animMode, const float origin[2], const float cellSize[2], std::uint8_t gridColumns,
            std::uint8_t gridRows, std::uint8_t frames, std::uint8_t startCell);
  // previous = current, current = next, and the step after it by mode: stop at the last cell, loop to
  // cell 0, or a random cell (which may repeat); scroll mode leaves next as it is.
  void next();
  // Corner 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right of the cell; (0, 0) for other corners.
  UV getUV(std::uint8_t cell, std::uint8_t corner) const;

  // The number of cells; a grid with no columns or no rows is one cell.
  int cellCount() const { return isEmptyGrid() ? 1 : columns * rows; }

  std::uint8_t mode = kScroll;
  float originU = 0.0f;
  float originV = 0.0f;
  float cellWidth = 0.0f;
  float cellHeight = 0.0f;
  std::uint8_t columns = 0;
  std::uint8_t rows = 0;
  std::uint8_t framesPerCell = 0;
  std::uint8_t currentCell = 0;
  std::uint8_t nextCell = 0;
  std::uint8_t previousCell = 0;
  float stepAccumulator = 0.0f;

 private:
  bool isEmptyGrid() const { return columns == 0 || rows == 0; }
};

}  // namespace Ov
