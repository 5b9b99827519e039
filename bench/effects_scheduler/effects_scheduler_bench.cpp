// The effects engine's scheduler and random numbers, each beside the plain code it stands against:
// job batches on 1 to 8 threads against a loop on one, empty jobs, the four phases over idle tasks
// against four virtual calls a task, SFMT19937 against std::mt19937_64, and the random pool from one
// thread and from eight.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/sfmt19937.h"
#include "effects/runtime/core/task_scheduler.h"

namespace {

constexpr std::uint32_t kJobs = 4096;

// About half a microsecond of dependent arithmetic.
constexpr int kArithmeticSteps = 320;

__attribute__((noinline)) float Arithmetic(std::uint32_t seed) {
  float x = static_cast<float>(seed);
  for (int i = 0; i < kArithmeticSteps; ++i) x = x * 0.999f + 1.5f;
  return x;
}

struct alignas(64) Result {
  float value;
};

void ArithmeticJob(void* results, std::uint32_t item, std::uint32_t) {
  static_cast<Result*>(results)[item].value = Arithmetic(item);
}

void BM_ArithmeticJobs(benchmark::State& state) {
  Ov::sTask tasks(static_cast<unsigned>(state.range(0)));
  std::vector<Result> results(kJobs);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kJobs; ++i) tasks.addJob(results.data(), ArithmeticJob, 1, i);
    tasks.runJobs();
  }
  benchmark::DoNotOptimize(results.data());
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_ArithmeticJobs)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

void BM_ArithmeticLoop(benchmark::State& state) {
  std::vector<Result> results(kJobs);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kJobs; ++i) results[i].value = Arithmetic(i);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_ArithmeticLoop)->UseRealTime();

// From the call of runJobs to the first job a worker starts: two jobs, the calling thread's waits until
// the worker has taken the other.
void BM_FirstWorkerWakeUp(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Ov::sTask tasks(2);
  struct Shared {
    std::thread::id caller;
    Clock::time_point workerStart;
    std::atomic<bool> workerStarted{false};
  } shared;
  shared.caller = std::this_thread::get_id();
  auto job = [](void* o, std::uint32_t, std::uint32_t) {
    auto* s = static_cast<Shared*>(o);
    if (std::this_thread::get_id() != s->caller) {
      s->workerStart = Clock::now();
      s->workerStarted.store(true, std::memory_order_release);
      return;
    }
    const auto limit = Clock::now() + std::chrono::milliseconds(50);
    while (!s->workerStarted.load(std::memory_order_acquire) && Clock::now() < limit) {
    }
  };
  for (auto _ : state) {
    shared.workerStarted = false;
    tasks.addJob(&shared, job);
    tasks.addJob(&shared, job);
    const auto start = Clock::now();
    tasks.runJobs();
    if (!shared.workerStarted) {
      state.SkipWithError("the worker took no job");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(shared.workerStart - start).count());
  }
}
BENCHMARK(BM_FirstWorkerWakeUp)->UseManualTime();

struct Counts {
  std::vector<std::uint32_t> values = std::vector<std::uint32_t>(kJobs);
  void hit(std::uint32_t item) { ++values[item]; }
};

void BM_EmptyJobs(benchmark::State& state) {
  Ov::sTask tasks(1);
  Counts counts;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kJobs; ++i) tasks.addJob(&counts, Ov::MemberJob<&Counts::hit>::Run, 1, i);
    tasks.runJobs();
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_EmptyJobs);

void BM_EmptyRangeJobs(benchmark::State& state) {
  Ov::sTask tasks(1);
  Counts counts;
  for (auto _ : state) {
    for (std::uint32_t first = 0; first < kJobs; first += 64) {
      tasks.addJob(&counts, Ov::ForEachItem<Counts, &Counts::hit>, first, 64);
    }
    tasks.runJobs();
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_EmptyRangeJobs);

class IdleTask : public Ov::Task {
 public:
  __attribute__((noinline)) void update() override {}
  __attribute__((noinline)) void updateSequential() override {}
  __attribute__((noinline)) void updateParallel() override {}
  __attribute__((noinline)) void postUpdate() override {}
};

constexpr int kIdleTasks = 10000;

void BM_FourPhasesIdleTasks(benchmark::State& state) {
  Ov::sTask tasks(1);
  for (int i = 0; i < kIdleTasks; ++i) tasks.addTask(std::make_unique<IdleTask>(), 0);
  tasks.update();  // every task running
  for (auto _ : state) {
    tasks.update();
    tasks.updateSequential();
    tasks.updateParallel();
    tasks.postUpdate();
  }
  state.SetItemsProcessed(state.iterations() * kIdleTasks);
}
BENCHMARK(BM_FourPhasesIdleTasks);

void BM_FourVirtualCallsLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<Ov::Task>> owned;
  std::vector<Ov::Task*> tasks;
  for (int i = 0; i < kIdleTasks; ++i) {
    owned.push_back(std::make_unique<IdleTask>());
    tasks.push_back(owned.back().get());
  }
  benchmark::DoNotOptimize(tasks.data());
  for (auto _ : state) {
    for (Ov::Task* task : tasks) {
      task->update();
      task->updateSequential();
      task->updateParallel();
      task->postUpdate();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kIdleTasks);
}
BENCHMARK(BM_FourVirtualCallsLoop);

constexpr int kDraws = 1 << 16;

void BM_Sfmt19937Next64(benchmark::State& state) {
  Ov::cSFMT19937 generator;
  generator.init(1234);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (int i = 0; i < kDraws; ++i) sum += generator.next64();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_Sfmt19937Next64);

void BM_Mt19937_64(benchmark::State& state) {
  std::mt19937_64 generator(1234);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (int i = 0; i < kDraws; ++i) sum += generator();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_Mt19937_64);

std::unique_ptr<Ov::cRandomPool> gPool;

void BM_RandomFloat(benchmark::State& state) {
  if (state.thread_index() == 0) gPool = std::make_unique<Ov::cRandomPool>(7, 0, 8);
  float sum = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) sum += Ov::RandomFloat(0.0f, 1.0f);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 256);
  if (state.thread_index() == 0) gPool.reset();
}
BENCHMARK(BM_RandomFloat)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
