// Background work whose script completion comes back on the game thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "host/script/background_completion.h"
#include "host/threads/engine_signals.h"
#include "host/threads/worker_threads.h"
#include "support/thread_state.h"
#include "script_fixture.h"

namespace vemra::testing {
namespace {

// Work notes are written on the job worker.
std::mutex workMutex;
std::vector<std::string> workNotes;

std::vector<std::string> WorkNotes() {
  std::lock_guard lock(workMutex);
  return workNotes;
}

std::function<void()> NoteWork(std::string name) {
  return [name = std::move(name)] {
    std::lock_guard lock(workMutex);
    workNotes.push_back(name);
  };
}

// LoadInBackground(name, completion): the texture form, with the caller's `this` as environment.
SQInteger ScriptLoadInBackground(HSQUIRRELVM vm) {
  const SQChar* name = "";
  sq_getstring(vm, 2, &name);
  HSQOBJECT env, closure;
  sq_getstackobj(vm, 1, &env);
  sq_getstackobj(vm, 3, &closure);
  Torvan::RunInBackground(vm, env, closure, NoteWork(name));
  return 0;
}

// LoadAnimation(result, completion): the animation form; the work returns `result`.
SQInteger ScriptLoadAnimation(HSQUIRRELVM vm) {
  SQBool result = SQFalse;
  sq_getbool(vm, 2, &result);
  HSQOBJECT env, closure;
  sq_getstackobj(vm, 1, &env);
  sq_getstackobj(vm, 3, &closure);
  Torvan::RunInBackgroundForAnimation([result] { return result != SQFalse; }, vm, env, closure);
  return 0;
}

class BackgroundCompletionTest : public ScriptVmTest {
 protected:
  void SetUp() override {
    ScriptVmTest::SetUp();
    {
      std::lock_guard lock(workMutex);
      workNotes.clear();
    }
    RegisterRoot("LoadInBackground", ScriptLoadInBackground);
    RegisterRoot("LoadAnimation", ScriptLoadAnimation);
    Brel::InitializeWorkerThreads({});
  }
  void TearDown() override {
    ScriptVmTest::TearDown();
    Brel::FinalizeWorkerThreads();
  }

