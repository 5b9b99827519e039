// The software mixer: one second of 44.1 kHz stereo output per iteration, mixed in the 1,024-frame
// pieces the output's callback asks for. The time per iteration is the CPU one second of audio costs.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/audio/sound_device.h"

namespace {

namespace audio = vemra::platform::audio;

constexpr std::uint32_t kSecondFrames = audio::kOutputRate;

// `voices` looping one-second 16-bit stereo voices at mixed volumes; every second one at `otherRate`.
struct Scene {
  Scene(int voices, std::uint32_t otherRate) {
    std::mt19937 random(1);
    for (int i = 0; i < voices; ++i) {
      const std::uint32_t rate = i % 2 == 1 ? otherRate : audio::kOutputRate;
      const audio::WaveFormatEx format{audio::kFormatPcm, 2, rate, rate * 4, 4, 16, 0};
      std::shared_ptr<audio::SoundBuffer> buffer;
      device->CreateSoundBuffer(format, rate * 4, &buffer);
      void* region = nullptr;
      std::uint32_t bytes = 0;
      buffer->Lock(0, 0, &region, &bytes, nullptr, nullptr, audio::kLockEntireBuffer);
      auto* samples = static_cast<std::int16_t*>(region);
      for (std::uint32_t s = 0; s < bytes / 2; ++s)
        samples[s] = static_cast<std::int16_t>(random() % 8000 - 4000);
      buffer->Unlock(region, bytes, nullptr, 0);
      buffer->SetVolume(-static_cast<std::int32_t>(random() % 3000));
      buffer->SetCurrentPosition((random() % rate) * 4);
      buffer->Play(audio::kPlayLooping);
      buffers.push_back(buffer);
    }
  }

  void MixOneSecond() {
    device->ClearCapture();
    for (std::uint32_t done = 0; done < kSecondFrames; done += audio::kOutputBufferFrames)
      device->Advance(std::min(audio::kOutputBufferFrames, kSecondFrames - done));
    benchmark::DoNotOptimize(device->Captured().data());
  }

  std::unique_ptr<audio::SoundDevice> device = audio::SoundDevice::OpenNull();
  std::vector<std::shared_ptr<audio::SoundBuffer>> buffers;
};

void BM_MixSecond(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
  for (auto _ : state) scene.MixOneSecond();
  state.counters["voices"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MixSecond)
    ->ArgNames({"voices", "odd_rate"})
    ->Args({64, 44100})
    ->Args({64, 22050})
    ->Args({1, 44100})
    ->Unit(benchmark::kMillisecond);

// The floor: copying one second of output once.
void BM_CopySecondOfOutput(benchmark::State& state) {
  std::vector<std::int16_t> from(2 * kSecondFrames, 1), to(2 * kSecondFrames);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(std::int16_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopySecondOfOutput)->Unit(benchmark::kMillisecond);

}  // namespace
