// Replay files of 8 tracks of one hour (216,000 frames) of scripted input, against a plain write and
// read of the raw words in the same run; and appends from another thread while the game thread plays.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "input/replay/input_recorder.h"

namespace {

constexpr int kTracks = 8;
constexpr int kFrames = 216000;

// Directions held for a second at a time, a button tapped every few frames, as the demo scripts it.
std::uint16_t DemoWord(int track, int frame) {
  const int direction = (frame / 60 + track) % 5;
  std::uint16_t word = direction == 4 ? 0 : static_cast<std::uint16_t>(1u << direction);
  if ((frame + track) % 7 < 2) word |= 1u << 4;
  if (frame / 45 % 3 == 0) word |= 1u << (5 + track % 6);
  return word;
}

std::string BenchFolder() {
  static std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "replaybenchXXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return folder;
}

void FillHour(Brel::InputRecorder& recorder) {
  for (int track = 0; track < kTracks; ++track) {
    recorder.SetDevice(track, nullptr);
    for (int frame = 0; frame < kFrames; ++frame) recorder.PushWord(track, DemoWord(track, frame));
  }
}

void BM_Save(benchmark::State& state) {
  Brel::InputRecorder recorder;
  FillHour(recorder);
  const std::string path = BenchFolder() + "/hour.rep";
  for (auto _ : state)
    if (!recorder.Save(path.c_str(), 1)) state.SkipWithError("save failed");
  const double raw = 2.0 * kTracks * kFrames;
  state.counters["file_to_raw"] = static_cast<double>(std::filesystem::file_size(path)) / raw;
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  const std::string path = BenchFolder() + "/hour_load.rep";
  {
    Brel::InputRecorder recorder;
    FillHour(recorder);
    recorder.Save(path.c_str(), 1);
  }
  Brel::InputRecorder recorder;
  for (auto _ : state)
    if (!recorder.Load(path.c_str(), 1)) state.SkipWithError("load failed");
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

std::vector<std::uint16_t> RawWords() {
  std::vector<std::uint16_t> words;
  for (int track = 0; track < kTracks; ++track)
    for (int frame = 0; frame < kFrames; ++frame) words.push_back(DemoWord(track, frame));
  return words;
}

void BM_RawWrite(benchmark::State& state) {
  const std::vector<std::uint16_t> words = RawWords();
  const std::string path = BenchFolder() + "/raw.bin";
  for (auto _ : state) {
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(words.data(), 2, words.size(), file);
    fflush(file);
    fsync(fileno(file));
    fclose(file);
  }
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);

void BM_RawRead(benchmark::State& state) {
  std::vector<std::uint16_t> words = RawWords();
  const std::string path = BenchFolder() + "/raw_read.bin";
  FILE* out = fopen(path.c_str(), "wb");
  fwrite(words.data(), 2, words.size(), out);
  fclose(out);
  for (auto _ : state) {
    FILE* file = fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(fread(words.data(), 2, words.size(), file));
    fclose(file);
  }
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

// One network thread appends a million words while the game thread keeps playing the track.
void BM_PushWhilePlaying(benchmark::State& state) {
  constexpr int kWords = 1 << 20;
  for (auto _ : state) {
    Brel::InputRecorder recorder;
    Brel::InputDevice player;
    recorder.SetDevice(0, &player);
    recorder.BeginPlay(0);
    std::thread network([&recorder] {
      for (int i = 0; i < kWords; ++i) recorder.PushWord(0, static_cast<std::uint16_t>(i));
    });
    while (recorder.Track(0)->Count() < kWords) player.Update();
    network.join();
    benchmark::DoNotOptimize(player.x);
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_PushWhilePlaying)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
