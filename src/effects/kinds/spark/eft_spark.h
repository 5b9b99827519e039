#pragma once

// SPARK (kind 7): an emitter of spark bursts. Each spark flies from its instance inside a cone, keeps
// its path as a short trail (one new point for every whole frame), speeds up or falls under a pull,
// may bounce off the collision shapes of its group, and is drawn as a polyline or a camera-facing
// ribbon coloured from its front to its end. All sparks of a task go into one indexed draw.
//
// Threads: spark updates run as the emitter's range jobs and write only their spark (the collision
// tests read the group's shapes); launches run in the emitter's update job, and so do the updates and
// the retiring where the pool fits one range job (live_prim_updates.h); vertices and indices are
// written on the game thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <algorithm>

#include "effects/kinds/bolt/live_prim_updates.h"
#include "effects/kinds/emitter/eft_emit_base.h"
#include "effects/kinds/spark/spark_param.h"
#include "effects/runtime/graphics/vertex_formats.h"
#include "effects/runtime/math/color.h"
#include "effects/runtime/math/point_ring.h"
#include "effects/runtime/math/range_value.h"

namespace Ov {

class cEftSparkPrim : public cEftPrimBase {
 public:
  void reset() override;
  bool spawn(cEftInsBase* at) override;
  void update() override;
  std::uint16_t poolIndex() const override { return index; }

  // The end colour (first) and the front colour (second), hue-shifted and faded for drawing.
  cRangeValue<Color> getDrawColors() const;
  // The half-width vector of trail point k for the ribbon forms; false for a degenerate segment, when
  // the caller keeps the offset it had.
  bool getSideOffset(std::uint8_t k, const Vec3& viewDir, Vec3& offset) const;
  // The width of trail point k of the ribbon.
  float widthAt(std::uint8_t k) const;
  const Vec3& point(std::uint8_t k) const { return trail->at(k); }
  // Asks the caches for what the update reads, which lies apart: the texture slots that advance
  // (`movingSlots`, from the emitter's SlotSteps), the life fields to `colors` and the trail's newest
  // points. A run over many sparks that asks for one a few places ahead finds them there.
  void prefetch(std::uint8_t movingSlots) const;

  // The prim job: updates a run of live sparks.
  static void UpdateRun(cEftPrimBase* const* prims, std::uint32_t count);

  // What a frame's update reads and writes comes first, next to the base's life fields; of the rest
  // only a collision test reads `widths`.
  std::optional<PointRing> trail;  // made at the first launch for the block's highest point count
  Vec3 velocity;
  Vec3 acceleration;
  Vec3 pullDirection;
  float pullStrength = 0.0f;
  cRangeValue<Color> colors;  // end, front
  cRangeValue<float> widths;  // front, end
  std::uint8_t pointCount = 0;
  std::uint16_t index = 0;

 private:
  const SparkParam& param() const;
  // Bounces off the first shape of the group the newest segment meets; false when none.
  bool collide();
};

class tEftSpark : public tEftEmitBase {
 public:
  // How the sparks are drawn, from slot 0's texture id: 0 plain, 1 or 2 the screen picture at each
  // vertex's screen position, any other id stretched along the trail.
  enum class Form : std::uint8_t { kPlain, kScreen, kTextured };

  tEftSpark(const cEftParam& block, cEftGroup* owner);

  std::uint8_t getKind() const override { return 7; }
  bool collides() const override { return (spark.sparkFlags & kSparkCollides) != 0; }
  // Launches, then updates the live primitives and, for a pool of one range job, retires the done
  // ones (UpdateLivePrims).
  void update() override;
  void updateSequential() override;
  void render() override;
  std::int32_t emissionLife() const override;
  bool emit(cEftInsBase* instance) override;
  cEftPrimBase* getPrim(std::uint16_t i) override { return i < poolCount ? &pool[i] : nullptr; }

  Form form() const;
  // Whether sparks are ribbons (two vertices a point, triangles) rather than polylines (one vertex a
  // point, segments): the screen and textured forms always are, the plain form when a width is set.
  bool ribbons() const { return ribbons_; }
  // Vertices and indices the live sparks take this frame in the current form.
  std::uint32_t vertexCountNow() const;
  std::uint32_t indexCountNow() const;
  // The vertices of every live spark in pool order; each answers how many it wrote.
  std::uint32_t writePolylines(VertexPositionColor* out) const;
  template <class Vertex>
  std::uint32_t writeRibbons(Vertex* out, Form drawn, const Vec3& viewDir) const;
  // How far trail point k of c points lies from the front width towards the end width: k / c, or with
  // the width profile the eased rise to the middle and fall to the oldest point.
  float widthFraction(std::uint8_t c, std::uint8_t k) const {
    if (profileRows_.empty()) return std::min(float(k) / float(c), 1.0f);
    return profile_[profileRows_[c] + k];
  }
  // The index list of every live spark in pool order: segments (v, v+1) of the polylines or the
  // ribbons' triangles (v, v+2, v+1, v+1, v+2, v+3); answers the indices written.
  std::uint32_t buildIndices(std::uint16_t* out) const;

  const SparkParam& spark;
  std::uint16_t poolCount;
  std::unique_ptr<cEftSparkPrim[]> pool;
  // Upper bounds of one draw, in 32 bits: all sparks at the highest point count.
  std::uint32_t vertexCapacity;
  std::uint32_t indexCapacity;
  // The texture slots the sparks' steps advance, from the block; refreshed every update.
  SlotSteps slotSteps;

 private:
  bool ribbons_;
  // With the width profile: the fractions of c points from profileRows_[c], for c = 1 to the block's
  // highest point count, worked out once.
  std::vector<float> profile_;
  std::vector<std::uint32_t> profileRows_;
};

}  // namespace Ov
