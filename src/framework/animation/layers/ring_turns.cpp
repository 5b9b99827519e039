#include "framework/animation/layers/ring_turns.h"

#include <cmath>

namespace Torvan {

void RingTurns::Add(std::uint32_t segments) {
  if (segments > kMostSegments || !Of(segments).empty()) return;
  std::vector<RingTurn> turns(std::size_t(segments) + 1);
  // The expressions of Brel::Ring::UpdateVertices, evaluated in the same order.
  const float n = float(segments);
  for (std::uint32_t i = 0; i <= segments; ++i) {
    const float a = Brel::kFullTurn * float(i) / n, b = Brel::kFullTurn * (float(i) + 0.5f) / n;
    turns[i] = {std::cos(a), std::sin(a), std::cos(b), std::sin(b), float(i) / n, (float(i) + 0.5f) / n};
  }
  tables_.emplace_back(segments, std::move(turns));
}

std::span<const RingTurn> RingTurns::Of(std::uint32_t segments) const {
  for (const auto& [count, turns] : tables_)
    if (count == segments) return turns;
  return {};
}

void ReshapeRing(Brel::Ring& ring, const RingTurns& turns, const float* g) {
  const float u = g[0], v = g[1], w = g[2], h = g[3], innerRadius = g[4], outerRadius = g[5];
  const std::span<const RingTurn> table = turns.Of(ring.Segments());
  std::vector<Brel::Ring::Vertex>& vertices = ring.Vertices();
  if (table.empty() || !ring.Texture() || vertices.size() < 2 * table.size())
    return ring.UpdateVertices(u, v, w, h, innerRadius, outerRadius);
  const float tw = ring.Texture()->width, th = ring.Texture()->height;
  const float innerV = v / th, outerV = (v + h) / th;
  Brel::Ring::Vertex* pair = vertices.data();
  for (const RingTurn& turn : table) {
    Brel::Ring::Vertex& inner = pair[0];
    Brel::Ring::Vertex& outer = pair[1];
    inner.x = turn.cosInner * innerRadius, inner.y = turn.sinInner * innerRadius, inner.z = 0;
    inner.u = (turn.inner * w + u) / tw, inner.v = innerV;
    outer.x = turn.cosOuter * outerRadius, outer.y = turn.sinOuter * outerRadius, outer.z = 0;
    outer.u = (turn.outer * w + u) / tw, outer.v = outerV;
    pair += 2;
  }
}

}  // namespace Torvan
