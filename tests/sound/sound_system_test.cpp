#include "sound/sound_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/threads/engine_signals.h"
#include "sound_fixture.h"

namespace Brel {
namespace {

namespace audio = vemra::platform::audio;
using vemra::testing::DebugLines;

// Waits for a condition the sound thread brings about; the bound only keeps a broken build from hanging.
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return condition();
}

// The shutdown order of the program.
void ShutDownSound() {
  StopSoundThread();
  SoundSignal.disconnect_all_slots();
  SoundSignal();
  FinalizeSound();
}

class SoundSystemTest : public ::testing::Test {
 protected:
  void TearDown() override { ShutDownSound(); }

  static audio::WaveFormatEx Stereo16() { return {audio::kFormatPcm, 2, 44100, 176400, 4, 16, 0}; }
};

TEST_F(SoundSystemTest, TickCountsAndFiresAgainOnlyWhenNoSlotIsLeft) {
  const std::uint32_t before = SoundTickCount();
  EXPECT_EQ(RunSoundTick(), 2) << "no slot";
  int persistentRuns = 0;
  SignalConnection persistent = ConnectPersistent(SoundSignal, [&] { ++persistentRuns; });
  EXPECT_EQ(RunSoundTick(), 1) << "a slot stays connected";
  EXPECT_EQ(persistentRuns, 1);
  persistent.disconnect();
  int onceRuns = 0;
  ConnectOneShot(SoundSignal, [&] { ++onceRuns; });
  EXPECT_EQ(RunSoundTick(), 2) << "the one slot ended itself";
  EXPECT_EQ(onceRuns, 1);
  EXPECT_EQ(SoundTickCount() - before, 3u);
}

TEST_F(SoundSystemTest, ThrowingSlotIsReportedAndTheTicksGoOn) {
  DebugLines lines;
  int runs = 0;
  ConnectPersistent(SoundSignal, [&] { ++runs; });
  ConnectPersistent(SoundSignal, [] { throw std::runtime_error("fade lost its player"); });
  EXPECT_NO_THROW(RunSoundTick());
  EXPECT_NO_THROW(RunSoundTick());
  EXPECT_EQ(runs, 2);
  EXPECT_NE(lines.Text().find("sound job failed: fade lost its player"), std::string::npos) << lines.Text();
}

TEST_F(SoundSystemTest, SoundThreadSurvivesAThrowingSlotAndStopsWhenTold) {
  DebugLines lines;
  ASSERT_TRUE(InitializeSound({0, SoundOutput::Null}));
  EXPECT_TRUE(SoundThreadRunning());
  std::atomic<int> runs{0};
  ConnectPersistent(SoundSignal, [&] { ++runs; });
  ConnectPersistent(SoundSignal, [] { throw std::runtime_error("boom"); });
  EXPECT_TRUE(Eventually([&] { return runs >= 3; }));
  StopSoundThread();
  EXPECT_FALSE(SoundThreadRunning());
  EXPECT_NE(lines.Text().find("sound job failed: boom"), std::string::npos);
}

TEST_F(SoundSystemTest, BuffersComeFromTheDeviceUntilItIsFinalized) {
  std::shared_ptr<SoundBuffer> buffer;
  const audio::WaveFormatEx format = Stereo16();
  EXPECT_LT(CreateSoundBuffer(&buffer, &format, 4096), 0) << "no device yet";
  EXPECT_EQ(buffer, nullptr);

  ASSERT_TRUE(InitializeSound({kSoundPrimaryBuffer, SoundOutput::Null}));
  ASSERT_NE(GetSoundDevice(), nullptr);
  EXPECT_EQ(GetSoundDevice()->DriverName(), "null");
  EXPECT_EQ(CreateSoundBuffer(&buffer, &format, 4096), audio::kOk);
  ASSERT_NE(buffer, nullptr);
  std::shared_ptr<SoundBuffer> refused;
  audio::WaveFormatEx badFormat = format;
  badFormat.bitsPerSample = 12;
  EXPECT_LT(CreateSoundBuffer(&refused, &badFormat, 4096), 0);
  EXPECT_EQ(refused, nullptr) << "written only on success";

  ShutDownSound();
  EXPECT_EQ(GetSoundDevice(), nullptr);
  std::shared_ptr<SoundBuffer> late;
  EXPECT_LT(CreateSoundBuffer(&late, &format, 4096), 0);
  EXPECT_EQ(late, nullptr);
  // A buffer made before the device went away is still safe to use.
  EXPECT_EQ(buffer->Play(0), audio::kOk);
}

TEST_F(SoundSystemTest, MachineWithoutAPlaybackDeviceRunsNoThread) {
  const char* previous = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = previous ? previous : "";
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string error;
  EXPECT_FALSE(InitializeSound({}, &error));
  if (previous)
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    ::unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(SoundThreadRunning());
  std::shared_ptr<SoundBuffer> buffer;
  const audio::WaveFormatEx format = Stereo16();
  EXPECT_LT(CreateSoundBuffer(&buffer, &format, 4096), 0);
}

}  // namespace
}  // namespace Brel
