#pragma once

// Clamps and selects for the collision tests as mask and min/max instructions. The compiler turns
// std::clamp, std::min / std::max and ?: on floats into branches here, and the tests clamp and select
// values that fall either way at random, so those branches would be mispredicted about half the time.

#include <xmmintrin.h>

namespace Ov {

// value within [0, 1]; NaN gives 0.
inline float Clamp01(float value) {
  const __m128 atLeastZero = _mm_max_ss(_mm_set_ss(value), _mm_setzero_ps());
  return _mm_cvtss_f32(_mm_min_ss(atLeastZero, _mm_set_ss(1.0f)));
}

// ifBelow when x < y, else otherwise.
inline float SelectBelow(float x, float y, float ifBelow, float otherwise) {
  const __m128 below = _mm_cmplt_ss(_mm_set_ss(x), _mm_set_ss(y));
  return _mm_cvtss_f32(
      _mm_or_ps(_mm_and_ps(below, _mm_set_ss(ifBelow)), _mm_andnot_ps(below, _mm_set_ss(otherwise))));
}

}  // namespace Ov
