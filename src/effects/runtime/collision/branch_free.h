#pragma once

// Clamps and selects for the collision tests as mask and min/max instructions. The compiler turns
// std::clamp, std::min / std::max and ?: on floats into branches here, and the tests clamp and select
// values that fall either way at random, so those branches would be mispredicted about half the time.

#include <xmmintrin.h>

namespace Ov {

// Only the low lane counts. Broadcasting a value is one shuffle; _mm_set_ss would clear the upper lanes
// through a general register, twice the latency on the tests' dependency chains.
inline __m128 Lane(float value) { return _mm_set1_ps(value); }

// value within [0, 1]; NaN gives 0.
inline float Clamp01(float value) {
  const __m128 atLeastZero = _mm_max_ss(Lane(value), _mm_setzero_ps());
  return _mm_cvtss_f32(_mm_min_ss(atLeastZero, Lane(1.0f)));
}

// ifBelow when x < y, else otherwise.
inline float SelectBelow(float x, float y, float ifBelow, float otherwise) {
  const __m128 below = _mm_cmplt_ss(Lane(x), Lane(y));
  return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(below, Lane(ifBelow)), _mm_andnot_ps(below, Lane(otherwise))));
}

}  // namespace Ov
