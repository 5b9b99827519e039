#include "host/threads/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/threads/engine_signals.h"
#include "platform/system/thread_name.h"
#include "support/thread_state.h"

namespace Brel {
namespace {

using namespace std::chrono_literals;

// Waits, with a bound, for a condition that the workers make true.
class Waiter {
 public:
  void Notify(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }
  template <typename Predicate>
  bool WaitFor(Predicate done, std::chrono::milliseconds bound = 5000ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, done);
  }
  std::mutex& Mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

class WorkerThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeWorkerThreads({}); }
  void TearDown() override {
    FinalizeWorkerThreads();
    TickSignal.disconnect_all_slots();
    JobSignal.disconnect_all_slots();
    AuxJobSignal.disconnect_all_slots();
  }
  Waiter waiter_;
};

TEST_F(WorkerThreadsTest, JobsRunOnTheJobWorkerInTheOrderPosted) {
  std::vector<int> order;
  std::vector<std::string> threads;
  for (int i = 0; i < 10; ++i) {
    PostJob([&, i] {
      waiter_.Notify([&] {
        order.push_back(i);
        threads.push_back(vemra::platform::CurrentThreadName());
      });
    });
  }
  ASSERT_TRUE(waiter_.WaitFor([&] { return order.size() == 10; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(threads, std::vector<std::string>(10, "vemra-job"));
}

// A job that missed its wake-up could only start when the idle wait runs out, a full kIdleWait after the
// worker fell idle; the job is posted once the worker is seen asleep in that wait.
TEST_F(WorkerThreadsTest, JobPostedToAnIdleWorkerWakesIt) {
  using Clock = std::chrono::steady_clock;
  std::promise<std::pair<pid_t, Clock::time_point>> lastJob;
  PostJob([&] { lastJob.set_value({vemra::testing::CurrentThreadId(), Clock::now()}); });
  const auto [worker, idleSince] = lastJob.get_future().get();
  ASSERT_TRUE(vemra::testing::WaitUntilAsleep(worker));

  std::promise<Clock::time_point> ran;
  PostJob([&] { ran.set_value(Clock::now()); });
  std::future<Clock::time_point> started = ran.get_future();
  ASSERT_EQ(started.wait_for(5s), std::future_status::ready);
  EXPECT_LT(started.get() - idleSince, kIdleWait);
}

TEST_F(WorkerThreadsTest, JobsMayPostFurtherJobsAndAllRunOnce) {
  std::atomic<int> runs{0};
  std::function<void(int)> chain = [&](int left) {
    waiter_.Notify([&] { ++runs; });
    if (left > 0) PostJob([&, left] { chain(left - 1); });
  };
  PostJob([&] { chain(4); });
  std::thread poster([&] {
    for (int i = 0; i < 20; ++i) PostJob([&] { waiter_.Notify([&] { ++runs; }); });
  });
  poster.join();
  ASSERT_TRUE(waiter_.WaitFor([&] { return runs == 25; }));
  EXPECT_TRUE(waiter_.WaitFor([&] { return JobSignal.empty(); }));
  EXPECT_EQ(runs, 25);
}

TEST_F(WorkerThreadsTest, FailingJobIsReportedAndTheWorkerCarriesOn) {
  bool laterRan = false;
  testing::internal::CaptureStderr();
  PostJob([] { throw std::runtime_error("broken texture"); });
  PostJob([&] { waiter_.Notify([&] { laterRan = true; }); });
  const bool finished = waiter_.WaitFor([&] { return laterRan; });
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(finished);
  EXPECT_NE(reported.find("broken texture"), std::string::npos);
}

TEST_F(WorkerThreadsTest, TickJobOnceRunsExactlyOnceOnTheTickWorker) {
  int onceRuns = 0;
  int ticks = 0;
  std::string onceThread;
  ConnectTickJob([&] { waiter_.Notify([&] { ++ticks; }); }, false);
  ConnectTickJob(
      [&] {
        waiter_.Notify([&] {
          ++onceRuns;
          onceThread = vemra::platform::CurrentThreadName();
        });
      },
      true);
  ASSERT_TRUE(waiter_.WaitFor([&] { return onceRuns >= 1 && ticks >= 1; }));
  const int ticksAfterOnce = ticks;
  ASSERT_TRUE(waiter_.WaitFor([&] { return ticks >= ticksAfterOnce + 5; }));
  std::lock_guard lock(waiter_.Mutex());
  EXPECT_EQ(onceRuns, 1);
  EXPECT_EQ(onceThread, "vemra-tick");
}

TEST_F(WorkerThreadsTest, TicksAreAtLeastAPeriodApart) {
  std::vector<std::chrono::steady_clock::time_point> times;
  ConnectTickJob([&] { waiter_.Notify([&] { times.push_back(std::chrono::steady_clock::now()); }); }, false);
  ASSERT_TRUE(waiter_.WaitFor([&] { return times.size() >= 11; }));
  std::lock_guard lock(waiter_.Mutex());
  // Each tick is scheduled a full period after the previous one started; the worker never spins (ten
  // ticks would then come within a millisecond). A time is taken a little after its tick starts, late
  // by however long a loaded machine keeps the thread waiting (beyond a period, seen under load), so
  // ten periods are allowed half of them of such lateness.
  EXPECT_GE(times[10] - times[0], 5 * kTickPeriod);
}

TEST_F(WorkerThreadsTest, AuxWorkerFiresItsSignal) {
  bool fired = false;
  std::string thread;
  ConnectOneShot(AuxJobSignal, [&] {
    waiter_.Notify([&] {
      fired = true;
      thread = vemra::platform::CurrentThreadName();
    });
  });
  ASSERT_TRUE(waiter_.WaitFor([&] { return fired; }, 3000ms));
  std::lock_guard lock(waiter_.Mutex());
  EXPECT_EQ(thread, "vemra-aux");
}

// Stopping while a job runs waits for it; a job queued behind it is neither run nor lost: it stays
// connected and runs once the workers start again.
TEST_F(WorkerThreadsTest, StopWaitsForTheRunningJobAndKeepsTheQueuedOne) {
  bool started = false, release = false, finished = false;
  int queuedRuns = 0;
  PostJob([&] {
    waiter_.Notify([&] { started = true; });
    waiter_.WaitFor([&] { return release; }, 10000ms);
    waiter_.Notify([&] { finished = true; });
  });
  ASSERT_TRUE(waiter_.WaitFor([&] { return started; }));
  PostJob([&] { waiter_.Notify([&] { ++queuedRuns; }); });

  // The stop joins the tick and aux workers too; once they have ended, only the running job can hold
  // it up, so a stop still asleep then is waiting for that job.
  const pid_t tick = vemra::testing::WaitForThreadNamed("vemra-tick");
  const pid_t aux = vemra::testing::WaitForThreadNamed("vemra-aux");
  ASSERT_TRUE(tick != 0 && aux != 0);
  std::promise<pid_t> stopper;
  auto stopping = std::async(std::launch::async, [&] {
    stopper.set_value(vemra::testing::CurrentThreadId());
    FinalizeWorkerThreads();
  });
  const pid_t stoppingThread = stopper.get_future().get();
  ASSERT_TRUE(vemra::testing::WaitUntilEnded(tick) && vemra::testing::WaitUntilEnded(aux));
  ASSERT_TRUE(vemra::testing::WaitUntilAsleep(stoppingThread));
  EXPECT_EQ(stopping.wait_for(0ms), std::future_status::timeout);
  waiter_.Notify([&] { release = true; });
  stopping.get();
  EXPECT_FALSE(WorkerThreadsRunning());
  {
    std::lock_guard lock(waiter_.Mutex());
    EXPECT_TRUE(finished);
    EXPECT_EQ(queuedRuns, 0);
  }
  EXPECT_EQ(JobSignal.num_slots(), 1u);

  InitializeWorkerThreads({});
  ASSERT_TRUE(waiter_.WaitFor([&] { return queuedRuns == 1; }));
  FinalizeWorkerThreads();
  std::lock_guard lock(waiter_.Mutex());
  EXPECT_EQ(queuedRuns, 1);
}

TEST(WorkerLifecycleTest, WorkersStartAndStopRepeatedly) {
  auto* window = reinterpret_cast<vemra::platform::Window*>(std::uintptr_t{0x1000});
  for (int round = 0; round < 3; ++round) {
    InitializeWorkerThreads({window});
    InitializeWorkerThreads({});  // already running: nothing happens
    EXPECT_TRUE(WorkerThreadsRunning());
    EXPECT_EQ(WorkerWindow(), window);
    std::promise<void> ran;
    PostJob([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready) << round;
    FinalizeWorkerThreads();
    EXPECT_FALSE(WorkerThreadsRunning());
  }
  FinalizeWorkerThreads();  // not running: nothing happens
}

}  // namespace
}  // namespace Brel
