#include "host/frame/frame_pacing.h"

#include <algorithm>

namespace App {

bool VsyncForRefreshRate(int hertz) { return hertz >= 59 && hertz <= 61; }

FramePacer::FramePacer(std::uint32_t startTickMs, bool vsyncEnabled)
    : nextSecondMark_(startTickMs + 1000), vsyncHeld_(vsyncEnabled) {}

bool FramePacer::SecondCheckDue(std::uint32_t nowTickMs) const {
  return static_cast<std::int32_t>(nowTickMs - nextSecondMark_) > 0;
}

int FramePacer::RunSecondCheck(int refreshRateHz) {
  refreshRate_ = refreshRateHz;
  nextSecondMark_ += 1000;
  const int published = framesThisSecond_;
  if (!vsyncHeld_) {
    // The second just ended is merged only after the comparison.
    if (bestFramesPerSecond_ < kTargetFramesPerSecond)
      period_ = std::max(period_ - kShortening, kPeriodFloor);
    bestFramesPerSecond_ = std::max(bestFramesPerSecond_, framesThisSecond_);
  }
  framesThisSecond_ = 0;
  return published;
}

bool FramePacer::EndPass(bool vsyncEnabled) {
  vsyncHeld_ = vsyncEnabled && (refreshRate_ <= 0 || VsyncForRefreshRate(refreshRate_));
  return !vsyncHeld_;
}

}  // namespace App
