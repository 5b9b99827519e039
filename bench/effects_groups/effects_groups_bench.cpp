// Effect definitions, requests and groups, and the emitter framework, each beside the plain code it
// stands against: parsing a 12-element definition against copying its bytes into 12 pre-filled
// blocks; a request's whole life against make_shared of 12 blocks; the housekeeping and find over 2,000
// live groups against 2,000 std::function calls and an unordered_map lookup; one emitter's sequential
// step over 5,120 live primitives against a loop that counts and retires the same records.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "effect_files.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"
#include "trivial_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

constexpr std::uint8_t kTestKind = Ov::kEftBlur;

as::Bytes TwelveElements(bool testKindOnly) {
  as::EffectDefinition definition;
  for (std::uint8_t i = 0; i < 12; ++i) {
    const std::uint8_t kind = testKindOnly ? kTestKind : static_cast<std::uint8_t>(i + 1);
    definition.elements.push_back(as::EffectElement(kind).Set<std::int16_t>(eft::kKeep, 5));
  }
  definition.textureNames = {"Texture/Effect/a.dds", "Texture/Effect/b.dds"};
  return as::WriteEffectDefinition(definition);
}

// The engine without the core's start-up: one scheduler thread, a seeded pool, the effect singleton
// with the test kind in place of BLUR.
struct Engine {
  Engine() {
    Ov::RegisterEffectKinds();
    saved = Ov::EffectKindEntry(kTestKind).factory;
    Ov::EffectKindEntry(kTestKind).factory = [](const Ov::cEftParam& block, Ov::cEftGroup* group) {
      return static_cast<Ov::tEftBase*>(new effects_test::TimelineTask(block, group));
    };
  }
  ~Engine() { Ov::EffectKindEntry(kTestKind).factory = saved; }
  void frame() {
    effect.update();
    tasks.update();
    tasks.updateSequential();
    tasks.updateParallel();
    tasks.postUpdate();
  }

  Ov::sTask tasks{1};
  Ov::cRandomPool random{7, 0, 1};
  Ov::sEffect effect{nullptr};
  Ov::EftTaskFactory saved = nullptr;
};

void BM_ParseDefinition(benchmark::State& state) {
  Ov::RegisterEffectKinds();
  const as::Bytes file = TwelveElements(false);
  for (auto _ : state) {
    Ov::cEftResChain chain;
    benchmark::DoNotOptimize(chain.load(file.data(), file.size()));
    benchmark::DoNotOptimize(chain.params.data());
  }
}
BENCHMARK(BM_ParseDefinition);

