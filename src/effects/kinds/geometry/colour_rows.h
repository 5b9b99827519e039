#pragma once

// Rows of 16-byte position-and-colour vertices (standard format 4) around a centre, as the ORB grid's
// rows and the SHINE fan's rim write them: one vector store a vertex instead of four scalar ones; and
// the ORB's whole untextured grid of such rows.

#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "effects/runtime/math/color.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

#if defined(__SSE2__)
// The order of the sums of a scalar writer, which the lanes keep so that the bytes stay the same:
// (along sin + across cos) + middle, or (middle + along sin) + across cos.
enum class RowSums : std::uint8_t { kTurnsFirst, kMiddleFirst };

// A turn's sine and cosine, each in all four lanes: a grid's rows share their columns' turns, so a grid
// spreads them once rather than every row again.
struct TurnLanes {
  __m128 sine, cosine;
};

inline TurnLanes SpreadTurn(const Vec2& turn) {
  const __m128 both = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&turn)));
  return {_mm_shuffle_ps(both, both, _MM_SHUFFLE(0, 0, 0, 0)),
          _mm_shuffle_ps(both, both, _MM_SHUFFLE(1, 1, 1, 1))};
}
inline TurnLanes TurnAt(const Vec2* turns, std::uint32_t c) { return SpreadTurn(turns[c]); }
inline const TurnLanes& TurnAt(const TurnLanes* turns, std::uint32_t c) { return turns[c]; }

// A point or direction in the first three lanes and +0 in the fourth, as the row writers take them.
inline __m128 PointLanes(const Vec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

// One vertex per turn ((sin, cos), or spread beforehand) at middle + along sin + across cos (PointLanes),
// with colour `rgba`. The turns are finite (sines and cosines), so the zero fourth lanes sum to +0 and the
// colour goes in with an or.
template <RowSums kSums, class Turn>
inline std::uint8_t* WriteColourRow(std::uint8_t* out, __m128 a, __m128 b, __m128 m, std::uint32_t rgba,
                                    const Turn* turns, std::uint32_t count) {
  const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, std::int32_t(rgba)));
  for (std::uint32_t c = 0; c < count; ++c) {
    const auto& turn = TurnAt(turns, c);
    const __m128 s = turn.sine, k = turn.cosine;
    const __m128 p = kSums == RowSums::kTurnsFirst
                         ? _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, s), _mm_mul_ps(b, k)), m)
                         : _mm_add_ps(_mm_add_ps(m, _mm_mul_ps(a, s)), _mm_mul_ps(b, k));
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_or_ps(p, colour));
    out += 16;
  }
  return out;
}

// WriteColourRow from (sin, cos) turns on AVX2 (vemra::platform::HasAvx2): two vertices, 32 bytes, a
// step, each half of a register doing what the 16-byte lanes do (no fused multiply-add, so the same
// bytes); an odd last vertex goes to WriteColourRow.
template <RowSums kSums>
[[gnu::target("avx2")]] inline std::uint8_t* WriteColourRowAvx2(std::uint8_t* out, __m128 along,
                                                                __m128 across, __m128 middle,
                                                                std::uint32_t rgba, const Vec2* turns,
                                                                std::uint32_t count) {
  const __m256 a = _mm256_set_m128(along, along);
  const __m256 b = _mm256_set_m128(across, across);
  const __m256 m = _mm256_set_m128(middle, middle);
  const auto c = std::int32_t(rgba);
  const __m256 colour = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, c, 0, 0, 0, c));
  // Two turns (sin0, cos0, sin1, cos1) spread to each half: sines, then cosines.
  const __m256i sines = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
  const __m256i cosines = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  std::uint32_t t = 0;
  for (; t + 1 < count; t += 2, out += 32) {
    const __m256 both = _mm256_castps128_ps256(_mm_loadu_ps(&turns[t].x));
    const __m256 s = _mm256_permutevar8x32_ps(both, sines), k = _mm256_permutevar8x32_ps(both, cosines);
    const __m256 p = kSums == RowSums::kTurnsFirst
                         ? _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, s), _mm256_mul_ps(b, k)), m)
                         : _mm256_add_ps(_mm256_add_ps(m, _mm256_mul_ps(a, s)), _mm256_mul_ps(b, k));
    _mm256_storeu_ps(reinterpret_cast<float*>(out), _mm256_or_ps(p, colour));
  }
  return WriteColourRow<kSums>(out, along, across, middle, rgba, turns + t, count - t);
}
#endif

// One row of a latitude-longitude grid, as its shape fixes it: the circle's radius over the grid's
// (sinPolar), its twist, its height over the vertical radius (heightFactor, the placement's shift
// included) and its colour, `colourT` of the way from colour `segment` (0 top, 1 middle) to the next,
// with alpha 0 where `clearAlpha` is 1 (else 0). h is its height fraction, 0 at the top.
struct GridRow {
  float h, sinPolar, sinTwist, cosTwist, heightFactor, colourT;
  std::uint32_t segment, clearAlpha;
};

