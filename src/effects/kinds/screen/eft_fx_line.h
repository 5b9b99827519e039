#pragma once

// FXLINE (kind 10): the effect lines of comic art over the screen, either thin wedges bursting from a
// centre (focus lines) or horizontal speed lines. The geometry is made once, laid out for the reference
// screen, and kept in an immutable vertex buffer with its colours; a frame only turns the wedges to a new
// random angle, and the speed lines' program moves every line to a new height from the frame count. So
// a frame writes one constant buffer and issues one draw.

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/screen/screen_params.h"
#include "effects/runtime/math/matrix.h"

namespace Halvex {
class CImmutableBuffer;
}

namespace Ov {

struct VertexPositionColor;

class tEftFxLine : public tEftBase {
 public:
  static constexpr std::uint32_t kMaxLines = 10000;

  tEftFxLine(const cEftParam& block, cEftGroup* group);
  ~tEftFxLine() override;

  void update() override;
  std::uint8_t getKind() const override { return 10; }
  void render() override;
  bool isScreenSpace() const override { return true; }

  // max(1, trunc(density x 100)), at most kMaxLines.
  static std::uint32_t LineCount(float density);
  // The geometry of the block's form for a reference screen `referenceHeight` pixels high, with the
  // given colours at the inner and outer ends; empty for the forms past speed lines.
  static std::vector<VertexPositionColor> BuildLines(const cEftFxLinePart& part, Color inner, Color outer,
                                                     float referenceHeight);
  // Rotation by `angle`, the scale from the reference height to the screen, the centre as translation.
  Matrix lineTransform() const;

  const cEftFxLinePart& part;
  std::shared_ptr<Halvex::CImmutableBuffer> vertexBuffer;
  std::uint32_t vertexCount = 0;
  float angle;
};

}  // namespace Ov
