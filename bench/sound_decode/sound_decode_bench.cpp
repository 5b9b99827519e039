// Ogg decoding: Brel::Ogg::Read in the streaming player's 16 KiB reads against bare ov_read over the
// same bytes in memory, one whole generated 60 s track per iteration. "x_real_time" is the track's
// length over the time it took.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/ogg.h"
#include "sound_files.h"

namespace {

constexpr double kSeconds = 60.0;
constexpr std::uint32_t kReadBytes = 16384;

const std::vector<std::uint8_t>& Track() {
  static const std::vector<std::uint8_t> track = [] {
    const auto frames = static_cast<std::uint32_t>(kSeconds * 44100);
    return vemra::soundgen::EncodeOgg(vemra::soundgen::MakeTone(frames, 2, 44100), 2, 44100);
  }();
  return track;
}

const std::string& TrackPath() {
  static const std::string path = [] {
    const auto file =
        std::filesystem::temp_directory_path() / ("vemra_bench_" + std::to_string(getpid()) + ".ogg");
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Track().data()), static_cast<std::streamsize>(Track().size()));
    return file.string();
  }();
  return path;
}

void ReportRealTime(benchmark::State& state) {
  state.counters["x_real_time"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OggRead(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(kReadBytes);
  for (auto _ : state) {
    state.PauseTiming();
    Brel::Ogg ogg;
    ogg.Open(TrackPath().c_str(), nullptr);
    state.ResumeTiming();
    while (ogg.Read(buffer.data(), kReadBytes) == kReadBytes) benchmark::DoNotOptimize(buffer.data());
  }
  ReportRealTime(state);
}
BENCHMARK(BM_OggRead)->Unit(benchmark::kMillisecond);

struct Memory {
  const std::uint8_t* data;
  std::size_t size, position;
};

std::size_t MemoryRead(void* to, std::size_t size, std::size_t count, void* source) {
  auto* memory = static_cast<Memory*>(source);
  const std::size_t n = std::min(size * count, memory->size - memory->position);
  std::memcpy(to, memory->data + memory->position, n);
  memory->position += n;
  return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* memory = static_cast<Memory*>(source);
  const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? memory->position : memory->size;
  if (base + offset < 0 || base + offset > static_cast<std::int64_t>(memory->size)) return -1;
  memory->position = static_cast<std::size_t>(base + offset);
  return 0;
}

long MemoryTell(void* source) { return static_cast<long>(static_cast<Memory*>(source)->position); }

// vorbisfile alone, in the same 4,096-byte steps the decoder takes.
void BM_BareOvRead(benchmark::State& state) {
  std::vector<char> buffer(kReadBytes);
  const ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
  for (auto _ : state) {
    state.PauseTiming();
    Memory memory{Track().data(), Track().size(), 0};
    OggVorbis_File file;
    ov_open_callbacks(&memory, &file, nullptr, 0, callbacks);
    state.ResumeTiming();
    int section = 0;
    for (;;) {
      std::uint32_t done = 0;
      long got = 1;
      while (done < kReadBytes &&
             (got = ov_read(&file, buffer.data() + done,
                            static_cast<int>(std::min<std::uint32_t>(4096, kReadBytes - done)), 0, 2, 1,
                            &section)) > 0)
        done += static_cast<std::uint32_t>(got);
      benchmark::DoNotOptimize(buffer.data());
      if (got <= 0) break;
    }
    state.PauseTiming();
    ov_clear(&file);
    state.ResumeTiming();
  }
  ReportRealTime(state);
}
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond);

}  // namespace
