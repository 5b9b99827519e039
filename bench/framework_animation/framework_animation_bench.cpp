// 2D animation sets from a package entry (GL backend on a hidden window, so the texture is real):
// - SetLoad: AnimationSet2D::Load of a set of about 1 MiB (200 takes of 16 key frames, each with 12
//   shapes and 4 points, 3 layer records a take; its one texture already cached), a fresh set each time.
// - TypedWalk: the same entry's fields walked with PackageReader's typed reads, building nothing: the
//   floor a field-by-field reader has. BulkRead: the entry in one Read.
// - LoadBackground: the same load parsed on the job worker; merge_us is the update (on this thread)
//   that takes the parsed set over, the only game-thread cost (compare it with SetLoad).

#include "framework/animation/sets/animation_set_2d.h"
#include "hidden_window_graphics.h"
#include "animation_files.h"
#include "bench_package.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"
#include "host/script/script_callbacks.h"
#include "host/threads/engine_signals.h"
#include "host/threads/worker_threads.h"
#include "image_files.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"

#include <benchmark/benchmark.h>
#include <squirrel.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace assets = vemra::assets;
namespace Gfx = Brel::D3D11Graphics;

constexpr std::uint8_t kBodyLayerKind = 5;
constexpr std::uint32_t kTakes = 200, kKeyFrames = 16, kShapesPerGroup = 4, kPoints = 4, kLayers = 3;
constexpr std::uint32_t kLayerBody = 24;
constexpr char kSetName[] = "data/anim/big.anm";

// A layer kind that keeps its body's bytes and the texture its first word names.
class BodyLayer final : public Torvan::ILayer {
 public:
  void Release() override { delete this; }
  bool Read(Brel::FileBytes& body, const Torvan::LayerLoadContext& context) override {
    body.Bytes(bytes_, kLayerBody);
    texture_ = context.Texture(bytes_[0]);
    return body.Ok();
  }
  Torvan::ILayerTask* CreateDynamicTask(const Brel::MATRIX*, Torvan::DynamicLayerAttachment*) override {
    return nullptr;
  }
  Torvan::ILayerTask* CreateTask(const Brel::MATRIX*) override { return nullptr; }

 private:
  std::uint8_t bytes_[kLayerBody] = {};
  std::shared_ptr<Brel::D3D11Texture> texture_;
};

assets::AnimSetFile BigSet() {
  assets::AnimSetFile set;
  set.references = {{true, 0}, {true, 1}, {true, 2}};
  set.resources.push_back({.textures = {{.kind = 128, .name = "data/anim/sheet.png"}}});
  assets::AnimKeyFrame frame;
  for (auto& group : frame.shapeGroups)
    for (std::uint32_t s = 0; s < kShapesPerGroup; ++s)
      group.push_back({.kind = std::uint8_t(s % 2),
                       .extentA = 4,
                       .extentB = 6,
                       .x = 1,
                       .y = 2,
                       .angle = std::int16_t(s * 15)});
  for (std::uint32_t p = 0; p < kPoints; ++p) frame.points.push_back({std::int32_t(p), -std::int32_t(p)});
  for (std::uint32_t id = 0; id < kTakes; ++id) {
    assets::AnimTake take{.id = id % 10 == 9 ? assets::kContinuesPreviousTake : id, .loop = 1};
    take.keyFrames.assign(kKeyFrames, frame);
    for (std::uint32_t l = 0; l < kLayers; ++l)
      take.layers.push_back({.kind = kBodyLayerKind, .body = assets::Bytes(kLayerBody, 0)});
    set.takes.push_back(std::move(take));
  }
  set.aliases = {{1000, 1}, {1001, 2}};
  return set;
}

struct Fixture {
  fs::path folder = fs::temp_directory_path() / ("vemra_animation_bench_" + std::to_string(::getpid()));
  std::unique_ptr<vemra::platform::Window> window;
  Brel::PackageSet packages;
  Torvan::AnimationKinds kinds;
  std::shared_ptr<Brel::D3D11Texture> cachedTexture;
  std::size_t setBytes = 0;
  HSQUIRRELVM vm = nullptr;
  bool ready = false;

