#include "effects/runtime/core/task_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "effects/runtime/core/job_thread.h"
#include "effects/runtime/core/logger.h"
#include "effects/runtime/core/timer.h"
#include "effects_runtime/recording_task.h"
#include "effects_runtime/captured_outputs.h"
#include "support/temp_folder.h"

namespace {

using effects_test::Journal;
using effects_test::RecordingTask;
using Strings = std::vector<std::string>;

// Runs the four phases of one frame, telling the journal where it is.
void RunFrame(Ov::sTask& tasks, Journal& journal, int frame) {
  journal.frame = frame;
  journal.phase = 1;
  tasks.update();
  journal.phase = 2;
  tasks.updateSequential();
  journal.phase = 3;
  tasks.updateParallel();
  journal.phase = 4;
  tasks.postUpdate();
}

// Hands the subject to the scheduler from inside phase `phase` of its first frame (1 to 3).
class AddingTask : public Ov::Task {
 public:
  AddingTask(int phase, std::function<void()> add) : phase_(phase), add_(std::move(add)) {}
  void update() override { addIn(1); }
  void updateSequential() override { addIn(2); }
  void updateParallel() override { addIn(3); }

 private:
  void addIn(int phase) {
    if (phase != phase_ || !add_) return;
    add_();
    add_ = nullptr;
  }
  int phase_;
  std::function<void()> add_;
};

struct LifeCase {
  int addedInPhase;  // 0: before the frame
  Strings frames12;  // the subject's calls in frames 1 and 2
};

class TaskLifeTest : public ::testing::TestWithParam<std::tuple<LifeCase, unsigned>> {};

// A frame in which a running task gets every call, updates and parallel updates as jobs.
const Strings kRunningFrame2 = {"2.1 update*", "2.2 sequential", "2.3 parallel*", "2.4 post"};

std::string Joined(const Strings& texts) {
  std::string all;
  for (const auto& text : texts) all += text;
  return all;
}

// Where a layer's batch runs on the calling thread anyway (no workers), the scheduler calls update and
// updateParallel at once instead of through job slots: the same calls in the same order, not as jobs.
Strings AsRunWith(Strings lines, unsigned processors) {
  if (processors == 1) {
    for (auto& line : lines) {
      if (!line.empty() && line.back() == '*') line.pop_back();
    }
  }
  return lines;
}

Strings Joined(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_P(TaskLifeTest, StartsWhereItWasAddedAndRetiresOverTwoUpdates) {
  const auto& [lifeCase, processors] = GetParam();
  Journal journal;
  Ov::sTask tasks(processors);
  RecordingTask* subject = nullptr;
  auto add = [&] {
    subject = static_cast<RecordingTask*>(tasks.addTask(std::make_unique<RecordingTask>(journal), 0));
  };
  if (lifeCase.addedInPhase == 0) {
    add();
  } else {
    tasks.addTask(std::make_unique<AddingTask>(lifeCase.addedInPhase, add), 0);
  }
  RunFrame(tasks, journal, 1);
  RunFrame(tasks, journal, 2);
  ASSERT_NE(subject, nullptr);
  EXPECT_EQ(subject->layer, 0);
  EXPECT_EQ(subject->state, Ov::Task::kRunning);
  EXPECT_EQ(journal.lines, AsRunWith(lifeCase.frames12, processors));

  journal.lines.clear();
  journal.frame = 2;
  journal.phase = 5;
  subject->end();
  RunFrame(tasks, journal, 3);
  EXPECT_EQ(subject->state, Ov::Task::kDead);
  RunFrame(tasks, journal, 4);
  EXPECT_EQ(journal.lines, (Strings{"2.5 end", "4.1 deleted"}));
  EXPECT_TRUE(tasks.layerTasks(0).size() == (lifeCase.addedInPhase == 0 ? 0u : 1u));
}

INSTANTIATE_TEST_SUITE_P(
    AddedAt, TaskLifeTest,
    ::testing::Combine(
        ::testing::Values(
            LifeCase{0, Joined({"1.1 init", "1.1 update*", "1.2 sequential", "1.3 parallel*", "1.4 post"},
                               kRunningFrame2)},
            LifeCase{1, Joined({"1.2 init", "1.2 update", "1.2 sequential", "1.3 parallel*", "1.4 post"},
                               kRunningFrame2)},
            LifeCase{2, Joined({"1.3 init", "1.3 update", "1.3 sequential", "1.3 parallel*", "1.4 post"},
                               kRunningFrame2)},
            LifeCase{3, {"2.1 init", "2.1 update*", "2.2 sequential", "2.3 parallel*", "2.4 post"}}),
        ::testing::Values(1u, 4u)));

TEST(TaskScheduler, TaskEndingItselfGetsNoFurtherCalls) {
  for (unsigned processors : {1u, 4u}) {
    Journal journal;
    Ov::sTask tasks(processors);
    auto* subject = static_cast<RecordingTask*>(tasks.addTask(std::make_unique<RecordingTask>(journal), 3));
    RunFrame(tasks, journal, 1);
    subject->endInUpdate = true;
    journal.lines.clear();
    RunFrame(tasks, journal, 2);
    EXPECT_EQ(subject->state, Ov::Task::kEnding);
    RunFrame(tasks, journal, 3);
    EXPECT_EQ(subject->state, Ov::Task::kDead);
    RunFrame(tasks, journal, 4);
    EXPECT_EQ(journal.lines, AsRunWith({"2.1 update*", "2.1 end*", "4.1 deleted"}, processors)) << processors;
    EXPECT_TRUE(tasks.layerTasks(3).empty());
  }
}

TEST(TaskScheduler, SkippedAndPausedTasksArePassedBy) {
  Journal journal;
  Ov::sTask tasks(1);
  auto* skipped = tasks.addTask(std::make_unique<RecordingTask>(journal), 0);
  skipped->skip = 1;
  auto* held = tasks.addTask(std::make_unique<RecordingTask>(journal), 1);
  tasks.setPaused(true);
  RunFrame(tasks, journal, 1);
  EXPECT_TRUE(journal.lines.empty());
  held->pausable = 0;
  RunFrame(tasks, journal, 2);
  EXPECT_EQ(journal.lines, (Strings{"2.1 init", "2.1 update", "2.2 sequential", "2.3 parallel", "2.4 post"}));
  EXPECT_EQ(skipped->state, Ov::Task::kNew);
}

TEST(TaskScheduler, TasksGetTheTimerDeltaTimesTheTaskSpeed) {
  Journal journal;
  Ov::sTask tasks(1);
  auto* task = tasks.addTask(std::make_unique<RecordingTask>(journal), 0);
  tasks.update();
  EXPECT_EQ(task->getDelta(), 1.0f);  // no timer: one frame
  Ov::sTimer timer;
  timer.setFrequency(1000.0);
  timer.setTicks(0, 25);  // 25 ms: 1.5 frames
  tasks.setTaskSpeed(0.5f);
  tasks.update();
  EXPECT_EQ(task->getDelta(), 0.75f);
}

// A task whose update notes its name and delta and then does to other tasks of its layer what the test
// set for the frame; with runs on, the update pass steps it in runs of its kind (CountedRun).
class RunTask final : public Ov::Task {
 public:
  RunTask(Journal& journal, std::string name, bool runs) : journal_(journal), name_(std::move(name)) {
    if (runs) updateRun = &CountedRun;
  }
  ~RunTask() override { journal_.note(name_ + " deleted"); }

  void init() override { journal_.note(name_ + " init"); }
  void update() override {
    journal_.note(name_ + " update " + std::to_string(delta));
    if (journal_.frame == endFrame && ending) ending->end();
    if (journal_.frame == skipFrame && skipping) skipping->skip = 1;
    postQuiet = journal_.frame % 2 == quietParity;
  }
  void postUpdate() override { journal_.note(name_ + " post"); }

  static std::uint32_t CountedRun(const Ov::TaskRun& run) {
    ++runs;
    return Ov::RunUpdates<RunTask>(run);
  }
  static inline int runs = 0;

  Task* ending = nullptr;
  int endFrame = 0;
  Task* skipping = nullptr;
  int skipFrame = 0;
  int quietParity = 2;  // never quiet

 private:
  Journal& journal_;
  std::string name_;
};

// One layer of kind tasks around a task without a run, over six frames in which updates end and skip
// later tasks of the same run, postUpdate turns quiet and loud, and the scheduler pauses.
Strings RunScenario(bool runs) {
  Journal journal;
  Ov::sTask tasks(1);
  tasks.setTaskSpeed(0.5f);
  std::vector<RunTask*> kinds;
  auto add = [&](const std::string& name) {
    kinds.push_back(static_cast<RunTask*>(tasks.addTask(std::make_unique<RunTask>(journal, name, runs), 4)));
  };
  add("a");
  add("b");
  tasks.addTask(std::make_unique<RecordingTask>(journal), 4);
  for (const char* name : {"c", "d", "e", "f", "g"}) add(name);
  kinds[1]->ending = kinds[3];  // b ends d in frame 2
  kinds[1]->endFrame = 2;
  kinds[0]->skipping = kinds[5];  // a skips f in frame 3
  kinds[0]->skipFrame = 3;
  kinds[6]->quietParity = 0;  // g's postUpdate is quiet in even frames
  kinds[4]->pausable = 0;
  for (int frame = 1; frame <= 6; ++frame) {
    tasks.setPaused(frame == 5);
    if (frame == 4) add("h");
    RunFrame(tasks, journal, frame);
  }
  return journal.lines;
}

TEST(TaskScheduler, RunsOfAKindStepTheirTasksAsOneAtATime) {
  RunTask::runs = 0;
  const Strings stepped = RunScenario(false);
  EXPECT_EQ(RunTask::runs, 0);
  const Strings inRuns = RunScenario(true);
  EXPECT_GT(RunTask::runs, 0);
  EXPECT_EQ(inRuns, stepped);
  auto has = [&](const std::string& line) { return std::count(stepped.begin(), stepped.end(), line) == 1; };
  EXPECT_TRUE(has("2.1 c update 0.500000"));
  EXPECT_FALSE(has("2.1 d update 0.500000"));
  EXPECT_TRUE(has("3.1 d deleted"));
  EXPECT_FALSE(has("4.1 f update 0.500000"));
  EXPECT_TRUE(has("3.4 g post"));
  EXPECT_FALSE(has("4.4 g post"));
  EXPECT_TRUE(has("5.1 e update 0.500000"));
  EXPECT_FALSE(has("5.1 c update 0.500000"));
  EXPECT_TRUE(has("6.1 h update 0.500000"));
}

TEST(TaskScheduler, DestructorEndsNewAndRunningTasksBeforeDeletingThem) {
  Journal journal;
  {
    Ov::sTask tasks(2);
    tasks.addTask(std::make_unique<RecordingTask>(journal), 0);
    auto* ending = tasks.addTask(std::make_unique<RecordingTask>(journal), 1);
    RunFrame(tasks, journal, 1);
    ending->state = Ov::Task::kEnding;
    tasks.addTask(std::make_unique<RecordingTask>(journal), 2);  // still new, in the add queue
    journal.lines.clear();
    journal.frame = 9;
    journal.phase = 0;
  }
  EXPECT_EQ(journal.lines, (Strings{"9.0 end", "9.0 end", "9.0 deleted", "9.0 deleted", "9.0 deleted"}));
}

// Queues one job per entry that notes the thread it ran on.
void QueueThreadNotes(Ov::sTask& tasks, std::vector<std::thread::id>& ranOn) {
  for (std::uint32_t i = 0; i < ranOn.size(); ++i) {
    tasks.addJob(
        &ranOn,
        [](void* o, std::uint32_t item, std::uint32_t) {
          (*static_cast<std::vector<std::thread::id>*>(o))[item] = std::this_thread::get_id();
        },
        1, i);
  }
}

TEST(TaskScheduler, WorkersAreProcessorsLessOneAndBatchesWithoutThemRunInline) {
  vemra::testing::TempFolder folder;
  for (unsigned processors : {1u, 2u, 4u}) {
    effects_test::Outputs outputs;
    Ov::sLogger logger((folder / "effects").c_str());
    Ov::sTask tasks(processors);
    EXPECT_EQ(tasks.workerCount(), processors - 1);
    EXPECT_NE(Joined(outputs.debug()).find("Job Thread Count " + std::to_string(processors) + "\n"),
              std::string::npos)
        << Joined(outputs.debug());

    std::vector<std::thread::id> ranOn(64);
    QueueThreadNotes(tasks, ranOn);
    tasks.runJobs();
    EXPECT_EQ(tasks.jobCount(), 0u);
    if (processors == 1) {
      for (const auto& id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
    }
  }
}

TEST(TaskScheduler, BatchWakesAtMostOneWorkerPerJobBeyondTheFirst) {
  Ov::sTask tasks(4);
  struct Case {
    std::uint32_t jobs;
    bool inlineOnly;
    std::uint64_t woken;
  };
  const Case cases[] = {{1, false, 0},  {2, false, 1}, {3, false, 2},
                        {10, false, 3}, {10, true, 0}, {0, false, 0}};
  for (const Case& c : cases) {
    const std::uint64_t before = tasks.workerWakeUps();
    std::vector<std::thread::id> ranOn(c.jobs);
    QueueThreadNotes(tasks, ranOn);
    tasks.runJobs(c.inlineOnly);
    EXPECT_EQ(tasks.workerWakeUps() - before, c.woken) << c.jobs << " jobs";
    if (c.jobs == 1 || c.inlineOnly) {
      for (const auto& id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
    }
  }
  tasks.setSingleThread(true);
  for (std::uint32_t i = 0; i < 10; ++i) tasks.addJob(nullptr, [](void*, std::uint32_t, std::uint32_t) {});
  const std::uint64_t before = tasks.workerWakeUps();
  tasks.runJobs();
  EXPECT_EQ(tasks.workerWakeUps(), before);
}

class OrderTask : public Ov::Task {
 public:
  OrderTask(std::vector<int>& order, int n) : order_(order), n_(n) {}
  void update() override {
    if (std::this_thread::get_id() == owner_) order_.push_back(n_);
  }

 private:
  std::vector<int>& order_;
  int n_;
  std::thread::id owner_ = std::this_thread::get_id();
};

TEST(TaskScheduler, LayerWithoutParallelRunsItsJobsInQueueOrderOnTheCallingThread) {
  Ov::sTask tasks(4);
  tasks.setParallel(5, false);
  std::vector<int> order;
  std::vector<int> expected;
  for (int i = 0; i < 5000; ++i) {  // more than one batch
    tasks.addTask(std::make_unique<OrderTask>(order, i), 5);
    expected.push_back(i);
  }
  tasks.update();
  EXPECT_EQ(order, expected);
}

class CountingTask : public Ov::Task {
 public:
  explicit CountingTask(std::atomic<int>& calls) : calls_(calls) {}
  void update() override { calls_.fetch_add(1, std::memory_order_relaxed); }
  void updateParallel() override { calls_.fetch_add(1000, std::memory_order_relaxed); }

 private:
  std::atomic<int>& calls_;
};

TEST(TaskScheduler, LayerOfMoreTasksThanJobSlotsRunsEveryTaskOnce) {
  constexpr int kTasks = 5000;
  Ov::sTask tasks(4);
  std::vector<std::atomic<int>> calls(kTasks);
  for (auto& count : calls) tasks.addTask(std::make_unique<CountingTask>(count), 0);
  tasks.update();
  tasks.updateParallel();
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(calls[i].load(), 1001) << i;
}

struct ItemCounts {
  explicit ItemCounts(std::size_t n) : runs(n) {}
  std::vector<std::atomic<int>> runs;
  void hit(std::uint32_t item) { runs[item].fetch_add(1, std::memory_order_relaxed); }
};

class IdleTask : public Ov::Task {};

TEST(TaskScheduler, TasksWithoutParallelWorkStopTakingParallelJobs) {
  Ov::sTask tasks(4);
  // Fewer than the scheduler times before sharing: their jobs always go to the workers.
  for (std::size_t i = 0; i + 1 < Ov::sTask::kChoiceFromTasks; ++i)
    tasks.addTask(std::make_unique<IdleTask>(), 2);
  tasks.update();
  std::uint64_t before = tasks.workerWakeUps();
  tasks.updateParallel();
  EXPECT_EQ(tasks.workerWakeUps() - before, 3u);
  for (Ov::Task* task : tasks.layerTasks(2)) EXPECT_EQ(task->parallelIdle, 1);
  tasks.update();
  before = tasks.workerWakeUps();
  tasks.updateParallel();
  EXPECT_EQ(tasks.workerWakeUps(), before);
}

// The first batch, handed out before the worker has surely begun to run, still reaches it: the calling
// thread's job holds on until the other job has run elsewhere.
TEST(TaskScheduler, FirstBatchReachesAWorkerThatStartsLate) {
  struct Context {
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> workerRan{false};
  } context;
  Ov::sTask tasks(2);
  const auto job = [](void* o, std::uint32_t, std::uint32_t) {
    auto* c = static_cast<Context*>(o);
    if (std::this_thread::get_id() != c->caller) {
      c->workerRan = true;
      return;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!c->workerRan && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  };
  tasks.addJob(&context, job);
  tasks.addJob(&context, job);
  tasks.runJobs();
  EXPECT_TRUE(context.workerRan.load());
}

// A job that throws on the calling thread: the batch still runs every job once, the exception leaves
// runJobs, and the next batch starts empty.
TEST(TaskScheduler, JobThrowingOnTheCallingThreadLeavesAfterTheWholeBatch) {
  struct Context {
    ItemCounts counts{256};
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> thrown{false};
  } context;
  Ov::sTask tasks(2);
  for (std::uint32_t i = 0; i < 256; ++i) {
    tasks.addJob(
        &context,
        [](void* o, std::uint32_t item, std::uint32_t) {
          auto* c = static_cast<Context*>(o);
          c->counts.hit(item);
          if (std::this_thread::get_id() == c->caller) {
            if (!c->thrown.exchange(true)) throw std::runtime_error("job failed");
            return;
          }
          // The worker holds back until the calling thread has thrown, so that it surely runs a job.
          for (int i = 0; i < 100000 && !c->thrown.load(); ++i) std::this_thread::yield();
        },
        1, i);
  }
  EXPECT_THROW(tasks.runJobs(), std::runtime_error);
  EXPECT_TRUE(context.thrown.load());
  for (std::uint32_t i = 0; i < 256; ++i) ASSERT_EQ(context.counts.runs[i].load(), 1) << i;
  EXPECT_EQ(tasks.jobCount(), 0u);
  tasks.addJob(&context.counts, Ov::MemberJob<&ItemCounts::hit>::Run, 1, 0);
  tasks.addJob(&context.counts, Ov::MemberJob<&ItemCounts::hit>::Run, 1, 1);
  tasks.runJobs();
  EXPECT_EQ(context.counts.runs[0].load(), 2);
  EXPECT_EQ(context.counts.runs[2].load(), 1);
}

TEST(TaskScheduler, EveryQueuedItemRunsExactlyOnce) {
  constexpr std::uint32_t kItems = 10000;
  for (unsigned processors : {1u, 4u}) {
    for (bool inlineOnly : {false, true}) {
      Ov::sTask tasks(processors);
      ItemCounts single(kItems);
      for (std::uint32_t i = 0; i < kItems; ++i) {
        tasks.addJob(&single, Ov::MemberJob<&ItemCounts::hit>::Run,
                     Ov::MemberJob<&ItemCounts::hit>::kArgCount, i);
      }
      tasks.runJobs(inlineOnly);
      ItemCounts ranged(kItems);
      for (std::uint32_t first = 0; first < kItems; first += 64) {
        tasks.addJob(&ranged, Ov::ForEachItem<ItemCounts, &ItemCounts::hit>, first,
                     std::min(64u, kItems - first));
      }
      tasks.runJobs(inlineOnly);
      for (std::uint32_t i = 0; i < kItems; ++i) {
        ASSERT_EQ(single.runs[i].load(), 1) << "one-item job " << i << ", " << processors << " processors";
        ASSERT_EQ(ranged.runs[i].load(), 1) << "range job item " << i << ", " << processors << " processors";
      }
    }
  }
}

TEST(TaskScheduler, JobQueuedFromAJobRunsAtOnce) {
  Ov::sTask tasks(4);
  ItemCounts counts(100);
  struct Context {
    Ov::sTask* tasks;
    ItemCounts* counts;
  } context{&tasks, &counts};
  for (std::uint32_t i = 0; i < 50; ++i) {
    tasks.addJob(
        &context,
        [](void* o, std::uint32_t item, std::uint32_t) {
          auto* c = static_cast<Context*>(o);
          c->counts->hit(item);
          c->tasks->addJob(c->counts, Ov::MemberJob<&ItemCounts::hit>::Run, 1, item + 50);
          c->tasks->runJobs();
        },
        1, i);
  }
  tasks.runJobs();
  for (std::uint32_t i = 0; i < 100; ++i) EXPECT_EQ(counts.runs[i].load(), 1) << i;
  EXPECT_EQ(tasks.jobCount(), 0u);
}

TEST(TaskScheduler, TimingFoldsEachPhasePerLayer) {
  Journal journal;
  Ov::sTask tasks(1);
  tasks.setTiming(true);
  for (int i = 0; i < 3; ++i) tasks.addTask(std::make_unique<RecordingTask>(journal), 7);
  RunFrame(tasks, journal, 1);
  const Ov::cTotInfo& info = tasks.layerInfo(7);
  for (int phase : {Ov::cTotInfo::kUpdate, Ov::cTotInfo::kSequential, Ov::cTotInfo::kParallel}) {
    EXPECT_EQ(info.counters[phase].lastItems, 3) << phase;
    EXPECT_EQ(info.counters[phase].warmUp, 59) << phase;
  }
  EXPECT_EQ(tasks.layerInfo(6).counters[Ov::cTotInfo::kUpdate].warmUp, 60);
}

// Drives a share choice for `runs` runs of one job whose wall time costFor(shared, runs since the way
// changed) gives; answers the ways taken.
template <class Cost>
std::vector<bool> ChooseOver(Ov::cJobShareChoice& choice, int runs, Cost costFor) {
  std::vector<bool> ways;
  int sinceChange = 0;
  for (int run = 0; run < runs; ++run) {
    const bool shared = choice.shareNext();
    sinceChange = !ways.empty() && ways.back() == shared ? sinceChange + 1 : 0;
    ways.push_back(shared);
    choice.record(shared, std::chrono::nanoseconds(costFor(shared, sinceChange, run)), 1);
  }
  return ways;
}

int SharedRuns(const std::vector<bool>& ways, std::size_t from, std::size_t to) {
  int count = 0;
  for (std::size_t i = from; i < to; ++i) count += ways[i];
  return count;
}

// The first runs after the way changes pay for moving the tasks' data: sharing, where faster once
// settled, is taken however slow its first runs are; where slower or hardly faster, it is only tried
// now and then.
TEST(JobShareChoice, KeepsTheWayFasterOnceItsDataSettled) {
  constexpr int kRuns = 2000;
  const auto moving = [](int steady, int first) {
    return [=](bool, int sinceChange) { return sinceChange < 2 ? first : steady; };
  };
  struct Case {
    const char* name;
    int sharedSteady, sharedFirst, inlineSteady, inlineFirst;
    bool shares;  // whether the choice settles on sharing
  };
  for (const Case& c : {Case{"shared faster, slow to start", 50, 500, 100, 150, true},
                        Case{"shared faster, starts fast", 50, 50, 100, 100, true},
                        Case{"shared slower", 200, 800, 100, 150, false},
                        Case{"shared slower, starts fast", 120, 50, 100, 100, false},
                        Case{"shared hardly faster", 95, 95, 100, 100, false}}) {
    Ov::cJobShareChoice choice;
    const auto shared = moving(c.sharedSteady, c.sharedFirst);
    const auto inlined = moving(c.inlineSteady, c.inlineFirst);
    const auto ways = ChooseOver(
        choice, kRuns, [&](bool s, int since, int) { return s ? shared(s, since) : inlined(s, since); });
    // After the first two trials, the other way only for its trials.
    const int sharedRuns = SharedRuns(ways, 2 * Ov::cJobShareChoice::kTrialRuns, kRuns);
    const int trials = 4;
    const int otherRuns =
        c.shares ? kRuns - 2 * int(Ov::cJobShareChoice::kTrialRuns) - sharedRuns : sharedRuns;
    EXPECT_LE(otherRuns, trials * int(Ov::cJobShareChoice::kTrialRuns)) << c.name;
    EXPECT_GT(otherRuns, 0) << c.name << ": the other way is tried again";
  }
}

// After the first two trials, a trial far behind the kept way ends after its first timed run, which
// already says as much as the rest would; one about as fast as the kept way runs its full length.
TEST(JobShareChoice, EndsATrialFarBehindAfterItsFirstTimedRun) {
  using Choice = Ov::cJobShareChoice;
  for (const auto& [sharedCost, trialRuns] :
       {std::pair{400, Choice::kSettleRuns + 1}, std::pair{120, Choice::kTrialRuns}}) {
    Choice choice;
    const auto ways =
        ChooseOver(choice, 1000, [&](bool shared, int, int) { return shared ? sharedCost : 100; });
    // Inline is tried first and kept; every stretch of shared runs is one trial.
    std::vector<std::uint32_t> trials;
    for (std::size_t i = 0; i < ways.size(); ++i) {
      if (ways[i] && (i == 0 || !ways[i - 1])) trials.push_back(0);
      if (ways[i]) ++trials.back();
    }
    ASSERT_GE(trials.size(), 3u) << sharedCost;
    EXPECT_EQ(trials[0], Choice::kTrialRuns) << sharedCost << ": the first trials run in full";
    for (std::size_t t = 1; t < trials.size(); ++t) EXPECT_EQ(trials[t], trialRuns) << sharedCost;
  }
}

// Work that changes: once sharing has become the faster way, the choice follows, at the latest after
// its longest keep streak and a trial.
TEST(JobShareChoice, FollowsWorkThatChanges) {
  using Choice = Ov::cJobShareChoice;
  constexpr int kChange = 700;
  constexpr int kRuns = kChange + int(Choice::kMostKeepRuns + 2 * Choice::kTrialRuns) + 200;
  Choice choice;
  const auto ways = ChooseOver(choice, kRuns, [](bool shared, int sinceChange, int run) {
    if (sinceChange < 2) return 1000;
    return shared == (run >= kChange) ? 50 : 100;
  });
  EXPECT_LT(SharedRuns(ways, 100, kChange), 4 * int(Choice::kTrialRuns));
  EXPECT_GE(SharedRuns(ways, kRuns - 200, kRuns), 200 - int(Choice::kTrialRuns));
}

// The cuts of a layer whose second half costs three times its first, fed what each run's thread
// reports: they settle where each thread's share costs the same, and then stay where they are.
TEST(JobShareCuts, SettleWhereTheThreadsCostTheSameAndStay) {
  constexpr std::uint32_t kRuns = 4, kPieces = 120;
  const auto cost = [](std::uint32_t piece) { return piece < kPieces / 2 ? 1.0f : 3.0f; };
  Ov::cJobShareCuts cuts;
  std::array<std::uint32_t, kRuns + 1> at{}, last{};
  cuts.cut(kRuns, kPieces, at.data());
  EXPECT_EQ(at, (std::array<std::uint32_t, kRuns + 1>{0, 30, 60, 90, 120})) << "even at first";
  int unchanged = 0;
  for (int frame = 0; frame < 80; ++frame) {
    cuts.cut(kRuns, kPieces, at.data());
    unchanged = at == last ? unchanged + 1 : 0;
    last = at;
    std::array<Ov::cJobBatch::RunReport, kRuns> reports{};
    for (std::uint32_t r = 0; r < kRuns; ++r) {
      // Run 2's thread falls behind every few frames: another thread takes its run's back.
      const std::uint32_t end = r == 2 && frame % 4 == 0 ? (at[r] + at[r + 1]) / 2 : at[r + 1];
      for (std::uint32_t p = at[r]; p < end; ++p) reports[r].nanos += cost(p);
      reports[r].end = end;
    }
    // Run 3's thread does not come every fifth frame.
    if (frame % 5 == 0) reports[3] = {at[3], 0.0f};
    cuts.learn(kRuns, kPieces, at.data(), reports.data());
  }
  EXPECT_GE(unchanged, 10) << "the cuts stay once settled";
  const float total = 60.0f * 1.0f + 60.0f * 3.0f;
  for (std::uint32_t r = 0; r < kRuns; ++r) {
    float share = 0.0f;
    for (std::uint32_t p = at[r]; p < at[r + 1]; ++p) share += cost(p);
    EXPECT_NEAR(share, total / kRuns, 6.0f) << "run " << r << " cut at " << at[r] << ".." << at[r + 1];
  }
}

// A run's report says whether its own thread joined the batch: here workers 1 and 2 do, while run 3
// has no thread at all. Jobs 0 to 2 wait until jobs 1 and 2 have both started, so neither of those can
// be taken by a thread other than its run's own.
TEST(JobBatch, ReportsSayWhichRunsThreadsCame) {
  struct Started {
    std::array<std::atomic<bool>, 4> job{};
    void run(std::uint32_t item) {
      job[item].store(true);
      if (item == 3) return;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!(job[1].load() && job[2].load()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    }
  };
  Ov::cJobBatch batch;
  std::vector<std::unique_ptr<Ov::cJobThread>> workers;
  for (std::uint32_t i = 1; i <= 2; ++i) workers.push_back(std::make_unique<Ov::cJobThread>(batch, i));
  Started started;
  for (std::uint32_t i = 0; i < 4; ++i) {
    Ov::cJobWork& job = batch.push();
    job.object = &started;
    job.function.item = Ov::MemberJob<&Started::run>::Run;
    job.argCount = Ov::MemberJob<&Started::run>::kArgCount;
    job.firstArg = i;
  }
  const std::array<std::uint32_t, 5> cuts{0, 1, 2, 3, 4};
  batch.runShared(3, cuts.data());
  ASSERT_TRUE(started.job[1].load() && started.job[2].load());
  EXPECT_TRUE(batch.report(0).came);
  EXPECT_TRUE(batch.report(1).came);
  EXPECT_TRUE(batch.report(2).came);
  EXPECT_FALSE(batch.report(3).came);
  EXPECT_TRUE(started.job[3].load()) << "a thread that came took the run of the one that did not";
  batch.clear();
  workers.clear();
}

// A thread that misses a batch gets an empty run in the next, and the threads that came split the
// layer's cost among themselves; once it is back, the cuts for every thread are those of before.
TEST(JobShareCuts, RunsOfThreadsAwayAreEmptyAndTheRestShareTheCost) {
  constexpr std::uint32_t kRuns = 4, kPieces = 120;
  const auto cost = [](std::uint32_t piece) { return piece < kPieces / 2 ? 1.0f : 3.0f; };
  const auto costOf = [&](std::uint32_t first, std::uint32_t end) {
    float sum = 0.0f;
    for (std::uint32_t p = first; p < end; ++p) sum += cost(p);
    return sum;
  };
  Ov::cJobShareCuts cuts;
  using Cuts = std::array<std::uint32_t, kRuns + 1>;
  Cuts at{};
  // Settled on the costs, every thread reporting its whole run.
  const auto frame = [&](std::uint32_t away) {
    cuts.cut(kRuns, kPieces, at.data(), away);
    std::array<Ov::cJobBatch::RunReport, kRuns> reports{};
    for (std::uint32_t r = 0; r < kRuns; ++r) {
      if (away >> r & 1u) continue;
      reports[r] = {at[r + 1], costOf(at[r], at[r + 1])};
    }
    cuts.learn(kRuns, kPieces, at.data(), reports.data());
  };
  for (int i = 0; i < 80; ++i) frame(0);
  const Cuts settled = at;
  const float total = costOf(0, kPieces);
  struct Case {
    std::uint32_t away;
    const char* what;
  };
  for (const Case& c :
       {Case{1u << 2, "run 2 away"}, Case{1u << 3, "the last run away"},
        Case{1u << 1 | 1u << 3, "two runs away"}, Case{1u << 0 | 1u << 3, "run 0 is never away"}}) {
    const std::uint32_t away = c.away & ~1u;
    const auto present = float(kRuns - std::uint32_t(__builtin_popcount(away)));
    for (int i = 0; i < 20; ++i) frame(c.away);
    ASSERT_EQ(at[0], 0u) << c.what;
    ASSERT_EQ(at[kRuns], kPieces) << c.what;
    for (std::uint32_t r = 0; r < kRuns; ++r) {
      ASSERT_LE(at[r], at[r + 1]) << c.what;
      if (away >> r & 1u) {
        EXPECT_EQ(at[r], at[r + 1]) << c.what << ": run " << r << " is empty";
      } else {
        EXPECT_NEAR(costOf(at[r], at[r + 1]), total / present, 6.0f) << c.what << ": run " << r;
      }
    }
    for (int i = 0; i < 3; ++i) frame(0);
    EXPECT_EQ(at, settled) << c.what << ": back where they were";
  }
}

// Queues one job a count, each adding one to its own.
template <class Counts>
void PushHits(Ov::cJobBatch& batch, Counts& counts, std::uint32_t jobs) {
  for (std::uint32_t i = 0; i < jobs; ++i) {
    Ov::cJobWork& job = batch.push();
    job.object = &counts;
    job.function.item = Ov::MemberJob<&Counts::hit>::Run;
    job.argCount = Ov::MemberJob<&Counts::hit>::kArgCount;
    job.firstArg = i;
  }
}

// Uneven cuts, threads that finish early taking from the others' backs: every job runs once, and each
// run's report says how far its own thread came from the run's first slot.
TEST(JobBatch, CutRunsRunEveryJobOnceAndReportTheirOwnPart) {
  constexpr std::uint32_t kJobs = 400, kHelpers = 3;
  Ov::cJobBatch batch;
  std::vector<std::unique_ptr<Ov::cJobThread>> workers;
  for (std::uint32_t i = 1; i <= kHelpers; ++i) workers.push_back(std::make_unique<Ov::cJobThread>(batch, i));
  ItemCounts counts(kJobs);
  const std::array<std::uint32_t, kHelpers + 2> cuts{0, 10, 20, 200, kJobs};
  ASSERT_EQ(Ov::cJobBatch::RunsFor(kHelpers), kHelpers + 1);
  for (int round = 0; round < 50; ++round) {
    PushHits(batch, counts, kJobs);
    batch.runShared(kHelpers, cuts.data());
    for (std::uint32_t r = 0; r <= kHelpers; ++r) {
      const Ov::cJobBatch::RunReport report = batch.report(r);
      EXPECT_GE(report.end, cuts[r]) << "run " << r;
      EXPECT_LE(report.end, cuts[r + 1]) << "run " << r;
      if (report.end > cuts[r]) {
        EXPECT_GT(report.nanos, 0.0f) << "run " << r;
      }
    }
    batch.clear();
  }
  workers.clear();
  for (std::uint32_t i = 0; i < kJobs; ++i) ASSERT_EQ(counts.runs[i].load(), 50) << i;
}

// Workers woken ahead of a batch that does not come sleep again; woken right before batches (some
// arriving while the batch runs), they take part without running a job twice or leaving one out.
TEST(JobBatch, WokenWorkersWithoutABatchSleepAgainAndBatchesRunEachJobOnce) {
  constexpr std::uint32_t kJobs = 300, kHelpers = 2, kRounds = 40;
  Ov::cJobBatch batch;
  std::vector<std::unique_ptr<Ov::cJobThread>> workers;
  for (std::uint32_t i = 1; i <= kHelpers; ++i) workers.push_back(std::make_unique<Ov::cJobThread>(batch, i));
  // True once `done` is seen true: asked again, it could already be false (a worker a wake has just
  // reached leaves the sleeping count after the wait saw it full).
  const auto waitFor = [](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  ASSERT_TRUE(waitFor([&] { return batch.sleepingWorkers() == kHelpers; }));
  const std::uint64_t wakes = batch.workerWakes();
  batch.wakeWorkers();
  EXPECT_TRUE(waitFor([&] { return batch.workerWakes() >= wakes + kHelpers; }));
  EXPECT_TRUE(waitFor([&] { return batch.sleepingWorkers() == kHelpers; }));
  ItemCounts counts(kJobs);
  for (std::uint32_t round = 0; round < kRounds; ++round) {
    // Right after a batch the workers mostly still spin; every other round they sleep again first.
    batch.wakeWorkers();
    if (round % 2 == 0) {
      ASSERT_TRUE(waitFor([&] { return batch.sleepingWorkers() == kHelpers; }));
      batch.wakeWorkers();
    }
    PushHits(batch, counts, kJobs);
    batch.runShared(kHelpers);
    batch.clear();
    for (std::uint32_t i = 0; i < kJobs; ++i) ASSERT_EQ(counts.runs[i].load(), int(round + 1)) << i;
  }
  EXPECT_TRUE(waitFor([&] { return batch.sleepingWorkers() == kHelpers; }));
}

// A shared layer of tasks of very different cost, some ending and some added each frame: each live
// task is updated once a frame, and ended tasks go, while the cuts between the threads move.
TEST(TaskScheduler, SharedLayerUpdatesEachLiveTaskOnceAFrameAsItsCutsMove) {
  class Weighted : public Ov::Task {
   public:
    Weighted(std::atomic<int>& updates, int weight) : updates_(updates), weight_(weight) {}
    void update() override {
      volatile int sink = 0;
      for (int i = 0; i < weight_; ++i) sink = sink + i;
      updates_.fetch_add(1, std::memory_order_relaxed);
      if (endAt > 0 && --endAt == 0) end();
    }
    int endAt = 0;

   private:
    std::atomic<int>& updates_;
    int weight_;
  };
  constexpr int kFrames = 60, kTasks = 300;
  Ov::sTask tasks(4);
  std::vector<std::atomic<int>> updates(kTasks + kFrames);
  std::vector<int> expected(updates.size(), 0);
  // The heavy tasks stand together at the layer's end, as a kind's tasks do.
  for (int i = 0; i < kTasks; ++i) {
    auto task = std::make_unique<Weighted>(updates[i], i < 200 ? 10 : 4000);
    task->endAt = i % 7 == 0 ? 5 + i % 40 : 0;
    expected[i] = task->endAt > 0 ? task->endAt : kFrames;
    tasks.addTask(std::move(task), 3);
  }
  for (int frame = 0; frame < kFrames; ++frame) {
    tasks.update();
    tasks.updateSequential();
    tasks.updateParallel();
    tasks.postUpdate();
    // A new task each frame, updated from the next frame on.
    tasks.addTask(std::make_unique<Weighted>(updates[kTasks + frame], 100), 3);
    expected[kTasks + frame] = kFrames - frame - 1;
  }
  for (std::size_t i = 0; i < updates.size(); ++i) ASSERT_EQ(updates[i].load(), expected[i]) << "task " << i;
  const std::size_t ended =
      std::count_if(expected.begin(), expected.begin() + kTasks, [](int n) { return n < kFrames; });
  EXPECT_EQ(tasks.layerTasks(3).size(), kTasks - ended + kFrames - 1);
}

TEST(TaskScheduler, RefusesLayersPastTheLast) {
  Journal journal;
  Ov::sTask tasks(1);
  EXPECT_THROW(tasks.addTask(std::make_unique<RecordingTask>(journal), Ov::sTask::kLayerCount),
               std::out_of_range);
}

}  // namespace
