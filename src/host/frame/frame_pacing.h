#pragma once
// App::FramePacer: the frame loop's pacing decisions, kept apart from any clock so they can be driven
// by a simulated one.
//
// One pass, as the loop drives it:
//   SecondCheckDue(tick)?  -> RunSecondCheck(refresh rate read now), publish its result as the FPS
//   update step; render step, and CountFrame() when it presented a frame
//   EndPass(vsync flag)    -> true: sleep until pass start + Period(); false: start the next pass at once
//
// Per-second check (at most one per pass; after a stall the checks catch up one pass at a time):
//   the mark moves on by 1000 ms; when the previous pass was not held by vertical sync, the period
//   shortens by 33 us while no earlier second reached 60 frames, and then the second just ended joins
//   the best count; the count restarts. The period never lengthens and stops at kPeriodFloor.
// A pass is held by vertical sync when the flag is on and the last refresh reading is 59-61 Hz, or
// when the flag is on and no reading has been made yet.
#include <chrono>
#include <cstdint>

namespace App {

class FramePacer {
 public:
  static constexpr std::chrono::microseconds kInitialPeriod{16666};
  static constexpr std::chrono::microseconds kShortening{33};
  // The shortening only makes up for sleeps that overshoot their deadline, which costs well under a
  // millisecond per pass; a machine too slow for 60 frames would otherwise shrink the period without
  // end and, once the load drops, race through frame-counted game logic. 15000 us caps that at 66.7
  // passes a second while leaving 1.67 ms per pass of overshoot to absorb.
  static constexpr std::chrono::microseconds kPeriodFloor{15000};
  static constexpr int kTargetFramesPerSecond = 60;

  FramePacer(std::uint32_t startTickMs, bool vsyncEnabled);

  // Compares through the signed difference so a mark past the 32-bit wrap of the tick still works.
  bool SecondCheckDue(std::uint32_t nowTickMs) const;
  // Returns the frame count of the second just ended, for publication.
  int RunSecondCheck(int refreshRateHz);
  void CountFrame() { ++framesThisSecond_; }
  bool EndPass(bool vsyncEnabled);

  std::chrono::microseconds Period() const { return period_; }
  int FramesThisSecond() const { return framesThisSecond_; }
  int BestFramesPerSecond() const { return bestFramesPerSecond_; }
  int RefreshRate() const { return refreshRate_; }
  bool VsyncHeld() const { return vsyncHeld_; }
  std::uint32_t NextSecondMark() const { return nextSecondMark_; }

 private:
  std::chrono::microseconds period_ = kInitialPeriod;
  std::uint32_t nextSecondMark_;
  int refreshRate_ = 0;
  bool vsyncHeld_;
  int framesThisSecond_ = 0;
  int bestFramesPerSecond_ = 0;
};

// Vertical sync is used only with a 59-61 Hz monitor (the start-up flag and the pacer's hold).
bool VsyncForRefreshRate(int hertz);

}  // namespace App
