#pragma once

// RIPPLE (kind 8): a disc around the effect's position that draws the screen picture behind it through
// a ring-shaped wave. A fan of n - 1 triangles closes the inner ring, a band of n quads joins it to a
// transparent outer ring at 1.1 times the radius; every vertex carries its own screen position as its
// picture coordinate, so the wave in the pixel stage is all that moves the picture. The index list is
// made once per task; a frame writes 2n + 1 vertices and one constant buffer.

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

struct VertexPositionColorUv;

class tEftRipple : public tEftBase {
 public:
  tEftRipple(const cEftParam& block, cEftGroup* group);
  ~tEftRipple() override;

  void update() override;
  std::uint8_t getKind() const override { return 8; }
  void render() override;

  // The fan (0, b, b + 1) for b = 1 to n - 1, then per ring vertex the quad joining it and the next to
  // the outer ring: 9n - 3 indices.
  static std::vector<std::uint16_t> RingIndices(std::uint8_t n);

  // The curves and the radius at the current time.
  float amplitude() const;
  float frequency() const;
  float radius() const;
  // The 2n + 1 vertices of this frame (colours faded, picture coordinates from the current camera); false,
  // with nothing written, when no effects camera is current.
  bool writeVertices(VertexPositionColorUv* out) const;

  const cEftRipplePart& part;
  Matrix localMatrix = Matrix::Identity();
  float wavePhase = 0.0f;
  std::uint16_t vertexCount;
  std::uint16_t indexCount;
  std::shared_ptr<Halvex::CImmutableBuffer> indexBuffer;

 private:
  std::uint8_t ringVertices() const;
  float curve(float start, float middle, float end, std::uint8_t curve, std::uint8_t shape) const;
};

}  // namespace Ov
