#pragma once

// Torvan::RingTurns: what Brel::Ring::UpdateVertices works out from a ring's segment count alone (each
// vertex pair's two angles, their cosines and sines, and their fractions of the turn), kept per segment
// count, so that a ring whose radii or source rectangle change every frame is rebuilt without
// trigonometry. ReshapeRing makes the vertices bit for bit as UpdateVertices does.
//
// A layer fills its table while it is read (on whichever thread loads it); afterwards it is only read.

#include "render/primitives/generated_primitives.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Torvan {

struct RingTurn {
  // Of vertex pair i of n segments: the inner vertex at i / n of the turn, the outer half a segment on.
  float cosInner, sinInner, cosOuter, sinOuter;
  float inner, outer;  // i / n and (i + 0.5) / n
};

class RingTurns {
 public:
  // Rings of more segments are rebuilt with UpdateVertices, which keeps the tables small.
  static constexpr std::uint32_t kMostSegments = 1024;

  // Adds the table of `segments` unless it is there or the count is above kMostSegments.
  void Add(std::uint32_t segments);
  // segments + 1 entries; empty when `segments` was not added.
  std::span<const RingTurn> Of(std::uint32_t segments) const;

 private:
  // A layer's frames share a few segment counts, mostly one.
  std::vector<std::pair<std::uint32_t, std::vector<RingTurn>>> tables_;
};

// ring.UpdateVertices(g[0], ..., g[5]), the angles taken from `turns` when it holds the ring's segment
// count.
void ReshapeRing(Brel::Ring& ring, const RingTurns& turns, const float* g);

}  // namespace Torvan