// What one draw of a grid adds: the frame (rows x, y, z and the origin of a row-vector matrix), the
// radii, the lift along z and the three colours, top to bottom.
struct GridDraw {
  const float (*frame)[4];
  float radius, verticalRadius, lift;
  Color colours[3];
};

// A row's colour as the vertices carry it (r, g, b, a in memory).
inline std::uint32_t GridRowRgba(const GridDraw& draw, const GridRow& row) {
  Color c = draw.colours[row.segment].lerp(draw.colours[row.segment + 1], row.colourT);
  if (row.clearAlpha) c = Color(c.argb & 0x00FFFFFFu);
  return std::uint32_t(c.r()) | std::uint32_t(c.g()) << 8 | std::uint32_t(c.b()) << 16 |
         std::uint32_t(c.a()) << 24;
}

#if defined(__SSE2__)
// The grid's `rowCount` rows of `columns` vertices, row by row: column c of a row at
// middle + along sin + across cos of turns[c], where the row's circle is turned by its twist:
// along = x R cos t - y R sin t, across = x R sin t + y R cos t (R the radius times sinPolar),
// middle = z (verticalRadius heightFactor + lift) + origin. 1 to 256 columns; answers the end of the
// vertices.
inline std::uint8_t* WriteColourGrid(const GridDraw& draw, const GridRow* rows, std::uint32_t rowCount,
                                     const Vec2* turns, std::uint32_t columns, std::uint8_t* out) {
  TurnLanes spread[256];
  for (std::uint32_t c = 0; c < columns; ++c) spread[c] = SpreadTurn(turns[c]);
  // The fourth lanes are cleared after the sums, whatever the matrix holds there.
  const __m128 x = _mm_loadu_ps(draw.frame[0]), y = _mm_loadu_ps(draw.frame[1]);
  const __m128 z = _mm_loadu_ps(draw.frame[2]), origin = _mm_loadu_ps(draw.frame[3]);
  const __m128 firstThree = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  for (const GridRow* row = rows; row != rows + rowCount; ++row) {
    const float ring = draw.radius * row->sinPolar;
    const __m128 cosine = _mm_set1_ps(ring * row->cosTwist), sine = _mm_set1_ps(ring * row->sinTwist);
    const __m128 height = _mm_set1_ps(draw.verticalRadius * row->heightFactor + draw.lift);
    const __m128 along = _mm_and_ps(_mm_sub_ps(_mm_mul_ps(x, cosine), _mm_mul_ps(y, sine)), firstThree);
    const __m128 across = _mm_and_ps(_mm_add_ps(_mm_mul_ps(x, sine), _mm_mul_ps(y, cosine)), firstThree);
    const __m128 middle = _mm_and_ps(_mm_add_ps(_mm_mul_ps(z, height), origin), firstThree);
    out = WriteColourRow<RowSums::kTurnsFirst>(out, along, across, middle, GridRowRgba(draw, *row), spread,
                                               columns);
  }
  return out;
}

namespace grid_lanes {

// Sines, then cosines, of a column's turn in the low half and of the next column's in the high half.
struct TurnPair {
  __m256 sine, cosine;
};

[[gnu::target("avx2"), gnu::always_inline]] inline TurnPair SpreadTurns(const Vec2& low, const Vec2& high) {
  const __m128d both = _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(&low)),
                                    reinterpret_cast<const double*>(&high));
  const __m256 wide = _mm256_castps128_ps256(_mm_castpd_ps(both));
  return {_mm256_permutevar8x32_ps(wide, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2)),
          _mm256_permutevar8x32_ps(wide, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3))};
}

// A colour's bytes as floats in both halves, b, g, r, a, as Color::lerp takes them.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Channels(Color c) {
  const __m128 four = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(std::int32_t(c.argb))));
  return _mm256_set_m128(four, four);
}

// A row's lanes: each half the row's along, across and middle, and its colour in the fourth lane.
struct Row {
  __m256 along, across, middle, colour;
};

// Two vertices, (along sin + across cos) + middle, with the colour in each fourth lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Pair(const Row& row, const TurnPair& turn) {
  const __m256 p = _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(row.along, turn.sine), _mm256_mul_ps(row.across, turn.cosine)), row.middle);
  return _mm256_blend_ps(p, row.colour, 0x88);
}

// The low half of `low` and the high half of `high`.
[[gnu::target("avx2"), gnu::always_inline]] inline Row Joined(const Row& low, const Row& high) {
  return {_mm256_blend_ps(low.along, high.along, 0xF0), _mm256_blend_ps(low.across, high.across, 0xF0),
          _mm256_blend_ps(low.middle, high.middle, 0xF0), _mm256_blend_ps(low.colour, high.colour, 0xF0)};
}

}  // namespace grid_lanes

