// Loading CSV files: time, and the peak heap the reader takes against the file's inflated size (the
// reader must stay within 8x of it plus 1 MiB, however the rows are shaped).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "host/data_files/csv_reader.h"
#include "host/files/zlib_buffer.h"

// Every heap block of the program is counted, so the peak of one load is exact.
namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* Counted(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  const std::size_t now = liveBytes += malloc_usable_size(block);
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return block;
}
void Uncounted(void* block) {
  if (block == nullptr) return;
  liveBytes -= malloc_usable_size(block);
  std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return Counted(std::malloc(size)); }
void* operator new[](std::size_t size) { return Counted(std::malloc(size)); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { Uncounted(block); }

namespace {

namespace fs = std::filesystem;

struct CsvFile {
  std::string name;
  std::size_t inflatedSize = 0;
};

void Append32(std::string& out, std::uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

// A BRCS file of `rows` empty rows: four bytes of body each, which once cost a container each.
CsvFile EmptyRowsBinary(const fs::path& folder, std::uint32_t rows) {
  std::string body;
  Append32(body, rows);
  body.append(std::size_t(rows) * 4, '\0');
  std::string packed(body.size() / 500 + 1024, '\0');
  packed.resize(Brel::ZCompress(body.data(), static_cast<std::uint32_t>(body.size()), packed.data(),
                                static_cast<std::uint32_t>(packed.size())));
  std::string file = "BRCS";
  file.push_back('\0');
  Append32(file, static_cast<std::uint32_t>(packed.size()));
  Append32(file, static_cast<std::uint32_t>(body.size()));
  file += packed;
  const std::string name = "empty_rows_" + std::to_string(rows) + ".csv";
  std::ofstream(folder / name, std::ios::binary) << file;
  return {name, body.size()};
}

CsvFile RepeatedText(const fs::path& folder, const std::string& name, const std::string& line,
                     std::size_t size) {
  std::string text;
  text.reserve(size + line.size());
  while (text.size() < size) text += line;
  std::ofstream(folder / name, std::ios::binary) << text;
  return {name, text.size()};
}

struct Files {
  fs::path folder = fs::temp_directory_path() / ("vemra-csv-bench-" + std::to_string(::getpid()));
  std::vector<CsvFile> all;
  Files() {
    fs::create_directories(folder);
    fs::current_path(folder);
    all.push_back(EmptyRowsBinary(folder, (Torvan::kMaxBinaryCsvSize - 4) / 4));  // 64 MiB body
    all.push_back(EmptyRowsBinary(folder, 1u << 20));                             // 4 MiB body
    all.push_back(RepeatedText(folder, "commas.csv", ",\n", 8u << 20));           // two empty cells a row
    all.push_back(RepeatedText(folder, "table.csv", "101,apple,3,0x1F,true\n", 8u << 20));
  }
  ~Files() {
    std::error_code error;
    fs::current_path(fs::temp_directory_path(), error);
    fs::remove_all(folder, error);
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

void BM_CsvOpen(benchmark::State& state) {
  const CsvFile& file = TheFiles().all[static_cast<std::size_t>(state.range(0))];
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    {
      Torvan::CsvReader reader;
      if (!reader.Open(file.name.c_str(), nullptr)) state.SkipWithError(reader.Error().c_str());
      benchmark::DoNotOptimize(reader.RowCount());
    }
    peak = std::max(peak, peakBytes.load() - before);
  }
  state.SetLabel(file.name);
  state.counters["inflated_MiB"] = double(file.inflatedSize) / (1 << 20);
  state.counters["peak_MiB"] = double(peak) / (1 << 20);
  state.counters["peak_per_inflated"] = double(peak) / double(file.inflatedSize);
  state.counters["within_8x_plus_1MiB"] = peak <= 8 * file.inflatedSize + (1u << 20) ? 1 : 0;
}
BENCHMARK(BM_CsvOpen)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
