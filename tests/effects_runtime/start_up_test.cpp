#include "effects/runtime/core/start_up.h"

#include <gtest/gtest.h>

#include "effects/runtime/core/logger.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/core/timer.h"

namespace {

bool AnyCoreSingleton() {
  return Ov::sLogger::Instance() || Ov::sTimer::Instance() || Ov::sTask::Instance() ||
         Ov::cRandomPool::Instance();
}

TEST(StartUp, ShutDownWithoutStartUpDoesNothing) {
  Ov::ShutDown();
  EXPECT_FALSE(Ov::IsStartedUp());
  EXPECT_FALSE(AnyCoreSingleton());
}

TEST(StartUp, MakesTheCoreSingletonsAndShutDownClearsThem) {
  std::string name = "";
  Ov::StartUp(Ov::StartUpInfo{name.c_str(), 1, 1, 1});
  name = "changed";  // the engine keeps its own copy of the record
  ASSERT_TRUE(Ov::IsStartedUp());
  EXPECT_STREQ(Ov::StartUpRecord().logName, "");
  EXPECT_EQ(Ov::StartUpRecord().noGraphics, 1);
  ASSERT_NE(Ov::sLogger::Instance(), nullptr);
  EXPECT_FALSE(Ov::sLogger::Instance()->on());
  ASSERT_NE(Ov::sTask::Instance(), nullptr);
  EXPECT_EQ(Ov::sTask::Instance()->workerCount() + 1, Ov::sTask::Instance()->processorCount());
  ASSERT_NE(Ov::cRandomPool::Instance(), nullptr);
  EXPECT_EQ(Ov::cRandomPool::Instance()->memberCount(),
            std::min(Ov::sTask::Instance()->processorCount(), 255u));
  EXPECT_EQ(Ov::sTimer::Instance()->frameDelta(), 1.0f);
  EXPECT_THROW(Ov::StartUp(Ov::StartUpInfo{}), std::logic_error);

  Ov::ShutDown();
  EXPECT_FALSE(Ov::IsStartedUp());
  EXPECT_FALSE(AnyCoreSingleton());
  EXPECT_EQ(Ov::StartUpRecord().noGraphics, 0);
  Ov::ShutDown();
}

class PlainTask : public Ov::Task {};

TEST(Task, StartValuesAndIdMatching) {
  PlainTask task;
  EXPECT_EQ(task.layer, 255);
  EXPECT_EQ(task.state, Ov::Task::kNew);
  EXPECT_EQ(task.skip, 0);
  EXPECT_EQ(task.pausable, 1);
  EXPECT_EQ(task.getDelta(), 1.0f);
  EXPECT_EQ(task.id, -1);
  EXPECT_EQ(task.getKind(), 0);
  task.id = 7;
  EXPECT_TRUE(task.matchId(-1));
  EXPECT_TRUE(task.matchId(7));
  EXPECT_FALSE(task.matchId(8));
  task.setDelta(0.5f);
  EXPECT_EQ(task.getDelta(), 0.5f);
}

TEST(Task, EndMovesOnlyNewAndRunningTasksToEnding) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {{Ov::Task::kNew, Ov::Task::kEnding},
                                                         {Ov::Task::kRunning, Ov::Task::kEnding},
                                                         {Ov::Task::kEnding, Ov::Task::kEnding},
                                                         {Ov::Task::kDead, Ov::Task::kDead}};
  for (const auto& [before, after] : cases) {
    PlainTask task;
    task.state = before;
    task.end();
    EXPECT_EQ(task.state, after) << int(before);
  }
}

}  // namespace
