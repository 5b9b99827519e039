// What the layout bridge costs over direct use: script calls through the plug-ins' function table
// against direct calls, and reading a package entry through the layout library's read stream against
// the package reader itself. Each pair runs side by side in one run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/bridge/layout_file_io.h"
#include "host/bridge/squirrel_api_host.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"
#include "key_pair.h"
#include "package_builder.h"
#include "squirrel.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPushPopPairs = 10'000'000;
constexpr std::uint32_t kEntrySize = 16u << 20;
constexpr std::uint32_t kReadSize = 64u << 10;
constexpr char kEntryName[] = "data\\layout.bin";

void BM_PushPopDirect(benchmark::State& state) {
  HSQUIRRELVM vm = sq_open(1024);
  for (auto _ : state) {
    for (int i = 0; i < kPushPopPairs; ++i) {
      sq_pushinteger(vm, i);
      sq_pop(vm, 1);
    }
  }
  sq_close(vm);
  state.SetItemsProcessed(state.iterations() * kPushPopPairs);
}
BENCHMARK(BM_PushPopDirect)->Unit(benchmark::kMillisecond);

// As a plug-in makes the calls: the table found through QueryInterface, each entry read where it lies.
void BM_PushPopThroughTable(benchmark::State& state) {
  Vosk::SquirrelAPI* published = Vosk::CreateSquirrelAPI();
  void* out = nullptr;
  published->QueryInterface(Vosk::kSquirrelAPIId, &out);
  auto* api = static_cast<Vosk::SquirrelAPI*>(out);
  benchmark::DoNotOptimize(api);
  HSQUIRRELVM vm = api->sq_open(1024);
  for (auto _ : state) {
    for (int i = 0; i < kPushPopPairs; ++i) {
      api->sq_pushinteger(vm, i);
      api->sq_pop(vm, 1);
    }
  }
  api->sq_close(vm);
  Vosk::FreeSquirrelAPI(published);
  state.SetItemsProcessed(state.iterations() * kPushPopPairs);
}
BENCHMARK(BM_PushPopThroughTable)->Unit(benchmark::kMillisecond);

struct PackageFixture {
  fs::path folder = fs::temp_directory_path() / ("vemra_host_bridge_bench_" + std::to_string(::getpid()));
  vemra::pak::PrivateKey key =
      vemra::pak::GenerateKeyPair(vemra::pak::kDefaultBlockSize, vemra::pak::SeededRandom(1));
  Brel::PackageKey publicKey = key.PublicKey();
  Brel::PackageSet set;

  PackageFixture() {
    fs::create_directories(folder);
    std::vector<std::uint8_t> content(kEntrySize);
    for (std::uint32_t i = 0; i < kEntrySize; ++i)
      content[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    const std::string package = (folder / "layout.pak").string();
    const auto image =
        vemra::pak::BuildPackage({{kEntryName, std::move(content)}}, key, vemra::pak::SeededRandom(2));
    std::ofstream(package, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    set.AddPackage(package.c_str(), &publicKey);
    set.SetCurrent();
  }
  ~PackageFixture() { fs::remove_all(folder); }
};

PackageFixture& Packages() {
  static PackageFixture fixture;
  return fixture;
}

void BM_EntryThroughPackageReader(benchmark::State& state) {
  Packages();
  std::vector<std::uint8_t> buffer(kReadSize);
  for (auto _ : state) {
    Brel::PackageReader reader;
    if (!reader.Open(kEntryName)) state.SkipWithError("cannot open the entry");
    while (reader.Read(buffer.data(), kReadSize)) benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_EntryThroughPackageReader)->Unit(benchmark::kMillisecond);

void BM_EntryThroughLayoutStream(benchmark::State& state) {
  Packages();
  std::vector<std::uint8_t> buffer(kReadSize);
  for (auto _ : state) {
    std::unique_ptr<Qel::IFileIO> stream = std::make_unique<Qel::CFileIO_ReaderBR>();
    if (!stream->Open(kEntryName)) state.SkipWithError("cannot open the entry");
    while (stream->Read(buffer.data(), kReadSize)) benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_EntryThroughLayoutStream)->Unit(benchmark::kMillisecond);

}  // namespace
