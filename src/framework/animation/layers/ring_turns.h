#pragma once

// Torvan::RingTurns: a layer's Brel::RingTurn tables, one per segment count its frames use, so that a
// ring whose radii or source rectangle change every frame is rebuilt without trigonometry
// (Brel::Ring::UpdateVertices with turns).
//
// A layer fills its tables while it is read (on whichever thread loads it); afterwards they are only read.

#include "render/primitives/generated_primitives.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Torvan {

class RingTurns {
 public:
  // Rings of more segments are rebuilt with their own trigonometry, which keeps the tables small.
  static constexpr std::uint32_t kMostSegments = 1024;

  // Adds the table of `segments` unless it is there or the count is above kMostSegments.
  void Add(std::uint32_t segments);
  // segments + 1 entries; empty when `segments` was not added.
  std::span<const Brel::RingTurn> Of(std::uint32_t segments) const;

 private:
  // A layer's frames share a few segment counts, mostly one.
  std::vector<std::pair<std::uint32_t, std::vector<Brel::RingTurn>>> tables_;
};

}  // namespace Torvan
