#include "effects/runtime/core/timer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ov {
namespace {

sTimer* gTimer = nullptr;

constexpr double kSmallestNormal = std::numeric_limits<double>::min();
constexpr float kLongestFrameSeconds = 0.05f;

// Four decimals, rounded half up.
float Quantise(float x) { return static_cast<float>(std::trunc(x * 1e4 + 0.5) * 1e-4); }

}  // namespace

sTimer::sTimer() {
  rateEasing.set(cEasingBase::kInactive, cEasingBase::kLinear, 2.0f, 0.0f);
  rateEasing.currentValue = rateEasing.fromValue = rateEasing.toValue = 1.0f;
  gTimer = this;
}

sTimer::~sTimer() {
  if (gTimer == this) gTimer = nullptr;
}

sTimer* sTimer::Instance() { return gTimer; }

float sTimer::frameSeconds() {
  if (cachedSeconds > 0.0f) return cachedSeconds;
  if (!measureTime || frequency < kSmallestNormal) return 1.0f / fps;
  const double seconds = static_cast<double>(currentTicks - previousTicks) / frequency;
  cachedSeconds = std::min(static_cast<float>(seconds), kLongestFrameSeconds);
  return cachedSeconds;
}

float sTimer::frameDelta() {
  if (frequency < kSmallestNormal) return 1.0f;
  if (fixedDelta >= 0.0f) return fixedDelta;
  if (cachedDelta > 0.0f) return cachedDelta;
  cachedDelta = Quantise(rateEasing.currentValue * frameSeconds() / (1.0f / fps));
  return cachedDelta;
}

}  // namespace Ov
