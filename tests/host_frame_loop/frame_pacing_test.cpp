#include "host/frame/frame_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using App::FramePacer;
using std::chrono::microseconds;

// Runs one per-second check after counting `frames` passes that ended with the given vsync flag.
int SecondWith(FramePacer& pacer, int frames, bool vsyncEnabled, int refreshRate) {
  for (int i = 0; i < frames; ++i) {
    pacer.CountFrame();
    pacer.EndPass(vsyncEnabled);
  }
  return pacer.RunSecondCheck(refreshRate);
}

TEST(FramePacer, StartsAtTheInitialPeriodWithTheFlagAsHold) {
  FramePacer held(100, true), free(100, false);
  EXPECT_EQ(held.Period(), microseconds(16666));
  EXPECT_TRUE(held.VsyncHeld());
  EXPECT_FALSE(free.VsyncHeld());
  EXPECT_EQ(held.NextSecondMark(), 1100u);
}

TEST(FramePacer, SecondCheckIsDueOnlyAfterTheMarkAcrossTheTickWrap) {
  struct Row {
    std::uint32_t start, now;
    bool due;
  } rows[] = {
      {0, 1000, false},  // the mark itself is not past it
      {0, 1001, true},
      {0, 999, false},
      {0xFFFFFF00u, 0xFFFFFFF0u, false},  // mark wrapped to 0x2E8; a plain unsigned test fires here
      {0xFFFFFF00u, 0x2E8u, false},
      {0xFFFFFF00u, 0x2E9u, true},
      {0xFFFFFFFFu, 0x3E7u, false},  // start just before the wrap: mark 0x3E7
      {0xFFFFFFFFu, 0x3E8u, true},
  };
  for (const Row& row : rows) {
    FramePacer pacer(row.start, false);
    EXPECT_EQ(pacer.SecondCheckDue(row.now), row.due) << std::hex << row.start << " " << row.now;
  }
}

TEST(FramePacer, ChecksAdvanceTheMarkByOneSecondAndPublishTheCount) {
  FramePacer pacer(0xFFFFFD00u, false);
  EXPECT_EQ(SecondWith(pacer, 42, false, 144), 42);
  EXPECT_EQ(pacer.NextSecondMark(), 0xFFFFFD00u + 2000u);
  EXPECT_EQ(pacer.FramesThisSecond(), 0);
  EXPECT_EQ(pacer.RefreshRate(), 144);
}

TEST(FramePacer, ShortensWhileNoEarlierSecondReachedSixty) {
  FramePacer pacer(0, false);
  SecondWith(pacer, 59, false, 144);  // best 0 < 60: shorten, best becomes 59
  EXPECT_EQ(pacer.Period(), microseconds(16633));
  SecondWith(pacer, 60, false, 144);  // compared with the earlier best (59) before the merge
  EXPECT_EQ(pacer.Period(), microseconds(16600));
  EXPECT_EQ(pacer.BestFramesPerSecond(), 60);
  SecondWith(pacer, 30, false, 144);  // a best of 60 stops the shortening for good
  SecondWith(pacer, 30, false, 144);
  EXPECT_EQ(pacer.Period(), microseconds(16600));
  EXPECT_EQ(pacer.BestFramesPerSecond(), 60);
}

TEST(FramePacer, LeavesThePeriodAloneWhileVsyncHoldsTheLoop) {
  FramePacer pacer(0, true);
  for (int second = 0; second < 5; ++second) SecondWith(pacer, 55, true, 60);
  EXPECT_EQ(pacer.Period(), microseconds(16666));
  EXPECT_EQ(pacer.BestFramesPerSecond(), 0);
}

TEST(FramePacer, NeverShortensBelowTheFloor) {
  FramePacer pacer(0, false);
  for (int second = 0; second < 200; ++second) SecondWith(pacer, 20, false, 75);
  EXPECT_EQ(pacer.Period(), FramePacer::kPeriodFloor);
}

TEST(FramePacer, EndPassSleepsUnlessVsyncPacesTheLoop) {
  struct Row {
    int refreshRate;
    bool vsyncEnabled;
    bool sleeps;
  } rows[] = {
      {0, true, false},  // no reading yet: the flag alone decides
      {0, false, true},  {58, true, true}, {59, true, false}, {60, true, false},
      {61, true, false}, {62, true, true}, {144, true, true}, {60, false, true},
  };
  for (const Row& row : rows) {
    FramePacer pacer(0, !row.vsyncEnabled);
    if (row.refreshRate > 0) pacer.RunSecondCheck(row.refreshRate);
    EXPECT_EQ(pacer.EndPass(row.vsyncEnabled), row.sleeps) << row.refreshRate << " " << row.vsyncEnabled;
    EXPECT_EQ(pacer.VsyncHeld(), !row.sleeps);
  }
}

}  // namespace
