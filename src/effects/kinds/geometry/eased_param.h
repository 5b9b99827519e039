#pragma once

// An eased scalar as a kind's block stores it: from and to, the curve byte and the shape byte, two
// reserved bytes. The geometry kinds read many of these.

#include <cstdint>

#include "effects/runtime/core/easing.h"

namespace Ov {

struct cEftEasedParam {
  float from = 0.0f;
  float to = 0.0f;
  std::uint8_t curve = 0;
  std::uint8_t shape = 95;
  std::uint8_t unused[2] = {};
};
static_assert(sizeof(cEftEasedParam) == 12);

// Arms `track` once over `duration` frames from the block's ends (inactive when they are equal).
inline void SetEasedTrack(cEasing<float>& track, const cEftEasedParam& p, float duration) {
  track.setTrack(duration, cEasingBase::kOnce, p.curve, ShapeFromByte(p.shape, p.curve), p.from, p.to);
}

// A task's tracks that can still move, a bit each: a bit is set at init for each armed track and
// dropped when its once-track ends, so that an update steps only those (an inactive track's step would
// do nothing, but reading it costs its line).
inline std::uint16_t LiveTrackBit(const cEasingBase& track, std::uint16_t bit) {
  return track.loop != cEasingBase::kInactive ? bit : std::uint16_t(0);
}

// One update's pass over the live tracks.
struct cLiveTrackStep {
  std::uint16_t live;
  float dt;
  std::uint16_t ended = 0;

  template <class Track>
  void operator()(Track& track, std::uint16_t bit) {
    if (!(live & bit)) return;
    track.advance(dt);
    if (track.loop == cEasingBase::kInactive) ended |= bit;
  }
  std::uint16_t stillLive() const { return std::uint16_t(live & ~ended); }
};

// A block's life fadeIn + keep + fadeOut, summed in 16 bits as the blocks store it.
inline float EftLife(std::int16_t fadeIn, std::int16_t keep, std::int16_t fadeOut) {
  return float(std::uint16_t(fadeIn + keep + fadeOut));
}

}  // namespace Ov
