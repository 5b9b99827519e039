#include "framework/animation/layers/ring_turns.h"

namespace Torvan {

void RingTurns::Add(std::uint32_t segments) {
  if (segments > kMostSegments || !Of(segments).empty()) return;
  std::vector<Brel::RingTurn> turns(std::size_t(segments) + 1);
  const float n = float(segments);
  for (std::uint32_t i = 0; i <= segments; ++i) turns[i] = Brel::RingTurn::Of(i, n);
  tables_.emplace_back(segments, std::move(turns));
}

std::span<const Brel::RingTurn> RingTurns::Of(std::uint32_t segments) const {
  for (const auto& [count, turns] : tables_)
    if (count == segments) return turns;
  return {};
}

}  // namespace Torvan