void BM_CopyIntoPrefilledBlocks(benchmark::State& state) {
  Ov::RegisterEffectKinds();
  const as::Bytes file = TwelveElements(false);
  std::array<std::vector<std::uint8_t>, 12> blocks;
  for (std::uint8_t i = 0; i < 12; ++i) blocks[i] = Ov::EffectKind(i + 1)->defaults;
  for (auto _ : state) {
    std::size_t at = eft::kHeaderSize;
    for (auto& block : blocks) {
      const std::uint16_t size = static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
      std::memcpy(block.data(), file.data() + at, size);
      at += size;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyIntoPrefilledBlocks);

void BM_RequestFrameKillDelete(benchmark::State& state) {
  Engine engine;
  const as::Bytes file = TwelveElements(true);
  Ov::cEftResChain chain;
  chain.load(file.data(), file.size());
  for (auto _ : state) {
    Ov::cEftGroup* group = engine.effect.req(chain, {});
    engine.frame();
    group->kill();
    engine.frame();  // the group goes; its tasks turn dead
    engine.frame();  // the scheduler deletes them
  }
}
BENCHMARK(BM_RequestFrameKillDelete);

void BM_MakeShared12Blocks(benchmark::State& state) {
  for (auto _ : state) {
    std::array<std::shared_ptr<std::array<std::uint8_t, 300>>, 12> blocks;
    for (auto& block : blocks) block = std::make_shared<std::array<std::uint8_t, 300>>();
    benchmark::DoNotOptimize(blocks.data());
  }
}
BENCHMARK(BM_MakeShared12Blocks);

constexpr int kGroups = 2000;

// 2,000 groups of one endless task each, every one with an onFrame hook.
struct LiveGroups : Engine {
  LiveGroups() {
    as::EffectDefinition definition;
    definition.elements = {as::EffectElement(kTestKind).Set<std::int16_t>(eft::kKeep, -1)};
    const as::Bytes file = as::WriteEffectDefinition(definition);
    chain.load(file.data(), file.size());
    for (int i = 0; i < kGroups; ++i) {
      Ov::cEftGroup* group = effect.req(chain, {});
      group->setOnFrame([this](Ov::cEftGroup*) { ++calls; });
    }
    frame();
  }
  Ov::cEftResChain chain;
  std::uint64_t calls = 0;
};

void BM_Update2000Groups(benchmark::State& state) {
  LiveGroups live;
  for (auto _ : state) live.effect.update();
  benchmark::DoNotOptimize(live.calls);
}
BENCHMARK(BM_Update2000Groups);

void BM_Call2000Functions(benchmark::State& state) {
  std::uint64_t calls = 0;
  std::vector<std::function<void(int*)>> hooks(kGroups, [&calls](int*) { ++calls; });
  int target = 0;
  for (auto _ : state) {
    for (auto& hook : hooks) hook(&target);
  }
  benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_Call2000Functions);

void BM_FindAmong2000Groups(benchmark::State& state) {
  LiveGroups live;
  std::int32_t id = 0;
  for (auto _ : state) {
    id = id % kGroups + 1;
    benchmark::DoNotOptimize(live.effect.find(id));
  }
}
BENCHMARK(BM_FindAmong2000Groups);

void BM_UnorderedMapFind(benchmark::State& state) {
  std::unordered_map<std::int32_t, void*> map;
  for (std::int32_t i = 1; i <= kGroups; ++i) map.emplace(i, &map);
  std::int32_t id = 0;
  for (auto _ : state) {
    id = id % kGroups + 1;
    const auto found = map.find(id);
    benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
  }
}
BENCHMARK(BM_UnorderedMapFind);

constexpr std::uint16_t kPrims = 5120;

void NoStep(Ov::cEftPrimBase* const*, std::uint32_t) {}

void BM_EmitterUpdateSequential(benchmark::State& state) {
  Engine engine;
  as::FieldBlock element = as::EffectElement(Ov::kEftParticle);
  element.Set<std::uint16_t>(eft::kPoolSize, kPrims).Set<std::uint8_t>(eft::kEmitCount, 255);
  element.Set<std::int16_t>(eft::kKeep, -1);
  as::EffectDefinition definition;
  definition.elements = {element};
  const as::Bytes file = as::WriteEffectDefinition(definition);
  Ov::cEftResChain chain;
  chain.load(file.data(), file.size());
  Ov::cEftGroup group(1, *chain.header, {});
  effects_test::TrivialEmitter emitter(*chain.params[0], &group, &NoStep);
  emitter.init();
  while (emitter.launch(emitter.instances[0].get()) != 0) {
  }
  for (auto _ : state) emitter.updateSequential();
  benchmark::DoNotOptimize(emitter.instances[0]->liveCount.load());
}
BENCHMARK(BM_EmitterUpdateSequential);

void BM_PlainCountAndRetire(benchmark::State& state) {
  struct Record {
    std::uint8_t phase = 1;
    std::uint16_t index = 0;
    int* owner = nullptr;
  };
  int liveCount = 0;
  std::vector<Record> records(kPrims);
  std::vector<Record*> live;
  for (Record& record : records) {
    record.owner = &liveCount;
    live.push_back(&record);
  }
  std::vector<std::uint16_t> freeSlots;
  for (auto _ : state) {
    liveCount = 0;
    std::size_t kept = 0;
    for (Record* record : live) {
      if (record->phase != 255 && record->phase != 4) {
        ++*record->owner;
        live[kept++] = record;
      } else {
        freeSlots.push_back(record->index);
      }
    }
    live.resize(kept);
    benchmark::DoNotOptimize(liveCount);
  }
}
BENCHMARK(BM_PlainCountAndRetire);

}  // namespace

BENCHMARK_MAIN();
