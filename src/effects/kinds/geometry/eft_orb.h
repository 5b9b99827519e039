#pragma once

// Ov::tEftOrb, the ORB task (kind 4): a sphere or part of one as a latitude-longitude grid around the
// local z axis, with radii that grow over the life, three colours from top to bottom on a loop of their
// own, a twist of the rows and a lift. The grid is worked out in world space each frame and drawn with
// an immutable index buffer that every grid of its slices and stacks shares, through the base's material.

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/kinds/geometry/colour_rows.h"
#include "effects/kinds/geometry/orb_param.h"
#include "effects/kinds/geometry/task_lines.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/math/color.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Halvex {
class CImmutableBuffer;
}

namespace Ov {

class tEftOrb final : public tEftBase {
 public:
  // What a grid vertex carries: colour only, one coordinate set (a texture or the screen), or three.
  enum class Form : std::uint8_t { kUntextured, kOneTexture, kScreen, kThreeTextures };
  // The colours of one draw, top to bottom, and the radii.
  struct DrawRecord {
    Color colors[3];
    float radius = 0.0f;
    float verticalRadius = 0.0f;
  };

  tEftOrb(const cEftParam& block, cEftGroup* owner);
  ~tEftOrb() override;

  void init() override;
  void update() override;
  void render() override;
  // The lines the update reads, asked for while the task before it in the scheduler's run updates.
  [[gnu::always_inline]] void prefetchUpdate() const {
    PrefetchUpdateLines<VEMRA_FIELD_SPAN(tEftOrb, localMatrix, indexCount)>(*this, &localMatrix);
  }

  DrawRecord makeDrawRecord() const;
  // Writes the stacks x (slices + 1) vertices, row by row, in the form's format (16, 24 or 40 bytes).
  void writeGrid(const DrawRecord& record, Form form, std::uint8_t* out) const;
  template <Form kForm>
  void writeGridOf(const DrawRecord& record, std::uint8_t* out) const;
  std::uint32_t vertexCount() const;

  const OrbParam& orb;
  Matrix localMatrix = Matrix::Identity();
  cEasing<float> sizeSweep, colorSweep, lift;
  std::uint32_t indexCount = 0;                       // up to 254 x 255 x 6, past 16 bits
  std::shared_ptr<Halvex::CImmutableBuffer> indices;  // shared with the grids of this shape
  // What the block fixes of the grid, worked out once with the indices rather than per draw: the sine
  // and cosine of each column's angle before the twist, and each row's shape and colour weight.
  std::vector<Vec2> columnTurns;
  std::vector<GridRow> rowShapes;

 private:
  // The update's body, which the scheduler's run calls for each task without the virtual call. Inline
  // in the run (defined in the kind's own file, the run's only user): no call, and no saving of the
  // run's state around it, a task.
  [[gnu::always_inline]] inline void step();
};

}  // namespace Ov
