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

#include "host/threads/engine_signals.h"
#include "sound/ogg.h"
#include "sound/sound_system.h"
#include "sound/streaming_sound_player.h"
#include "sound_fixture.h"

namespace Brel {
namespace {

using vemra::soundgen::EncodeOgg;
using vemra::soundgen::MakeLoopFile;
using vemra::soundgen::MakeTone;

constexpr std::uint32_t kRate = 44100;

std::size_t FirstSoundingFrame(const std::int16_t* samples, std::size_t frames) {
  std::size_t frame = 0;
  while (frame < frames && samples[2 * frame] == 0 && samples[2 * frame + 1] == 0) ++frame;
  return frame;
}

// End to end through the real sound thread and SDL's disk driver, which plays at a device's pace: a
// looping stream comes out sample for sample as the decoder loops it.
TEST(StreamDiskTest, ALoopingStreamIsRecordedExactly) {
  vemra::testing::SoundFiles files;
  const std::string path = files.Write("loop.ogg", EncodeOgg(MakeTone(kRate, 2, kRate), 2, kRate));
  files.Write("loop.sfl", MakeLoopFile(kRate / 4, kRate / 2));  // 0.25 s .. 0.75 s
  constexpr std::size_t kCompared = kRate * 12 / 5;             // 2.4 s: the start and three loops
  std::vector<std::int16_t> expected(2 * (kCompared + kRate));
  {
    Ogg ogg;
    ASSERT_TRUE(ogg.Open(path.c_str(), nullptr));
    ogg.Read(expected.data(), static_cast<std::uint32_t>(expected.size() * 2));
  }

  const std::filesystem::path recording =
      std::filesystem::temp_directory_path() / ("vemra_stream_" + std::to_string(getpid()) + ".raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
  std::string error;
  const bool opened = InitializeSound(SoundSettings{}, &error);
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_TRUE(opened) << error;
  std::uint64_t underruns = 0;
  {
    StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(path.c_str(), nullptr));
    player.Play();
    // Waits for the bytes, not for a time: the bound only keeps a broken driver from hanging the run.
    const std::uintmax_t wanted = (kCompared + kRate / 2) * 4;
    for (int i = 0; i < 1000; ++i) {
      std::error_code ignored;
      if (std::filesystem::file_size(recording, ignored) >= wanted && !ignored) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    underruns = GetSoundDevice()->UnderrunCount();
  }
  StopSoundThread();
  SoundSignal.disconnect_all_slots();
  SoundSignal();
  FinalizeSound();

  std::ifstream in(recording, std::ios::binary);
  const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(recording);
  if (underruns > 0) GTEST_SKIP() << "the machine is too busy to judge: " << underruns << " late mixes";
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  const std::size_t frames = samples.size() / 2;
  const std::size_t recordedStart = FirstSoundingFrame(samples.data(), frames);
  const std::size_t soundStart = FirstSoundingFrame(expected.data(), expected.size() / 2);
  ASSERT_GE(recordedStart, soundStart);
  const std::size_t start = recordedStart - soundStart;
  ASSERT_GE(frames - start, kCompared) << "the recording holds too little of the stream";
  std::size_t differing = 0;
  for (std::size_t i = 0; i < 2 * kCompared; ++i)
    if (samples[2 * start + i] != expected[i]) ++differing;
  EXPECT_EQ(differing, 0u) << "of " << 2 * kCompared << " samples";
}

}  // namespace
}  // namespace Brel
