#include <gtest/gtest.h>

#include <string>

#include "effects/runtime/core/format_string.h"
#include "effects/runtime/core/performance_counter.h"

namespace {

TEST(FormatString, FormatsAndCutsAt1023Characters) {
  std::string out = "old";
  Ov::FormatString(out, "%s-%03d-%.1f", "x", 7, 2.25);
  EXPECT_EQ(out, "x-007-2.2");
  Ov::FormatString(out, "%s!", std::string(2000, 'a').c_str());
  EXPECT_EQ(out, std::string(1023, 'a'));
}

TEST(PerformanceCounter, FoldKeepsEightFramesAndRecordsPeaksAfterWarmUp) {
  Ov::cPerformanceCounterBase counter;
  counter.warmUp = 2;
  const float frames[] = {8.0f, 16.0f, 8.0f, 0.0f};
  const float averages[] = {1.0f, 3.0f, 4.0f, 4.0f};
  const float peaks[] = {0.0f, 0.0f, 4.0f, 4.0f};  // the warm-up passes two frames with items
  for (int i = 0; i < 4; ++i) {
    counter.frameMs = frames[i];
    counter.items = 5;
    counter.fold();
    EXPECT_EQ(counter.averageMs, averages[i]) << i;
    EXPECT_EQ(counter.peakMs, peaks[i]) << i;
    EXPECT_EQ(counter.frameMs, 0.0f);
    EXPECT_EQ(counter.lastItems, 5);
  }
  EXPECT_EQ(counter.historyMs[0], 0.0f);
  EXPECT_EQ(counter.historyMs[3], 8.0f);
}

TEST(PerformanceCounter, ScopedStopwatchCountsItsItems) {
  Ov::cPerformanceCounterBase counter;
  { Ov::cScopedPerformance timed(counter, 3); }
  { Ov::cScopedPerformance timed(counter); }
  EXPECT_EQ(counter.items, 4);
  EXPECT_GE(counter.frameMs, 0.0f);
}

}  // namespace
