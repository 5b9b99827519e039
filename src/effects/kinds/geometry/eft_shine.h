#pragma once

// Ov::tEftShine, the SHINE task (kind 2): a glow disc, a fan from a centre to a ring of rim points, in
// one of seven planes, with a length that runs linearly over the life and an optional flicker. The
// plain fan draws the base's untextured material; the screen fan (texture ids 1 and 2) samples the
// screen picture pushed away from the centre. One triangle-strip draw a frame from the shared indices.

#include <cstdint>

#include "effects/kinds/geometry/shine_param.h"
#include "effects/kinds/geometry/task_lines.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/math/color.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

class sEffect;

// The pairs (0, i + 1) for i = 0 to 31.
inline constexpr std::uint32_t kShineIndexCount = 64;

class tEftShine final : public tEftBase {
 public:
  tEftShine(const cEftParam& block, cEftGroup* owner);

  void init() override;
  void update() override;
  void render() override;
  // The lines the update reads, asked for while the task before it in the scheduler's run updates.
  // The matrix, the flicker factor and the flicker track always (they share two lines); the other tracks
  // while they move.
  [[gnu::always_inline]] void prefetchUpdate() const {
    PrefetchUpdateLines<VEMRA_FIELD_SPAN(tEftShine, localMatrix, widthScale)>(*this, &localMatrix);
    // liveTracks shares the first line, which the run has read to find this task's kind.
    if (liveTracks & kScaleAndColorTracks)
      vemra::platform::PrefetchBytes<VEMRA_FIELD_SPAN(tEftShine, widthScale, rimColor) + sizeof(rimColor)>(
          &widthScale);
  }

  // The disc's radius for this draw: the length at the task's time, times the scale and the flicker.
  float drawLength() const;
  // The disc's two world directions for this draw: a rim point lies at the centre plus the sine of its
  // angle times `sine` plus the cosine times `cosine` (the plane's axes in its frame, scaled by the
  // length and the width and height scales).
  struct RimAxes {
    Vec3 sine, cosine;
  };
  RimAxes rimAxes(float length) const;
  // The rim point i (1 to rays) around `centre` for a disc of `length`.
  Vec3 rimPoint(const Vec3& centre, float length, std::uint32_t i) const;
  // Writes the centre and the rays rim points as VertexPositionColor (the plain fan) or, with `screen`,
  // VertexPositionColorUv with the screen picture's coordinates.
  template <class Vertex>
  void writeFan(Vertex* out, Color centre, Color rim, bool screen) const;

  static void SharedBuffers(sEffect& effect, bool release);

  // liveTracks' bits, one for each of the four tracks that follow the flicker track.
  enum : std::uint16_t {
    kWidthLive = 1 << 0,
    kHeightLive = 1 << 1,
    kCenterColorLive = 1 << 2,
    kRimColorLive = 1 << 3,
    kScaleAndColorTracks = kWidthLive | kHeightLive | kCenterColorLive | kRimColorLive,
  };

  // What every update reads comes first, on two lines: the matrix, the flicker factor and the flicker
  // track (which the modes with a track step). The tracks after it an update reads only while they move
  // (liveTracks), the draw always.
  const ShineParam& shine;
  Matrix localMatrix = Matrix::Identity();
  float flickerFactor = 1.0f;
  std::uint16_t indexCount;
  cEasing<float> flicker;
  cEasing<float> widthScale, heightScale;
  cEasing<Color> centerColor, rimColor;
  // Sine and cosine of each rim point's angle, fixed by the block's rays: worked out once, not per draw.
  Vec2 rimTurns[ShineParam::kMaxRays];

 private:
  // The update's body, which the scheduler's run calls for each task without the virtual call. Inline
  // in the run (defined in the kind's own file, the run's only user): no call, and no saving of the
  // run's state around it, a task.
  [[gnu::always_inline]] inline void step();
};

// Clamps a loaded SHINE block's rays to 32 (the fans the shared indices hold); a plane above 6 becomes
// plane 1.
void CheckShineBlock(cEftParam& block);

}  // namespace Ov
