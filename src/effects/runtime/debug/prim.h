#pragma once

// Debug primitives: wire-frame lines, circles, cylinders, capsules, axis crosses and flat screen
// rectangles that show otherwise invisible things of the engine (emission and collision shapes,
// cameras). Each class is both the record a caller fills and the queued object `Ov::sPrim` copies it
// into (prim_queue.h); `draw` runs on the game thread in the render step and draws with the temporary
// buffers in standard format 4 (position, colour), shading variant 0.

#include "effects/runtime/core/object.h"
#include "effects/runtime/gpu/file_texture.h"
#include "effects/runtime/math/color.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

#include <cstdint>

namespace Ov {

class iPrim : public Object {
 public:
  // Bit 1 of `flags` queues the primitive in the overlay pass; no other bit is read.
  static constexpr std::uint32_t kOverlay = 0x2;

  iPrim() = default;
  iPrim(const iPrim& other) : Object(), flags(other.flags) {}
  iPrim& operator=(const iPrim& other) {
    flags = other.flags;
    return *this;
  }

  // Called once when queued.
  virtual void prepare() {}
  // The function registered with the draw hook.
  virtual void draw() {}
  virtual bool isScreenSpace() const { return false; }
  virtual bool isOpaque() const { return true; }
  // The common set-up: rasterizer without culling, blend mode 0 for an opaque colour (else 2), the
  // texture when given, white shading, the camera's or the screen's transform.
  virtual void applyMaterial(Color colour, const Halvex::CFileTexture* texture);

  std::uint32_t flags = 0;

 protected:
  void applyBlend(std::uint8_t blendMode, const Halvex::CFileTexture* texture);
};

// A filled rectangle in the 720-high reference space, drawn over the screen.
class cPrim2Rect : public iPrim {
 public:
  void draw() override;
  bool isScreenSpace() const override { return true; }
  bool isOpaque() const override { return colour.a() == 255; }

  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  Color colour;
};

// A line from a to b, each end in its own colour.
class cPrimLine : public iPrim {
 public:
  void draw() override;
  bool isOpaque() const override { return colourA.a() == 255 && colourB.a() == 255; }

  Vec3 a;
  Vec3 b;
  Color colourA;
  Color colourB;
};

// A circle facing the viewer.
class cPrimCircle : public iPrim {
 public:
  void draw() override;
  bool isOpaque() const override { return colour.a() == 255; }

  Vec3 centre;
  float radius = 0.0f;
  Color colour;
  std::uint8_t segments = 16;
};

// A circle (an ellipse, widened along its first axis) in the plane perpendicular to `normal`.
class cPrimCircleWay : public iPrim {
 public:
  void draw() override;
  bool isOpaque() const override { return colour.a() == 255; }

  Vec3 centre;
  Vec3 normal;
  float radius = 0.0f;
  float widen = 0.0f;
  Color colour;
  std::uint8_t segments = 16;
};

// Two rings `height` apart along `axis`, joined by `segments` side edges.
class cPrimCylinder : public iPrim {
 public:
  void draw() override;
  bool isOpaque() const override { return colour.a() == 255; }

  Vec3 centre;
  Vec3 axis;
  float radius = 0.0f;
  float height = 0.0f;
  float widen = 0.0f;
  Color colour;
  std::uint8_t segments = 16;
};

// The outline of a capsule from a to b as the viewer sees it: two side lines and two half circles.
class cPrimCapsule : public iPrim {
 public:
  void draw() override;
  bool isOpaque() const override { return colour.a() == 255; }

  Vec3 a;
  Vec3 b;
  float radius = 0.0f;
  Color colour;
};

// The axes of a matrix: red, green and blue lines of length `size` from its translation.
class cPrimPivot : public iPrim {
 public:
  void draw() override;

  Matrix matrix = Matrix::Identity();
  float size = 0.0f;
};

}  // namespace Ov
