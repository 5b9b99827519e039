#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/system/clock.h"
#include "platform/system/sleep.h"

namespace vemra::platform {
namespace {

TEST(ClockTest, ElapsedMsIsCorrectAcrossTheWrap) {
  struct Case {
    std::uint32_t since, now, elapsed;
  };
  const Case cases[] = {
      {100, 250, 150},
      {0xFFFFFFF0u, 0x10u, 0x20u},  // the tick count wrapped between the two readings
      {0xFFFFFFFFu, 0u, 1u},
      {42, 42, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ElapsedMs(c.since, c.now), c.elapsed) << c.since << " -> " << c.now;
}

TEST(ClockTest, TickAdvancesWithTheSteadyClockAcrossASleep) {
  using std::chrono::steady_clock;
  const std::uint32_t tickBefore = TickCountMs();
  const steady_clock::time_point before = steady_clock::now();
  SleepMs(20);
  const std::uint32_t tickElapsed = ElapsedMs(tickBefore, TickCountMs());
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - before);
  EXPECT_GE(elapsed.count(), 20000);
  EXPECT_GE(tickElapsed, 19u);  // the millisecond reading truncates
  // Same source clock: the two readings agree to within a couple of milliseconds.
  EXPECT_LE(std::int64_t{tickElapsed}, elapsed.count() / 1000 + 2);
}

TEST(SleepTest, SleepUntilWakesNoEarlierThanTheDeadline) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(15);
  SleepUntil(deadline);
  EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

TEST(SleepTest, SleepUntilAPassedDeadlineReturnsWithoutSleeping) {
  const auto start = std::chrono::steady_clock::now();
  SleepUntil(start - std::chrono::hours(1));
  // Had it slept toward the deadline's time of day it would take an hour; a bound of a second is generous.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace vemra::platform
