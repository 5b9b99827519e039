#pragma once

// A particle's progress along one of its block's life curves (size, colour): 0 at birth, 1 at the end of
// its life, shaped by the curve. The curve and its shape byte are worked out once per emitter, and each
// evaluation is the easing's own weight on a copy, so the answers are exactly those of EaseOnce with 0
// and 1 as its ends.

#include <cstdint>

#include "effects/kinds/particle/particle_param.h"
#include "effects/runtime/core/easing.h"

namespace Ov {

class cLifeCurve {
 public:
  explicit cLifeCurve(const cPtclCurve& c) {
    SetEasing(curve_, 0.0f, cEasingBase::kOnce, c.curve, ShapeFromByte(c.shape, c.curve));
  }

  float at(float time, std::uint16_t total) const {
    Track track = curve_;
    track.duration = float(total);
    track.elapsed = time;
    track.prepareStep();
    float w;
    if (!track.startWeight(&w)) return 0.0f;  // an unknown curve leaves the start
    return 1.0f + (0.0f - 1.0f) * w;
  }

  // Whether `other` answers the same at every time: then one evaluation serves both.
  bool sameAs(const cLifeCurve& other) const {
    return curve_.loop == other.curve_.loop && curve_.mode == other.curve_.mode &&
           curve_.curveParam == other.curve_.curveParam;
  }

 private:
  struct Track : cEasingBase {};
  Track curve_;
};

}  // namespace Ov
