// The engine's arenas and pools against the C runtime heap and std::make_shared.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "host/memory/allocator.h"
#include "host/memory/pool_allocator.h"

namespace {

// A mixed workload: 1024 slots, each step frees a random slot's block (if any) and puts a new block of
// 16 B to 4 KiB there, so sizes and the order of frees are random.
struct MixedWorkload {
  static constexpr int kSlots = 1024;
  static constexpr int kSteps = 1 << 16;
  std::vector<unsigned> slot;
  std::vector<unsigned> size;

  MixedWorkload() : slot(kSteps), size(kSteps) {
    std::mt19937 random(42);
    for (int i = 0; i < kSteps; ++i) {
      slot[i] = random() % kSlots;
      size[i] = 16 + random() % (4096 - 16 + 1);
    }
  }
};

const MixedWorkload& Workload() {
  static const MixedWorkload workload;
  return workload;
}

template <typename AllocFn, typename FreeFn>
void RunMixed(benchmark::State& state, AllocFn alloc, FreeFn release) {
  const MixedWorkload& work = Workload();
  std::vector<void*> live(MixedWorkload::kSlots, nullptr);
  int step = 0;
  for (auto _ : state) {
    void*& target = live[work.slot[step]];
    release(target);
    target = alloc(work.size[step]);
    *static_cast<char*>(target) = 1;
    step = (step + 1) % MixedWorkload::kSteps;
  }
  for (void* block : live) release(block);
  state.SetItemsProcessed(state.iterations());
}

void BM_Mixed_SystemArena(benchmark::State& state) {
  RunMixed(
      state, [](std::size_t bytes) { return Allocator::Alloc(Allocator::kSystem, bytes); },
      [](void* block) { Allocator::Free(block, Allocator::kSystem); });
}
BENCHMARK(BM_Mixed_SystemArena);

void BM_Mixed_RegionHeapUnlocked(benchmark::State& state) {
  static Brel::RegionHeap* heap = Brel::RegionHeap::Create(0x2000000);
  RunMixed(
      state, [](std::size_t bytes) { return heap->Malloc(bytes); }, [](void* block) { heap->Free(block); });
}
BENCHMARK(BM_Mixed_RegionHeapUnlocked);

void BM_Mixed_GlibcMalloc(benchmark::State& state) {
  RunMixed(
      state, [](std::size_t bytes) { return std::malloc(bytes); }, [](void* block) { std::free(block); });
}
BENCHMARK(BM_Mixed_GlibcMalloc);

// A typical shared engine object (a texture-sized record).
struct EngineObject {
  int width = 0, height = 0, format = 0;
  void* gpu = nullptr;
  float uv[8] = {};
  std::shared_ptr<int> owner;
};

// Keeps a window of 64 live objects so frees interleave with allocations as in a frame. The window wraps
// by a mask: a division per step would cost about as much as a pooled allocation.
template <typename Make>
void RunShared(benchmark::State& state, Make make) {
  constexpr std::size_t kWindow = 64;
  std::vector<std::shared_ptr<EngineObject>> live(kWindow);
  std::size_t next = 0;
  for (auto _ : state) {
    live[next] = make();
    benchmark::DoNotOptimize(live[next].get());
    next = (next + 1) & (kWindow - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Shared_TPoolAllocator(benchmark::State& state) {
  RunShared(state, [] { return std::allocate_shared<EngineObject>(Brel::TPoolAllocator<EngineObject>()); });
}
BENCHMARK(BM_Shared_TPoolAllocator);
BENCHMARK(BM_Shared_TPoolAllocator)->Threads(2);

void BM_Shared_MakeShared(benchmark::State& state) {
  RunShared(state, [] { return std::make_shared<EngineObject>(); });
}
BENCHMARK(BM_Shared_MakeShared);
BENCHMARK(BM_Shared_MakeShared)->Threads(2);

}  // namespace

BENCHMARK_MAIN();
