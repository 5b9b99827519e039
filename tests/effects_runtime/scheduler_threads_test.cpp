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

// Tasks of very different costs that start and end as the frames go, some started from other tasks'
// updates on the workers: every live task is updated once in every frame, whichever thread takes it,
// and every task made is deleted.
struct Frames {
  std::atomic<int> current{0};
  std::atomic<int> made{0};
  std::atomic<int> deleted{0};
  std::atomic<int> twice{0};   // updates a task got twice in one frame
  std::atomic<int> missed{0};  // frames a live task got no update in
};

class CountingTask : public Ov::Task {
 public:
  CountingTask(Frames& frames, int lifetime, int weight, int children)
      : frames_(frames), lifetime_(lifetime), weight_(weight), children_(children) {
    frames_.made.fetch_add(1);
  }
  ~CountingTask() override { frames_.deleted.fetch_add(1); }

  void update() override {
    const int now = frames_.current.load(std::memory_order_relaxed);
    if (last_ == now) frames_.twice.fetch_add(1);
    if (last_ >= 0 && last_ < now - 1) frames_.missed.fetch_add(now - 1 - last_);
    last_ = now;
    for (int i = 0; i < weight_; ++i) value_ += Ov::RandomFloat(0.0f, 1.0f);
    if (children_ > 0 && lived_ == 2) {
      for (int c = 0; c < children_; ++c)
        Ov::sTask::Instance()->addTask(std::make_unique<CountingTask>(frames_, 5 + c * 7, weight_, 0), 3);
    }
    if (++lived_ == lifetime_) end();
  }

 private:
  Frames& frames_;
  int lifetime_;
  int weight_;
  int children_;
  int last_ = -1;
  int lived_ = 0;
  float value_ = 0.0f;
};

TEST(SchedulerThreads, TasksOfUnevenCostStartingAndEndingAreUpdatedOnceEveryFrame) {
  Ov::cRandomPool random(3, 0, 4);
  Frames frames;
  {
    Ov::sTask tasks(4);
    for (int frame = 1; frame <= 300; ++frame) {
      frames.current = frame;
      // A burst of light tasks every frame, heavy ones now and then; the heavy come last in the layer.
      for (int i = 0; i < 6; ++i)
        tasks.addTask(std::make_unique<CountingTask>(frames, 10 + (frame + i) % 50, 1, i == 0 ? 2 : 0), 3);
      if (frame % 25 == 1) {
        for (int i = 0; i < 20; ++i) tasks.addTask(std::make_unique<CountingTask>(frames, 60 + i, 200, 0), 3);
      }
      tasks.update();
      tasks.updateSequential();
      tasks.updateParallel();
      tasks.postUpdate();
    }
    EXPECT_EQ(frames.twice.load(), 0);
    EXPECT_EQ(frames.missed.load(), 0);
    EXPECT_GT(frames.deleted.load(), 0);
  }
  EXPECT_EQ(frames.deleted.load(), frames.made.load());
}

}  // namespace
