#pragma once

// ELECT (kind 6): an emitter of electric bolts. A bolt is 16 joints that change direction at random
// every few joints, drawn as a camera-facing ribbon whose width and colour run from its start to its
// end; a root bolt may grow up to three shorter branches from its joints. All ribbons of a task are
// drawn with one indexed draw from the shared ELECT index buffer.
//
// Threads: launches, bolt updates and the retiring run in the emitter's update job, as a pool of bolts
// fits one range job (live_prim_updates.h); a root bolt updates and retires its own branches, which
// come from three slots the task keeps for it, so a launch never allocates. The ribbons are written on
// the game thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/kinds/bolt/elect_param.h"
#include "effects/kinds/bolt/live_prim_updates.h"
#include "effects/kinds/emitter/eft_emit_base.h"
#include "effects/runtime/graphics/vertex_formats.h"
#include "effects/runtime/math/color.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/range_value.h"

namespace Ov {

class sEffect;
class tEftElect;

class cEftElectPrim : public cEftPrimBase {
 public:
  static constexpr std::uint32_t kJoints = 16;
  static constexpr std::uint32_t kMaxBranches = 3;
  static constexpr std::uint32_t kVerticesPerRibbon = 2 * kJoints;
  static constexpr std::uint32_t kTrianglesPerRibbon = 2 * (kJoints - 1);

  // Whether joint j (0 to 15) starts a new direction: joint 0, then wherever j / 15 crosses a multiple
  // of 0.15 (joints 3, 5, 7, 9, 12 and 14).
  static constexpr bool BendsAt(std::uint32_t j) { return j == 0 || (4 * j) / 9 > (4 * (j - 1)) / 9; }
  // The joints (bit j) a root bolt grows branches from, for its three branch points drawn in [1, 24]:
  // points above 15 match no joint, and equal points one.
  static std::uint32_t BranchJoints(const std::int32_t (&points)[kMaxBranches]);

  // Retires the branches first.
  ~cEftElectPrim() override;

  void reset() override;
  bool spawn(cEftInsBase* at) override;
  void update() override;
  std::uint16_t poolIndex() const override { return index; }

  // The world position of joint j.
  Vec3 jointPosition(std::uint32_t j) const;
  // Writes the bolt's 32 ribbon vertices (two a joint) facing `viewDir`: VertexPositionColorUv, or
  // VertexPositionColor when no texture is drawn.
  template <class Vertex>
  void writeRibbon(Vertex* out, const Vec3& viewDir) const;

  // The prim job: updates a run of live root bolts with their branches.
  static void UpdateRun(cEftPrimBase* const* prims, std::uint32_t count);

  // What a frame's update reads and writes comes first, next to the base's life fields (and the frame
  // and spin of a bolt that follows its attachment); the shape that a launch writes and the draw reads
  // comes after.
  cEftElectPrim* parent = nullptr;
  std::vector<cEftElectPrim*> branches;  // capacity kMaxBranches, reserved at construction
  cRangeValue<Color> colors;
  float depth = 0.0f;
  Vec3 spin;
  Matrix frame = Matrix::Identity();
  Vec3 startOffset;
  cRangeValue<float> width;
  std::array<Vec3, kJoints> joints{};
  // A root bolt's three branch slots in the task's branch pool; null for a branch.
  cEftElectPrim* branchSlots = nullptr;
  std::uint16_t index = 0;

 private:
  friend class tEftElect;
  const ElectParam& param() const;
  // Returns every branch to its slot.
  void dropBranches();
  // Launches a branch from joint j in a new random direction.
  void growBranch(std::uint32_t j);
};

class tEftElect : public tEftEmitBase {
 public:
  tEftElect(const cEftParam& block, cEftGroup* owner);
  ~tEftElect() override;

  std::uint8_t getKind() const override { return 6; }
  // Launches, then updates the live primitives and, for a pool of one range job, retires the done
  // ones (UpdateLivePrims).
  void update() override;
  void updateSequential() override;
  void render() override;
  std::int32_t emissionLife() const override;
  bool emit(cEftInsBase* instance) override;
  cEftPrimBase* getPrim(std::uint16_t i) override { return i < poolCount ? &pool[i] : nullptr; }

  // Ribbons of the live bolts this frame (a root, then its branches).
  std::uint32_t ribbonCount() const;
  // Writes every live ribbon in pool order (each root followed by its branches); answers the ribbons.
  template <class Vertex>
  std::uint32_t writeRibbons(Vertex* out, const Vec3& viewDir) const;

  // The shared index buffer: ribbon b takes vertices 32b to 32b + 31, its quad q (k = 32b + 2q) the
  // triangles (k, k+2, k+1) and (k+1, k+2, k+3).
  static constexpr std::uint32_t kIndexRibbons = 64;
  static constexpr std::uint32_t kIndexCount = kIndexRibbons * cEftElectPrim::kTrianglesPerRibbon * 3;
  static void BuildIndices(std::uint16_t (&out)[kIndexCount]);
  static void SharedBuffers(sEffect& effect, bool release);
  // Clamps a loaded block's pool to what the shared index buffer draws.
  static void CheckCounts(cEftParam& block);

  const ElectParam& elect;
  std::uint16_t poolCount;
  std::unique_ptr<cEftElectPrim[]> pool;
  // Three branch slots for each bolt of the pool.
  std::unique_ptr<cEftElectPrim[]> branchPool;
  std::uint16_t vertexCount;  // the draw's budget: 128 vertices a bolt
  // The texture slots the bolts' steps advance, from the block; refreshed every update.
  SlotSteps slotSteps;
};

}  // namespace Ov
