#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/sound_device.h"

namespace vemra::platform::audio {
namespace {

// SDL's disk driver writes the mixed stream to a file at the pace of a real device.
TEST(SdlOutputTest, DiskDriverFileHoldsALoopingVoiceRepeated) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vemra_audio_" + std::to_string(getpid()) + ".raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  std::string error;
  auto device = SoundDevice::OpenSdl(&error);
  ASSERT_NE(device, nullptr) << error;
  EXPECT_EQ(device->DriverName(), "disk");
  EXPECT_EQ(device->OutputRate(), 44100u);

  // A pattern with no zero sample, so the first non-zero sample of the file is its start.
  constexpr int kPatternFrames = 300;
  std::vector<std::int16_t> pattern(2 * kPatternFrames);
  for (int i = 0; i < kPatternFrames; ++i) {
    pattern[2 * i] = static_cast<std::int16_t>(100 + i * 7);
    pattern[2 * i + 1] = static_cast<std::int16_t>(-100 - i * 11);
  }
  WaveFormatEx format{kFormatPcm, 2, 44100, 44100 * 4, 4, 16, 0};
  std::shared_ptr<SoundBuffer> buffer;
  ASSERT_EQ(device->CreateSoundBuffer(format, kPatternFrames * 4, &buffer), kOk);
  void* region = nullptr;
  std::uint32_t bytes = 0;
  ASSERT_EQ(buffer->Lock(0, 0, &region, &bytes, nullptr, nullptr, kLockEntireBuffer), kOk);
  std::memcpy(region, pattern.data(), bytes);
  ASSERT_EQ(buffer->Unlock(region, bytes, nullptr, 0), kOk);
  ASSERT_EQ(buffer->Play(kPlayLooping), kOk);

  // Waits for the condition, not for a time: the bound only keeps a broken driver from hanging the run.
  constexpr std::uintmax_t kWanted = 8 * kOutputBufferFrames * 4;
  for (int i = 0; i < 2000; ++i) {
    std::error_code ignored;
    if (std::filesystem::file_size(file, ignored) >= kWanted && !ignored) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  device.reset();

  std::ifstream in(file, std::ios::binary);
  const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  std::filesystem::remove(file);
  std::size_t start = 0;
  while (start < samples.size() && samples[start] == 0) ++start;
  ASSERT_GE(samples.size() - start, 3u * pattern.size()) << "the file holds too little of the voice";
  std::size_t mismatches = 0;
  for (std::size_t i = start; i < samples.size(); ++i)
    if (samples[i] != pattern[(i - start) % pattern.size()]) ++mismatches;
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace vemra::platform::audio
