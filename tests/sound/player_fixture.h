#pragma once
// A null sound device with nothing ticking but the test, and the manual sound clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/threads/engine_signals.h"
#include "sound/sound_clock.h"
#include "sound/sound_system.h"
#include "sound_fixture.h"

namespace vemra::testing {

class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Brel::SoundSettings settings;
    settings.output = Brel::SoundOutput::Null;
    settings.startThread = false;
    ASSERT_TRUE(Brel::InitializeSound(settings));
    Brel::SetManualSoundClock(0);
  }
  void TearDown() override {
    Brel::StopSoundThread();
    Brel::SoundSignal.disconnect_all_slots();
    Brel::SoundSignal();
    Brel::FinalizeSound();
    Brel::UseSteadySoundClock();
  }

  static void Ticks(int count) {
    for (int i = 0; i < count; ++i) Brel::RunSoundTick();
  }
  static void AtMs(std::int64_t ms) { Brel::SetManualSoundClock(ms * Brel::kSoundClockUnitsPerMs); }
  static void Mix(std::uint32_t frames) { ASSERT_TRUE(Brel::GetSoundDevice()->Advance(frames)); }

  // The bytes a buffer holds now.
  static std::vector<std::uint8_t> BytesOf(Brel::SoundBuffer& buffer) {
    void* region = nullptr;
    void* second = nullptr;
    std::uint32_t bytes = 0, secondBytes = 0;
    EXPECT_EQ(
        buffer.Lock(0, 0, &region, &bytes, &second, &secondBytes, vemra::platform::audio::kLockEntireBuffer),
        0);
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(region),
                                  static_cast<std::uint8_t*>(region) + bytes);
    buffer.Unlock(region, 0, second, 0);
    return out;
  }

  SoundFiles files_;
};

}  // namespace vemra::testing
