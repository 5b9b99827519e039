#pragma once

// Ov::tEftRing, the RING task (kind 3): a band around the local y axis between an inner and an outer
// radius with a middle row, optionally an arc of it, raised by a height, turning, travelling along its
// axis and shaken along it. Sizes, colours and rates are eased tracks over the element's life; one
// indexed draw a frame from the shared index buffer, with the RING programs (effect shader slots 0-9).

#include <cstdint>

#include "effects/kinds/geometry/ring_param.h"
#include "effects/kinds/geometry/task_lines.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/math/color.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

class sEffect;

// One column of three vertices per ring angle; segment i joins columns i and i + 1.
inline constexpr std::uint32_t kRingIndexSegments = 65;
inline constexpr std::uint32_t kRingIndicesPerSegment = 12;

class tEftRing final : public tEftBase {
 public:
  // What one draw writes, worked out at its start.
  struct DrawRecord {
    std::uint8_t variant = 0;
    Color inner, middle, outer;
    float startU[3] = {};
    float stepU[3] = {};
    float growth = 0.0f;  // progress of the texture growth, 0 to 1
  };

  tEftRing(const cEftParam& block, cEftGroup* owner);

  void init() override;
  void update() override;
  void render() override;
  // The lines the update reads, asked for while the task before it in the scheduler's run updates.
  [[gnu::always_inline]] void prefetchUpdate() const {
    PrefetchUpdateLines<VEMRA_FIELD_SPAN(tEftRing, localMatrix, innerRadius)>(*this, &localMatrix);
    // liveTracks shares the first line, which the run has read to find this task's kind.
    if (liveTracks & kFarTracks)
      vemra::platform::PrefetchBytes<VEMRA_FIELD_SPAN(tEftRing, innerRadius, growthShape)>(&innerRadius);
  }
  // Asked before the draw's lines are: the block through the base's first line, not through `ring`.
  bool usesScreenTexture() const override { return (RingParam::Of(param).ringFlags & kRingRefraction) != 0; }

  // The record of a draw with program slot `variant` (DrawVariant of the block, which the draw has
  // already worked out to pick its program); without it, works the slot out.
  DrawRecord makeDrawRecord(std::uint8_t variant) const;
  DrawRecord makeDrawRecord() const { return makeDrawRecord(DrawVariant(ring)); }
  // The program slot (0-9) a block draws with: its textures, mapping, refraction and billboard flags.
  static std::uint8_t DrawVariant(const RingParam& ring);
  // The local matrix the programs read (mLocalMatrix): the axes, the rotation, jitter and axial travel.
  Matrix drawMatrix() const;
  // Writes the vertexCount vertices of the record's variant (20, 28 or 44 bytes each) to `out`.
  void writeColumns(const DrawRecord& record, std::uint8_t* out) const;
  static std::uint32_t VertexStride(std::uint8_t variant);

  template <int kSlots>
  void writeColumnsOf(const DrawRecord& record, std::uint8_t* out) const;

  // The shared index buffer's 780 indices.
  static void BuildIndices(std::uint16_t (&out)[kRingIndexSegments * kRingIndicesPerSegment]);
  // The RING programs, cbRing's buffer and the shared index buffer on the effect singleton (or, with
  // release, drops them).
  static void SharedBuffers(sEffect& effect, bool release);

  // liveTracks' bits: one a track, and kStalePoints while the three points wait for their first step.
  enum : std::uint16_t {
    kInnerRadiusLive = 1 << 0,
    kOuterRadiusLive = 1 << 1,
    kHeightLive = 1 << 2,
    kAxialSpeedLive = 1 << 3,
    kScaleSinLive = 1 << 4,
    kScaleCosLive = 1 << 5,
    kRotationLive = 1 << 6,
    kShakeLive = 1 << 7,
    kInnerColorLive = 1 << 8,
    kMiddleColorLive = 1 << 9,
    kOuterColorLive = 1 << 10,
    kStalePoints = 1 << 15,
    // What the points are made of, and the tracks that lie past the ones every update reads.
    kPointInputs = kInnerRadiusLive | kOuterRadiusLive | kHeightLive | kScaleSinLive | kScaleCosLive,
    kFarTracks = kPointInputs | kShakeLive | kInnerColorLive | kMiddleColorLive | kOuterColorLive,
    kAllTracks = kFarTracks | kAxialSpeedLive | kRotationLive,
  };

  // What every update reads or writes comes first, on as few lines as it fits: the matrix, the travel
  // and turn, the two tracks whose values each update reads, then the points. The other tracks follow:
  // an update reads them only while they move (liveTracks), the draw reads them all.
  const RingParam& ring;
  Matrix localMatrix = Matrix::Identity();
  float axialOffset = 0.0f;
  float shakePhase = 0.0f;
  Vec3 rotationRate;
  Vec3 currentRotation;
  cEasing<float> axialSpeed;
  cEasing<Vec3> ringRotation;
  Vec3 innerPoint, middlePoint, outerPoint;
  cEasing<float> innerRadius, outerRadius, height;
  cEasing<float> scaleSin, scaleCos;
  cEasing<float> shakeAmplitude;
  cEasing<Color> innerColor, middleColor, outerColor;
  float growthShape = 0.0f;
  std::uint16_t vertexCount;
  std::uint16_t indexCount;
  // Each column's alpha factor, fixed by the block: 0 at the ends of an open arc, |cos| of the alpha
  // waves between them, 1 where a closed ring meets its start. Worked out once, not per draw.
  float columnAlpha[kRingIndexSegments] = {};

 private:
  // The update's body, which the scheduler's run calls for each task without the virtual call. Inline
  // in the run (defined in the kind's own file, the run's only user): no call, and no saving of the
  // run's state around it, a task.
  [[gnu::always_inline]] inline void step();
};

// Clamps a loaded RING block's divisions into 1-64, the columns the shared index buffer holds.
void CheckRingBlock(cEftParam& block);

}  // namespace Ov
