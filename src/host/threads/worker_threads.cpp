#include "host/threads/worker_threads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/crash/crash_signal_stack.h"
#include "host/threads/engine_signals.h"
#include "host/threads/reporting_failures.h"
#include "platform/system/sleep.h"
#include "platform/system/thread_name.h"

namespace Brel {

namespace {
// Waking protocol: a waiter tests its condition and waits under the wake mutex, and every notifier
// takes that mutex after changing what the condition reads, so no notification falls between the test
// and the wait. The job worker fires under the job mutex but waits under the separate wake mutex, which
// no job ever holds, so PostJob never blocks behind a running job (nor deadlocks when a job posts).
struct WorkerState {
  std::mutex lifecycle;  // serialises start and stop
  std::atomic<bool> running{false};
  std::atomic<vemra::platform::Window*> window{nullptr};
  std::thread tick, job, aux;
  std::mutex jobMutex;
  std::mutex jobWakeMutex;
  std::condition_variable jobWake;
  std::mutex auxMutex;
  std::condition_variable auxWake;
};

WorkerState& State() {
  static WorkerState state;
  return state;
}

void FireReportingFailures(EngineSignal& signal, const char* where) {
  RunReportingFailures(where, [&] { signal(); });
}

// Keeps one failing job from cutting short the rest of its firing.
std::function<void()> ReportingFailures(std::function<void()> job, const char* where) {
  return [job = std::move(job), where] { RunReportingFailures(where, job); };
}

void TickThreadMain() {
  vemra::platform::SetCurrentThreadName("vemra-tick");
  const ThreadCrashStack crashStack;  // a runaway job's overflow still gets its record
  WorkerState& state = State();
  while (state.running) {
    const auto deadline = std::chrono::steady_clock::now() + kTickPeriod;
    FireReportingFailures(TickSignal, "tick job failed");
    vemra::platform::SleepUntil(deadline);
  }
}

void JobThreadMain() {
  vemra::platform::SetCurrentThreadName("vemra-job");
  const ThreadCrashStack crashStack;  // a runaway job's overflow still gets its record
  WorkerState& state = State();
  while (state.running) {
    {
      std::lock_guard lock(state.jobMutex);
      FireReportingFailures(JobSignal, "job failed");
    }
    std::unique_lock wake(state.jobWakeMutex);
    state.jobWake.wait_for(wake, kIdleWait, [&] { return !state.running || !JobSignal.empty(); });
  }
}

void AuxJobThreadMain() {
  vemra::platform::SetCurrentThreadName("vemra-aux");
  const ThreadCrashStack crashStack;  // a runaway job's overflow still gets its record
  WorkerState& state = State();
  while (state.running) {
    std::unique_lock lock(state.auxMutex);
    FireReportingFailures(AuxJobSignal, "aux job failed");
    state.auxWake.wait_for(lock, kIdleWait, [&] { return !state.running; });
  }
}

void Notify(std::mutex& mutex, std::condition_variable& condition) {
  { std::lock_guard lock(mutex); }
  condition.notify_all();
}

void JoinIfRunning(std::thread& thread) {
  if (thread.joinable()) thread.join();
}
}  // namespace

void InitializeWorkerThreads(const WorkerStartup& startup) {
  WorkerState& state = State();
  std::lock_guard lifecycle(state.lifecycle);
  if (state.running) return;
  state.window = startup.window;
  state.running = true;
  state.tick = std::thread(TickThreadMain);
  state.job = std::thread(JobThreadMain);
  state.aux = std::thread(AuxJobThreadMain);
}

void FinalizeWorkerThreads() {
  WorkerState& state = State();
  std::lock_guard lifecycle(state.lifecycle);
  state.running = false;
  Notify(state.jobWakeMutex, state.jobWake);
  Notify(state.auxMutex, state.auxWake);
  JoinIfRunning(state.aux);
  JoinIfRunning(state.job);
  JoinIfRunning(state.tick);
}

bool WorkerThreadsRunning() { return State().running; }

vemra::platform::Window* WorkerWindow() { return State().window; }

void ConnectTickJob(std::function<void()> job, bool once) {
  auto guarded = ReportingFailures(std::move(job), "tick job failed");
  if (once)
    ConnectOneShot(TickSignal, std::move(guarded));
  else
    ConnectPersistent(TickSignal, std::move(guarded));
}

void PostJob(std::function<void()> job) {
  ConnectOneShot(JobSignal, ReportingFailures(std::move(job), "job failed"));
  WorkerState& state = State();
  Notify(state.jobWakeMutex, state.jobWake);
}

}  // namespace Brel
