#include "effects/runtime/core/easing.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Ov {
namespace {

constexpr float kBack = 1.70158f;
constexpr float kBackPlusOne = 2.70158f;
constexpr float kTwoPi = 6.2831855f;

float Elastic(float x) { return std::sin((x - 0.1f) * kTwoPi / 0.4f); }

float Bounce(float x) {
  if (x < 0.36363637f) return 7.5625f * x * x;
  if (x < 0.72727275f) {
    x -= 0.54545456f;
    return 7.5625f * x * x + 0.75f;
  }
  if (x < 0.90909094f) {
    x -= 0.8181818f;
    return 7.5625f * x * x + 0.9375f;
  }
  x -= 0.95454544f;
  return 7.5625f * x * x + 0.984375f;
}

float BounceIn(float x) { return 1.0f - Bounce(1.0f - x); }

float BackWeight(std::uint8_t variant, float r) {
  switch (variant) {
    case cEasingBase::kIn: {
      const float q = r - 1.0f;
      return q * q * (q * kBackPlusOne + kBack) + 1.0f;
    }
    case cEasingBase::kOut: return r * r * (r * kBackPlusOne - kBack);
    case cEasingBase::kInOut: {
      float s = 2.0f * r;
      if (s < 1.0f) return 0.5f * s * s * (s * kBackPlusOne - kBack);
      s -= 2.0f;
      return 0.5f * (s * s * (s * kBackPlusOne + kBack) + 2.0f);
    }
    default: return r;
  }
}

float ElasticWeight(std::uint8_t variant, float r) {
  switch (variant) {
    case cEasingBase::kIn: return Elastic(r) * std::exp2(-10.0f * r) + 1.0f;
    case cEasingBase::kOut: return -(Elastic(r - 1.0f) * std::exp2(10.0f * (r - 1.0f)));
    case cEasingBase::kInOut: {
      const float c = 2.0f * r - 1.0f;
      if (2.0f * r < 1.0f) return -0.5f * Elastic(c) * std::exp2(10.0f * c);
      return 0.5f * Elastic(c) * std::exp2(-10.0f * c) + 1.0f;
    }
    default: return r;
  }
}

float BounceWeight(std::uint8_t variant, float r) {
  switch (variant) {
    case cEasingBase::kIn: return Bounce(r);
    case cEasingBase::kOut: return BounceIn(r);
    case cEasingBase::kInOut:
      return r < 0.5f ? 0.5f * BounceIn(2.0f * r) : 0.5f * Bounce(2.0f * r - 1.0f) + 0.5f;
    default: return r;
  }
}

// Mode 3 as the end's share s (out = a + s (b - a)): a quadratic start over p frames, a straight middle
// through the midpoint at frame n and a mirrored quadratic end. The middle's slope is 1 / (2n - p), so
// p must stay below 2n; a p of 2n or more (or none) takes the symmetric p = n, where the curve meets
// the midpoint at frame n from both sides.
float AccelerateShare(float d, float e, float p) {
  const float n = std::max(1.0f, std::trunc(d / 2.0f));
  if (p >= 2.0f * n || p <= 0.0f) p = n;
  const float span = 2.0f * n - p;
  if (e < p) return e * e / (2.0f * span * p);
  if (e < d - p) return 0.5f + (e - n) / span;
  const float left = e - d;
  return 1.0f - left * left / (2.0f * span * p);
}

// The cubic Bezier through a, a + p (b - a), b + p (a - b), b, as the end's share.
float BezierShare(float t, float p) {
  return 3.0f * t * p + 3.0f * t * t * (1.0f - 3.0f * p) + t * t * t * (6.0f * p - 2.0f);
}

}  // namespace

float unit_pow::PowOutside(float x, float y) { return std::pow(x, y); }

void cEasingBase::set(std::uint8_t loopKind, std::uint8_t curveMode, float param, float curveDuration) {
  loop = loopKind;
  mode = curveMode;
  elapsed = 0.0f;
  duration = curveDuration;
  if (curveMode >= kBack && curveMode <= kBounce) {
    const std::uint32_t v = param <= -0.00001f ? kIn : (param < 0.00001f ? kInOut : kOut);
    curveParam = std::bit_cast<float>(v);
  } else {
    curveParam = param;
  }
}

std::uint8_t cEasingBase::variant() const {
  return static_cast<std::uint8_t>(std::bit_cast<std::uint32_t>(curveParam) & 0xFF);
}

bool cEasingBase::otherWeight(float* weight) const {
  const float d = duration;
  const float e = elapsed;
  if (d < 0.00001f) {
    *weight = 1.0f;
    return true;
  }
  if (e >= d) {
    *weight = 0.0f;
    return true;
  }
  const float t = e / d;
  const float r = (d - e) / d;
  switch (mode) {
    case kLinear:
    case kPowerIn:
    case kPowerOut: *weight = simpleWeight(); return true;  // a NaN time or duration
    case kAccelerateCruiseDecelerate: *weight = 1.0f - AccelerateShare(d, e, curveParam); return true;
    case kBezier: *weight = 1.0f - BezierShare(t, curveParam); return true;
    case kBack: *weight = BackWeight(variant(), r); return true;
    case kElastic:
      if (r < 0.00001f) {
        *weight = 0.0f;
      } else if (r > 0.99999f) {
        *weight = 1.0f;
      } else {
        *weight = ElasticWeight(variant(), r);
      }
      return true;
    case kBounce: *weight = BounceWeight(variant(), r); return true;
    default: return false;
  }
}

void cEasingBase::raiseAccelerationTime() {
  const float h = std::max(1.0f, duration * 0.5f);
  curveParam = curveParam <= 0.0f ? h : std::max(curveParam, h);
}

cEasingBase::Loop cEasingBase::endPass() {
  switch (loop) {
    case kOnce: loop = kInactive; return kOnce;
    case kRepeat: elapsed -= duration; return kRepeat;
    case kBackAndForth: elapsed = 0.0f; return kBackAndForth;
    default: return kInactive;
  }
}

float ShapeFromByte(std::uint8_t shape, std::uint8_t curve) {
  constexpr float kEighths = 0.03137255f;  // 8 / 255
  switch (curve) {
    case cEasingBase::kAccelerateCruiseDecelerate: return shape == 0 ? -1.0f : float(shape) * kEighths;
    case cEasingBase::kBezier: return float(shape) * 0.003921569f;
    case cEasingBase::kBack:
    case cEasingBase::kElastic:
    case cEasingBase::kBounce: return shape == 0 ? -1.0f : (shape == 1 ? 1.0f : 0.0f);
    default: return float(shape) * kEighths;
  }
}

float EaseOnce(std::uint8_t curve, float duration, float time, float shape, float from, float to) {
  cEasing<float> easing;
  easing.setTrack(duration, cEasingBase::kOnce, curve, shape, from, to);
  easing.elapsed = time;
  easing.prepareStep();
  float value = from;
  easing.calc(&value, &easing.fromValue, &easing.toValue);
  return value;
}

}  // namespace Ov