  Fixture() {
    fs::create_directories(folder);
    const assets::Bytes set = assets::WriteAnimationSet(BigSet());
    setBytes = set.size();
    const std::vector<vemra::pak::SourceFile> files = {
        {"data\\anim\\big.anm", set}, {"data\\anim\\sheet.png", assets::WritePng(assets::Rgba(64, 64))}};
    if (!PublishBenchPackage((folder / "anim.pak").string(), files, packages)) return;
    Torvan::RegisterResourceHolders(kinds);
    Torvan::RegisterLayerKind(kinds, kBodyLayerKind, [] { return new BodyLayer; });
    window = CreateHiddenWindowGraphics(64, 64);
    if (!window) return;
    cachedTexture = Brel::D3D11Texture::Create("data/anim/sheet.png");
    vm = sq_open(1024);
    sq_newtable(vm);
    HSQOBJECT table;
    sq_getstackobj(vm, -1, &table);
    Torvan::InstallScriptCallbacks(vm, table);
    Brel::InitializeWorkerThreads({});
    ready = cachedTexture != nullptr;
  }
  ~Fixture() {
    Brel::FinalizeWorkerThreads();
    Torvan::ShutdownScriptCallbacks();
    if (vm) sq_close(vm);
    cachedTexture.reset();
    if (Gfx::IsCreated()) Gfx::Release();
    fs::remove_all(folder);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void SetLoad(benchmark::State& state) {
  Fixture& fixture = Shared();
  if (!fixture.ready) return state.SkipWithError("no package or no GL device");
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_shared<Torvan::AnimationSet2D>();
    state.ResumeTiming();
    if (!set->Load(kSetName, nullptr, fixture.kinds)) return state.SkipWithError("the set did not load");
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(fixture.setBytes);
}
BENCHMARK(SetLoad)->Unit(benchmark::kMillisecond);

// Every field of the file, one typed read each, in file order.
bool WalkTyped(Brel::PackageReader& reader) {
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::string text;
  bool ok = reader.ReadU8(&u8) && reader.ReadU8(&u8);
  for (std::uint32_t i = 0, n = u8; i < n && ok; ++i) ok = reader.ReadU8(&u8) && reader.ReadU32(&u32);
  ok = ok && reader.ReadU8(&u8) && reader.ReadU8(&u8) && reader.ReadU16(&u16) && reader.ReadU8(&u8) &&
       reader.ReadString(text) && reader.ReadU32(&u32);
  for (std::uint32_t take = 0, takes = u32; take < takes && ok; ++take) {
    ok = reader.ReadU32(&u32) && reader.ReadU16(&u16) && reader.ReadU16(&u16) && reader.ReadU8(&u8) &&
         reader.ReadU32(&u32);
    for (std::uint32_t frame = 0, frames = u32; frame < frames && ok; ++frame) {
      for (int field = 0; field < 25; ++field) ok = ok && reader.ReadU16(&u16);
      ok = ok && reader.ReadU32(&u32) && reader.ReadU32(&u32) && reader.ReadU8(&u8);
      for (int group = 0; group < 3 && ok; ++group) {
        ok = reader.ReadU8(&u8);
        for (std::uint32_t s = 0, shapes = u8; s < shapes && ok; ++s)
          ok = reader.ReadU8(&u8) && reader.ReadU32(&u32) && reader.ReadU32(&u32) && reader.ReadU32(&u32) &&
               reader.ReadU32(&u32) && reader.ReadU16(&u16);
      }
      ok = ok && reader.ReadU8(&u8);
      for (std::uint32_t p = 0, points = u8; p < points && ok; ++p)
        ok = reader.ReadU32(&u32) && reader.ReadU32(&u32);
    }
    ok = ok && reader.ReadU8(&u8);
    for (std::uint32_t l = 0, layers = u8; l < layers && ok; ++l) {
      ok = reader.ReadU8(&u8) && reader.ReadU32(&u32);
      for (std::uint32_t b = 0, size = u32; b < size && ok; b += 4) ok = reader.ReadU32(&u32);
    }
  }
  ok = ok && reader.ReadU32(&u32);
  for (std::uint32_t a = 0, aliases = u32; a < aliases && ok; ++a)
    ok = reader.ReadU32(&u32) && reader.ReadU32(&u32);
  return ok;
}

void TypedWalk(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  for (auto _ : state) {
    Brel::PackageReader reader;
    if (!reader.Open(kSetName) || !WalkTyped(reader)) return state.SkipWithError("the walk failed");
    benchmark::DoNotOptimize(reader.Tell());
  }
}
BENCHMARK(TypedWalk)->Unit(benchmark::kMillisecond);

void BulkRead(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    Brel::PackageReader reader;
    if (!reader.Open(kSetName)) return state.SkipWithError("no file");
    bytes.resize(reader.GetSize());
    reader.Read(bytes.data(), reader.GetSize());
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BulkRead)->Unit(benchmark::kMillisecond);

// Each iteration: a background load, then updates until the set has its takes. The time is the whole
// wait; merge_us the update that merged.
void LoadBackground(benchmark::State& state) {
  Fixture& fixture = Shared();
  if (!fixture.ready) return state.SkipWithError("no package or no GL device");
  using Clock = std::chrono::steady_clock;
  double mergeSeconds = 0;
  for (auto _ : state) {
    auto set = std::make_shared<Torvan::AnimationSet2D>();
    HSQOBJECT none;
    sq_resetobject(&none);
    set->LoadBackground(kSetName, nullptr, fixture.kinds, fixture.vm, none, none);
    while (set->Takes().empty()) {
      const auto start = Clock::now();
      Torvan::FireUpdateSignal();
      const auto end = Clock::now();
      if (!set->Takes().empty())
        mergeSeconds += std::chrono::duration<double>(end - start).count();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  state.counters["merge_us"] = benchmark::Counter(mergeSeconds * 1e6 / double(state.iterations()));
}
BENCHMARK(LoadBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
