#pragma once

// SPIRAL (kind 5): an emitter of trails that wind about an axis. Each primitive is a point circling a
// centre that rises along the trail's z axis; its last positions, one a frame, form the trail, drawn
// as a line strip or as a ribbon three vertices wide (edge, middle, edge) coloured from head to tail.
// Each instance hands a new trail its start angle.
//
// Threads: primitive updates run as scheduler jobs, each touching only its primitive; emit and spawn
// run in the emitter's update job; drawing runs on the game thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <deque>
#include <vector>

#include "effects/kinds/emitter/eft_emit_base.h"
#include "effects/kinds/trail/kind_fields.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/math/color.h"
#include "effects/runtime/graphics/vertex_formats.h"
#include "effects/runtime/math/point_ring.h"

namespace Ov {

// The block's own fields, bytes 236 to 331.
struct cSpiralFields {
  static constexpr std::size_t kOffset = 236;
  enum Flags : std::uint32_t {
    kRandomStartAngle = 1u << 0,
    kLineStrip = 1u << 2,
    kWideMiddle = 1u << 3,
    kOpenHead = 1u << 4,
    kUByPoint = 1u << 5,
    kVByWidth = 1u << 6,
    kRefraction = 1u << 8,
  };

  std::uint32_t spiralFlags;
  std::int16_t tiltX, tiltZ, tiltY;
  std::uint8_t tiltRangeX, tiltRangeZ, tiltRangeY;
  std::uint8_t pointsMin, pointsMax;
  std::uint8_t substeps;
  std::uint8_t sideMode;
  std::uint8_t reserved253[3];
  float riseSpeedMin, riseSpeedMax;
  cEftScalarTrack orbitRadius;
  float spread;
  std::int16_t startAngle;
  std::int16_t angleStep;
  float angularSpeedMin, angularSpeedMax;
  cEftScalarTrack headWidth;
  cEftScalarTrack tailWidth;
  std::uint32_t centerColorHead, centerColorTail;
  std::uint32_t edgeColorHead, edgeColorTail;
};
static_assert(sizeof(cSpiralFields) == 332 - cSpiralFields::kOffset);
static_assert(offsetof(cSpiralFields, riseSpeedMin) == 256 - 236 &&
              offsetof(cSpiralFields, spread) == 276 - 236 &&
              offsetof(cSpiralFields, angularSpeedMin) == 284 - 236 &&
              offsetof(cSpiralFields, centerColorHead) == 316 - 236);

class tEftSpiral;

class cEftSpiralIns : public cEftInsBase {
 public:
  cEftSpiralIns(tEftSpiral* owner, cEftGroup* target);

  float angle;  // degrees, handed to the next trail
};

class cEftSpiralPrim : public cEftPrimBase {
 public:
  explicit cEftSpiralPrim(std::uint16_t index) : index_(index) {}

  void reset() override;
  void bind(tEftEmitBase* owner, const cEftParam& block) override;
  bool spawn(cEftInsBase* at) override;
  void update() override;
  std::uint16_t poolIndex() const override { return index_; }

  // The world position of trail point i (0 the head).
  Vec3 worldPoint(unsigned i) const;

  std::uint8_t pointCount = 0;
  std::optional<PointRing> orbit;    // the circling point, in the trail's frame
  std::optional<PointRing> centers;  // the centre it circles
  float riseSpeed = 0.0f;
  cEasing<float> orbitRadius;
  float angle = 0.0f;  // degrees
  float angularSpeed = 0.0f;
  cEasing<float> headWidth;
  cEasing<float> tailWidth;
  const cSpiralFields* fields = nullptr;
  Matrix frame = Matrix::Identity();
  Vec3 tilt;

 private:
  tEftSpiral& spiral() const;

  std::uint16_t index_;
};

class tEftSpiral : public tEftEmitBase {
 public:
  // How the trails are drawn this frame.
  enum class Ribbon : std::uint8_t { kNone, kUntextured, kScreen, kOneTexture, kThreeTexture, kRefraction };
  struct DrawPlan {
    bool lines = false;
    Ribbon ribbon = Ribbon::kNone;
  };
  // One point of a trail as the forms draw it.
  struct PointSample {
    Vec3 position;
    Vec3 side;  // half the ribbon's width
    float width = 0.0f;
    float t = 0.0f;  // 0 at the head, 1 at the tail
    Color middle;
    Color edge;
  };

  tEftSpiral(const cEftParam& block, cEftGroup* owner);
  ~tEftSpiral() override;

  std::uint8_t getKind() const override { return 5; }
  void render() override;
  bool usesScreenTexture() const override;
  std::int32_t emissionLife() const override;
  bool emit(cEftInsBase* instance) override;
  cEftPrimBase* getPrim(std::uint16_t index) override { return &pool[index]; }
  std::unique_ptr<cEftInsBase> newInstance(cEftGroup* target) override;

  DrawPlan drawPlan() const;
  // The drawn points of one live trail, head first; `viewDir` turns the sides of side mode 0.
  void samplePoints(const cEftSpiralPrim& prim, const Vec3& viewDir, PointSample* out) const;
  // Vertices of all live trails in pool order for the ribbon (three a point) or the line strip (one a
  // point), and their index lists; each answers how many it wrote.
  std::uint32_t writeRibbonIndices(std::uint16_t* out) const;
  std::uint32_t writeLineIndices(std::uint16_t* out) const;
  template <class Vertex>
  std::uint32_t writeRibbon(Vertex* out, const Vec3& viewDir) const;
  std::uint32_t writeLines(VertexPositionColor* out, const Vec3& viewDir) const;

  // Bring a loaded block's counts within what a pool can draw.
  static void CheckCounts(cEftParam& block);

  cSpiralFields fields;
  std::deque<cEftSpiralPrim> pool;  // primitives do not move
  std::uint32_t ribbonVertices;
  std::uint32_t ribbonIndices;
  std::uint32_t lineVertices;
  std::uint32_t lineIndices;

 private:
  static void StepPrims(cEftPrimBase* const* prims, std::uint32_t count);
  template <class Vertex>
  void drawRibbon(std::uint32_t vertexSetIndex, const Halvex::CInputLayoutData* set, const Vec3& viewDir);
};

}  // namespace Ov