// WriteColourGrid on AVX2 (vemra::platform::HasAvx2), the same bytes: two vertices, 32 bytes, a store.
// The vertices are paired in the order they are written, a row's last with the next row's first where
// a row's count is odd, so that every store is a whole pair but a lone first vertex (where the grid
// starts 16 bytes past a 32-byte boundary, so that the pairs' stores stay aligned) and a lone last one.
// Each column's turn and the next one's (the first's after the last) are spread once a draw, for all the
// rows to read. Color::lerp's clamp to +-2e9 is left out: a grid's colour weights are at most 5.1, far
// inside it.
[[gnu::target("avx2")]] inline std::uint8_t* WriteColourGridAvx2(const GridDraw& draw, const GridRow* rows,
                                                                 std::uint32_t rowCount, const Vec2* turns,
                                                                 std::uint32_t columns, std::uint8_t* out) {
  using namespace grid_lanes;
  alignas(32) TurnPair pairs[256];
  for (std::uint32_t c = 0; c + 1 < columns; ++c) pairs[c] = SpreadTurns(turns[c], turns[c + 1]);
  pairs[columns - 1] = SpreadTurns(turns[columns - 1], turns[0]);
  const __m256 x = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(draw.frame[0]));
  const __m256 y = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(draw.frame[1]));
  const __m256 z = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(draw.frame[2]));
  const __m256 origin = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(draw.frame[3]));
  const __m256 top = Channels(draw.colours[0]), mid = Channels(draw.colours[1]);
  const __m256 bases[2] = {top, mid};
  const __m256 steps[2] = {_mm256_sub_ps(mid, top), _mm256_sub_ps(Channels(draw.colours[2]), mid)};
  // The truncated channels' low bytes (Color::lerp's & 0xFF) to each fourth lane in vertex order
  // (r, g, b, a); a cleared row's alpha left 0.
  const __m256i toVertex[2] = {_mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 4, 0, 12,
                                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 4, 0, 12),
                               _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 4, 0, -1,
                                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 4, 0, -1)};
  // Read once: the stores below may alias anything.
  const float radius = draw.radius, verticalRadius = draw.verticalRadius, lift = draw.lift;
  // The last column's pair is the one that wraps to the next row.
  const TurnPair* const wrap = pairs + columns - 1;
  Row waiting{};
  bool isWaiting = false;  // the row before's last vertex, for a pair with this row's first
  for (const GridRow* shape = rows; shape != rows + rowCount; ++shape) {
    const float ring = radius * shape->sinPolar;
    const __m256 cosine = _mm256_set1_ps(ring * shape->cosTwist),
                 sine = _mm256_set1_ps(ring * shape->sinTwist);
    const __m256 height = _mm256_set1_ps(verticalRadius * shape->heightFactor + lift);
    const __m256 channels = _mm256_add_ps(
        bases[shape->segment], _mm256_mul_ps(steps[shape->segment], _mm256_set1_ps(shape->colourT)));
    const Row row = {
        _mm256_sub_ps(_mm256_mul_ps(x, cosine), _mm256_mul_ps(y, sine)),
        _mm256_add_ps(_mm256_mul_ps(x, sine), _mm256_mul_ps(y, cosine)),
        _mm256_add_ps(_mm256_mul_ps(z, height), origin),
        _mm256_castsi256_ps(_mm256_shuffle_epi8(_mm256_cvttps_epi32(channels), toVertex[shape->clearAlpha]))};
    std::uint32_t first = 0;  // the column of the row's first pair
    if (isWaiting) {
      _mm256_storeu_ps(reinterpret_cast<float*>(out), Pair(Joined(waiting, row), *wrap));
      out += 32, first = 1;
    } else if (shape == rows && (reinterpret_cast<std::uintptr_t>(out) & 16)) {
      _mm_storeu_ps(reinterpret_cast<float*>(out), _mm256_castps256_ps128(Pair(row, pairs[0])));
      out += 16, first = 1;
    }
    // The row's pairs, two a step after an odd one.
    const std::uint32_t pairCount = (columns - first) / 2;
    const TurnPair* turn = pairs + first;
    if (pairCount & 1) {
      _mm256_storeu_ps(reinterpret_cast<float*>(out), Pair(row, *turn));
      turn += 2, out += 32;
    }
    for (const TurnPair* const end = pairs + first + 2 * pairCount; turn != end; turn += 4, out += 64) {
      _mm256_storeu_ps(reinterpret_cast<float*>(out), Pair(row, turn[0]));
      _mm256_storeu_ps(reinterpret_cast<float*>(out + 32), Pair(row, turn[2]));
    }
    isWaiting = (columns - first) & 1;
    waiting = row;
  }
  if (isWaiting) {
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm256_castps256_ps128(Pair(waiting, *wrap)));
    out += 16;
  }
  return out;
}
#endif

}  // namespace Ov