  // Waits (bounded) until the job worker has nothing queued or running.
  static bool JobsFinished() {
    for (int i = 0; i < 5000; ++i) {
      if (Brel::JobSignal.empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Fires the frame signal until `done` holds (bounded).
  static bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      Torvan::FireUpdateSignal();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST_F(BackgroundCompletionTest, CompletionsComeInJobOrderInLaterFrames) {
  Run("frame <- 0\n"
      "torvan.SetUpdateFunction(function() {\n"
      "  ::frame++\n"
      "  if (frame != 1) return\n"
      "  LoadInBackground(\"a\", function() { Note(\"a at \" + (::frame > 1 ? \"later\" : \"same\") + \" "
      "frame\") })\n"
      "  LoadInBackground(\"b\", function() { Note(\"b at \" + (::frame > 1 ? \"later\" : \"same\") + \" "
      "frame\") })\n"
      "})\n");
  Torvan::FireUpdateSignal();
  EXPECT_EQ(Torvan::PendingCompletionCount(), 2u);
  ASSERT_TRUE(PumpUntil([] { return Notes().size() == 2; }));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"a at later frame", "b at later frame"}));
  EXPECT_EQ(WorkNotes(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Torvan::PendingCompletionCount(), 0u);
}

TEST_F(BackgroundCompletionTest, TheCallerIsThisOfTheCompletion) {
  Run("owner <- {name = \"owner\", Load = LoadInBackground}\n"
      "owner.Load(\"x\", function() { ::completed_on <- this.name })\n");
  ASSERT_TRUE(PumpUntil([this] { return !sq_isnull(RootObject("completed_on")); }));
  EXPECT_EQ(RootString("completed_on"), "owner");
}

TEST_F(BackgroundCompletionTest, WithoutAScriptClosureTheWorkRunsAndNothingIsCalled) {
  Run("LoadInBackground(\"native\", getroottable)\n"
      "LoadInBackground(\"null\", null)\n"
      "LoadInBackground(\"table\", {})\n");
  EXPECT_EQ(Torvan::PendingCompletionCount(), 0u);
  ASSERT_TRUE(JobsFinished());
  EXPECT_EQ(WorkNotes(), (std::vector<std::string>{"native", "null", "table"}));
  Torvan::FireUpdateSignal();
  EXPECT_EQ(debug_.Take(), "");
}

TEST_F(BackgroundCompletionTest, AFailingCompletionIsReportedAndTheNextStillRuns) {
  Run("LoadInBackground(\"bad\", function() { throw \"completion broke\" })\n"
      "LoadInBackground(\"good\", function() { Note(\"good\") })\n");
  ASSERT_TRUE(PumpUntil([] { return !Notes().empty(); }));
  EXPECT_EQ(Notes(), std::vector<std::string>{"good"});
  EXPECT_EQ(debug_.Take(), "script error [completion broke]\n");
  EXPECT_EQ(Torvan::PendingCompletionCount(), 0u);
}

TEST_F(BackgroundCompletionTest, WorkThatThrowsIsReportedAndStillCompletes) {
  const HSQOBJECT root = RootTable();
  Run("completed_with <- null; on_done <- function(ok) { ::completed_with <- ok }");
  Torvan::RunInBackgroundForAnimation([]() -> bool { throw std::runtime_error("disk gone"); }, vm_, root,
                                      RootObject("on_done"));
  ASSERT_TRUE(PumpUntil([this] { return !sq_isnull(RootObject("completed_with")); }));
  EXPECT_FALSE(RootBool("completed_with"));
  EXPECT_EQ(debug_.Take(), "background work failed: disk gone\n");
  EXPECT_EQ(Torvan::PendingCompletionCount(), 0u);
}

TEST_F(BackgroundCompletionTest, AnimationCompletionsReceiveTheWorkResult) {
  Run("LoadAnimation(true, function(ok) { Note(\"first \" + ok) })\n"
      "LoadAnimation(false, function(ok) { Note(\"second \" + ok) })\n");
  ASSERT_TRUE(PumpUntil([] { return Notes().size() == 2; }));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"first true", "second false"}));
}

TEST_F(BackgroundCompletionTest, ReplayHeaderCompletionsRunOnTheFiringThread) {
  std::thread::id completedOn;
  int received = 0;
  Torvan::RunInBackgroundForReplayHeader([] { return 1234; },
                                         [&](int value) {
                                           received = value;
                                           completedOn = std::this_thread::get_id();
                                         });
  ASSERT_TRUE(PumpUntil([&] { return received != 0; }));
  EXPECT_EQ(received, 1234);
  EXPECT_EQ(completedOn, std::this_thread::get_id());
}

TEST_F(BackgroundCompletionTest, ACompletionWaitingAtShutdownIsReleasedBeforeTheMachineCloses) {
  Run("local probe = MakeProbe(\"completion\")\n"
      "LoadInBackground(\"late\", function() { probe; Note(\"called\") })\n");
  ASSERT_TRUE(JobsFinished());  // the completion is connected, not yet run
  Torvan::ShutdownScriptCallbacks();
  EXPECT_EQ(Notes(), std::vector<std::string>{"released completion"});
  EXPECT_EQ(Torvan::PendingCompletionCount(), 0u);
  sq_close(vm_);
  vm_ = nullptr;
  Torvan::FireUpdateSignal();
  EXPECT_EQ(Notes(), std::vector<std::string>{"released completion"});
}

// The job is let go only once shutdown is seen asleep, waiting for it; a shutdown that did not wait
// would have closed the machine while the job still ran.
TEST_F(BackgroundCompletionTest, ShutdownWaitsForRunningJobs) {
  std::atomic<bool> release{false}, finished{false}, closed{false};
  Run("torvan.SetUpdateFunction(function() {})");
  const HSQOBJECT root = RootTable();
  Torvan::RunInBackground(vm_, root, RootObject("torvan"), [&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finished = true;
  });
  const pid_t closing = CurrentThreadId();
  std::thread releaser([&] {
    WaitUntilAsleep(closing);
    EXPECT_FALSE(closed);
    release = true;
  });
  CloseMachine();
  closed = true;
  EXPECT_TRUE(finished);
  releaser.join();
}

}  // namespace
}  // namespace vemra::testing
