// Package reading costs: unscrambling a large entry against a plain buffered read, typed reads, and
// opening a package whose index holds 100,000 entries.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/files/file_reader.h"
#include "host/package/index_decipherer.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"
#include "key_pair.h"
#include "package_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBigEntrySize = 64u << 20;
constexpr std::uint32_t kManyEntries = 100000;

struct Fixture {
  fs::path folder = fs::temp_directory_path() / ("vemra_host_files_bench_" + std::to_string(::getpid()));
  vemra::pak::PrivateKey key =
      vemra::pak::GenerateKeyPair(vemra::pak::kDefaultBlockSize, vemra::pak::SeededRandom(1));
  Brel::PackageKey publicKey = key.PublicKey();
  std::string plainFile = (folder / "big.bin").string();
  std::string bigPackage = (folder / "big.pak").string();
  std::string manyPackage = (folder / "many.pak").string();

  Fixture() {
    fs::create_directories(folder);
    std::vector<std::uint8_t> content(kBigEntrySize);
    for (std::uint32_t i = 0; i < kBigEntrySize; ++i)
      content[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    Write(plainFile, content);
    Write(bigPackage, vemra::pak::BuildPackage({{"data\\big.bin", std::move(content)}}, key,
                                               vemra::pak::SeededRandom(2)));

    std::vector<vemra::pak::SourceFile> files;
    files.reserve(kManyEntries);
    for (std::uint32_t i = 0; i < kManyEntries; ++i) {
      files.push_back({"data\\folder" + std::to_string(i % 100) + "\\file" + std::to_string(i) + ".bin",
                       std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(i))});
    }
    Write(manyPackage, vemra::pak::BuildPackage(files, key, vemra::pak::SeededRandom(3)));
  }
  ~Fixture() { fs::remove_all(folder); }

  static void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

template <typename Reader>
void ReadWhole(benchmark::State& state, Reader& reader) {
  const auto chunk = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::uint8_t> buffer(chunk);
  std::uint64_t total = 0;
  while (reader.Read(buffer.data(), chunk) && reader.GetLastCount() != 0) total += reader.GetLastCount();
  benchmark::DoNotOptimize(buffer.data());
  if (total != kBigEntrySize) state.SkipWithError("short read");
}

void BM_PlainFileReader(benchmark::State& state) {
  Fixture& fixture = Shared();
  for (auto _ : state) {
    Brel::FileReader reader;
    reader.Open(fixture.plainFile);
    ReadWhole(state, reader);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBigEntrySize);
}

// Reads the 64 MiB package entry once per iteration with `readAll`.
template <typename ReadAll>
void ReadBigEntry(benchmark::State& state, ReadAll readAll) {
  Fixture& fixture = Shared();
  Brel::PackageSet set;
  set.AddPackage(fixture.bigPackage.c_str(), &fixture.publicKey);
  for (auto _ : state) {
    Brel::PackageReader reader;
    reader.Open("data\\big.bin", &set);
    readAll(reader);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBigEntrySize);
}

void BM_PackageEntry(benchmark::State& state) {
  ReadBigEntry(state, [&state](Brel::PackageReader& reader) { ReadWhole(state, reader); });
}

void BM_PackageEntryReadU32(benchmark::State& state) {
  ReadBigEntry(state, [](Brel::PackageReader& reader) {
    std::uint32_t value = 0, sum = 0;
    while (reader.ReadU32(&value)) sum += value;
    benchmark::DoNotOptimize(sum);
  });
}

void BM_OpenPackageWith100000Entries(benchmark::State& state) {
  Fixture& fixture = Shared();
  for (auto _ : state) {
    Brel::PackageSet set;
    if (!set.AddPackage(fixture.manyPackage.c_str(), &fixture.publicKey))
      state.SkipWithError("package refused");
    benchmark::DoNotOptimize(set.GetEntries().size());
  }
}

// One index block with the 512-bit bench key (public exponent 65537).
void BM_DecipherIndexBlock(benchmark::State& state) {
  Fixture& fixture = Shared();
  const std::vector<std::uint8_t> block =
      vemra::pak::EncipherBlock(fixture.key, std::vector<std::uint8_t>(16, 0x5A));
  const Brel::IndexDecipherer decipherer(fixture.publicKey);
  std::vector<std::uint8_t> payload(decipherer.GetBlockSize());
  std::uint32_t payloadSize = 0;
  for (auto _ : state) {
    if (!decipherer.Decipher(block.data(), payload.data(), payloadSize)) state.SkipWithError("block refused");
    benchmark::DoNotOptimize(payload.data());
  }
}

BENCHMARK(BM_DecipherIndexBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFileReader)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageEntry)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageEntryReadU32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPackageWith100000Entries)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
