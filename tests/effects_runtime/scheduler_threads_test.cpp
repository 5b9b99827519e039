// Many tasks over many frames on three workers, drawing random numbers from their jobs: the run the
// ThreadSanitizer build checks for races between the workers, the game thread and the shared services.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"

namespace {

struct Tally {
  explicit Tally(std::size_t tasks) : updates(tasks), parallelUpdates(tasks) {}
  std::vector<std::atomic<int>> updates;
  std::vector<std::atomic<int>> parallelUpdates;
  std::atomic<int> deleted{0};
};

class BusyTask : public Ov::Task {
 public:
  BusyTask(Tally& tally, int index, int lifetime) : tally_(tally), index_(index), lifetime_(lifetime) {}
  ~BusyTask() override { tally_.deleted.fetch_add(1); }

  void update() override {
    tally_.updates[index_].fetch_add(1, std::memory_order_relaxed);
    value_ += Ov::RandomFloat(0.0f, 1.0f) * getDelta();
    if (++frames_ == lifetime_) end();
  }
  void updateParallel() override {
    tally_.parallelUpdates[index_].fetch_add(1, std::memory_order_relaxed);
    value_ = value_ * 0.5f + static_cast<float>(Ov::RandomInt(0, 3));
  }

 private:
  Tally& tally_;
  int index_;
  int lifetime_;
  int frames_ = 0;
  float value_ = 0.0f;
};

TEST(SchedulerThreads, ThousandTasksOverHundredFramesOnThreeWorkers) {
  constexpr int kTasks = 1000;
  constexpr int kFrames = 100;
  Ov::cRandomPool random(5, 0, 4);
  Tally tally(kTasks);
  {
    Ov::sTask tasks(4);
    ASSERT_EQ(tasks.workerCount(), 3u);
    for (int i = 0; i < kTasks; ++i) {
      tasks.addTask(std::make_unique<BusyTask>(tally, i, 1 + i % 120), static_cast<std::uint8_t>(i % 3));
    }
    for (int frame = 0; frame < kFrames; ++frame) {
      tasks.update();
      tasks.updateSequential();
      tasks.updateParallel();
      tasks.postUpdate();
    }
    for (int i = 0; i < kTasks; ++i) {
      const int lifetime = 1 + i % 120;
      ASSERT_EQ(tally.updates[i].load(), std::min(lifetime, kFrames)) << i;
      // The last update ends the task, so its frame has no parallel update.
      ASSERT_EQ(tally.parallelUpdates[i].load(), lifetime <= kFrames ? lifetime - 1 : kFrames) << i;
    }
    const int retired = tally.deleted.load();
    EXPECT_GT(retired, 0);
    EXPECT_LT(retired, kTasks);
  }
  EXPECT_EQ(tally.deleted.load(), kTasks);
}

}  // namespace
