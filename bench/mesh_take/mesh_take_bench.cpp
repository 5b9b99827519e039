// The demo model from a package, and the take player per frame (GL backend on a hidden window):
// - LoadDemoModel: Mesh::Create and Take::Create of the skinned tube (5,000 vertices, 12 bones, one uv
//   layer, a material whose texture the cache already holds); PackageReaderOnly: the same three files
//   (mesh, take, material) read whole with PackageReader, for the floor of the package's own cost.
// - AdvanceApply: Advance(16) and Apply of a playing take, the 12-bone demo take and a 100-node one.

#include "hidden_window_graphics.h"
#include "host/memory/stack_allocator.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"
#include "key_pair.h"
#include "model_files.h"
#include "package_builder.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"
#include "render/mesh/mesh.h"
#include "render/mesh/take_player.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace assets = vemra::assets;
namespace Gfx = Brel::D3D11Graphics;

// A chain of `nodes` - 1 animated nodes under the root, 8 keys a curve over 960 units.
assets::Bytes ChainTake(int nodes) {
  std::vector<assets::TakeNodeData> list{{"root", -1, false, {}}};
  for (int i = 1; i < nodes; ++i) {
    assets::TakeClipCurves curves;
    for (std::uint32_t key = 0; key <= 960; key += 120) {
      const float half = 0.05f * std::sin(float(key) / 960 * 6.2832f + float(i));
      curves.translation.keys.push_back(key);
      curves.translation.values.push_back({0, 0.1f, 0, 0});
      curves.rotation.keys.push_back(key);
      curves.rotation.values.push_back({0, 0, std::sin(half), std::cos(half)});
      curves.scale.keys.push_back(key);
      curves.scale.values.push_back({1, 1, 1, 0});
    }
    list.push_back({"node" + std::to_string(i), i - 1, true, {curves}});
  }
  return assets::WriteTake({{"clip", 0, 960}}, list);
}

struct Fixture {
  fs::path folder = fs::temp_directory_path() / ("vemra_mesh_take_bench_" + std::to_string(::getpid()));
  std::unique_ptr<vemra::platform::Window> window;
  Brel::PackageSet set;
  std::shared_ptr<Brel::D3D11Texture> cachedTexture;
  bool ready = false;

  Fixture() {
    fs::create_directories(folder);
    const assets::DemoModel model = assets::MakeDemoModel("data/model/tube", "data/model/tube_skin");
    const std::vector<vemra::pak::SourceFile> files = {
        {"data\\model\\tube.msh", model.mesh},
        {"data\\model\\tube.tak", model.take},
        {"data\\model\\tube.mat", model.material},
        {"data\\model\\tube_skin.dds", assets::WriteDds(model.texture, assets::DdsFormat::Bc1, 0)},
        {"data\\model\\chain.tak", ChainTake(100)}};
    const auto key = vemra::pak::GenerateKeyPair(vemra::pak::kDefaultBlockSize, vemra::pak::SeededRandom(1));
    const Brel::PackageKey publicKey = key.PublicKey();
    const std::string package = (folder / "model.pak").string();
    vemra::pak::WriteFile(package, vemra::pak::BuildPackage(files, key, vemra::pak::SeededRandom(2)));
    if (!set.AddPackage(package.c_str(), &publicKey)) return;
    set.SetCurrent();
    window = CreateHiddenWindowGraphics(64, 64);
    if (!window) return;
    if (!Brel::StackAllocator::Initialize(Brel::StackAllocator::kDefaultSize)) return;
    cachedTexture = Brel::D3D11Texture::Create("data/model/tube_skin.dds");
    ready = cachedTexture != nullptr;
  }
  ~Fixture() {
    cachedTexture.reset();
    if (Gfx::IsCreated()) Gfx::Release();
    fs::remove_all(folder);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void LoadDemoModel(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  for (auto _ : state) {
    auto mesh = Brel::Mesh::Create("data/model/tube.msh");
    auto take = Brel::Take::Create("data/model/tube.tak");
    if (!mesh || !take) return state.SkipWithError("the model did not load");
    benchmark::DoNotOptimize(mesh.get());
  }
}
BENCHMARK(LoadDemoModel)->Unit(benchmark::kMillisecond);

void PackageReaderOnly(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  std::vector<std::uint8_t> bytes;
  for (auto _ : state)
    for (const char* name : {"data/model/tube.msh", "data/model/tube.tak", "data/model/tube.mat"}) {
      Brel::PackageReader reader;
      if (!reader.Open(name)) return state.SkipWithError("no file");
      bytes.resize(reader.GetSize());
      reader.Read(bytes.data(), reader.GetSize());
      benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(PackageReaderOnly)->Unit(benchmark::kMillisecond);

void AdvanceApply(benchmark::State& state, const char* takeName) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  Brel::TakePlayer player;
  if (!player.AddTake(Brel::Take::Create(takeName))) return state.SkipWithError("no take");
  player.BuildNodes();
  player.Play(0);
  for (auto _ : state) {
    player.Advance(16);
    player.Apply();
    benchmark::DoNotOptimize(player.Nodes().back()->world);
  }
  state.counters["nodes"] = double(player.Nodes().size());
}
void AdvanceApplyDemoTake(benchmark::State& state) { AdvanceApply(state, "data/model/tube.tak"); }
void AdvanceApply100Nodes(benchmark::State& state) { AdvanceApply(state, "data/model/chain.tak"); }
BENCHMARK(AdvanceApplyDemoTake)->Unit(benchmark::kMicrosecond);
BENCHMARK(AdvanceApply100Nodes)->Unit(benchmark::kMicrosecond);

}  // namespace
