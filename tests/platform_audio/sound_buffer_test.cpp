#include "platform/audio/sound_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/sound_device.h"

namespace vemra::platform::audio {
namespace {

WaveFormatEx Pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
  WaveFormatEx format;
  format.formatTag = kFormatPcm;
  format.channels = channels;
  format.bitsPerSample = bits;
  format.samplesPerSec = rate;
  format.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  format.avgBytesPerSec = rate * format.blockAlign;
  return format;
}

class SoundBufferTest : public ::testing::Test {
 protected:
  std::shared_ptr<SoundBuffer> Make(const WaveFormatEx& format, std::uint32_t bytes) {
    std::shared_ptr<SoundBuffer> buffer;
    EXPECT_EQ(device_->CreateSoundBuffer(format, bytes, &buffer), kOk);
    return buffer;
  }

  // Writes `bytes` at the start of the buffer through a whole-buffer lock.
  static void Fill(SoundBuffer& buffer, const void* bytes, std::uint32_t count) {
    void* region = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(buffer.Lock(0, 0, &region, &length, nullptr, nullptr, kLockEntireBuffer), kOk);
    ASSERT_LE(count, length);
    std::memcpy(region, bytes, count);
    ASSERT_EQ(buffer.Unlock(region, count, nullptr, 0), kOk);
  }

  static std::vector<std::uint8_t> Contents(SoundBuffer& buffer) {
    void* region = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(buffer.Lock(0, 0, &region, &length, nullptr, nullptr, kLockEntireBuffer), kOk);
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(region),
                                    static_cast<std::uint8_t*>(region) + length);
    EXPECT_EQ(buffer.Unlock(region, 0, nullptr, 0), kOk);
    return bytes;
  }

  std::unique_ptr<SoundDevice> device_ = SoundDevice::OpenNull();
};

TEST_F(SoundBufferTest, CreationRefusesWhatTheMixerCannotPlay) {
  struct Case {
    const char* what;
    WaveFormatEx format;
    std::uint32_t bytes;
    bool accepted;
  };
  WaveFormatEx compressed = Pcm(2, 16, 44100);
  compressed.formatTag = 2;
  WaveFormatEx misaligned = Pcm(2, 16, 44100);
  misaligned.blockAlign = 2;
  const Case cases[] = {
      {"16-bit stereo", Pcm(2, 16, 44100), 4096, true},
      {"8-bit mono", Pcm(1, 8, 22050), 4096, true},
      {"lowest rate", Pcm(1, 16, 100), 4096, true},
      {"highest rate", Pcm(2, 8, 200000), 4096, true},
      {"smallest size", Pcm(2, 16, 44100), 4, true},
      {"not PCM", compressed, 4096, false},
      {"block alignment off", misaligned, 4096, false},
      {"no channels", Pcm(0, 16, 44100), 4096, false},
      {"three channels", Pcm(3, 16, 44100), 4096, false},
      {"24 bits", Pcm(2, 24, 44100), 4096, false},
      {"rate too low", Pcm(2, 16, 99), 4096, false},
      {"rate too high", Pcm(2, 16, 200001), 4096, false},
      {"too small", Pcm(1, 8, 44100), 3, false},
      {"too large", Pcm(2, 16, 44100), kMaxBufferBytes + 1, false},
  };
  for (const Case& c : cases) {
    std::shared_ptr<SoundBuffer> buffer;
    const Result result = device_->CreateSoundBuffer(c.format, c.bytes, &buffer);
    EXPECT_EQ(result >= 0, c.accepted) << c.what;
    EXPECT_EQ(buffer != nullptr, c.accepted) << c.what;
  }
}

TEST_F(SoundBufferTest, CallsOutsideTheBufferAreRefused) {
  auto buffer = Make(Pcm(2, 16, 44100), 4000);
  void* region1 = nullptr;
  void* region2 = nullptr;
  std::uint32_t bytes1 = 0, bytes2 = 0;
  EXPECT_LT(buffer->SetCurrentPosition(4000), 0);
  EXPECT_LT(buffer->SetCurrentPosition(5000), 0);
  EXPECT_EQ(buffer->SetCurrentPosition(3996), kOk);
  EXPECT_LT(buffer->SetVolume(-10001), 0);
  EXPECT_LT(buffer->SetVolume(1), 0);
  EXPECT_LT(buffer->Play(0x2), 0);
  EXPECT_LT(buffer->Lock(4000, 4, &region1, &bytes1, &region2, &bytes2, 0), 0);
  EXPECT_LT(buffer->Lock(0, 0, &region1, &bytes1, &region2, &bytes2, 0), 0);
  EXPECT_LT(buffer->Lock(0, 4001, &region1, &bytes1, &region2, &bytes2, 0), 0);
  EXPECT_LT(buffer->Lock(3990, 20, &region1, &bytes1, nullptr, nullptr, 0), 0)
      << "wraps without a second region";
  EXPECT_LT(buffer->Unlock(nullptr, 0, nullptr, 0), 0) << "nothing locked";

  ASSERT_EQ(buffer->Lock(0, 100, &region1, &bytes1, &region2, &bytes2, 0), kOk);
  EXPECT_LT(buffer->Lock(200, 100, &region1, &bytes1, &region2, &bytes2, 0), 0) << "already locked";
  EXPECT_LT(buffer->Unlock(region1, 101, nullptr, 0), 0) << "more than was locked";
  EXPECT_EQ(buffer->Unlock(region1, 100, nullptr, 0), kOk);
}

TEST_F(SoundBufferTest, LockRangeWrapsIntoTwoRegionsThatUnlockWritesBack) {
  auto buffer = Make(Pcm(1, 8, 8000), 64);
  std::vector<std::uint8_t> ramp(64);
  for (std::uint32_t i = 0; i < 64; ++i) ramp[i] = static_cast<std::uint8_t>(i);
  Fill(*buffer, ramp.data(), 64);

  void* region1 = nullptr;
  void* region2 = nullptr;
  std::uint32_t bytes1 = 0, bytes2 = 0;
  ASSERT_EQ(buffer->Lock(56, 16, &region1, &bytes1, &region2, &bytes2, 0), kOk);
  ASSERT_EQ(bytes1, 8u);
  ASSERT_EQ(bytes2, 8u);
  ASSERT_NE(region2, nullptr);
  // The regions show the bytes they stand for.
  EXPECT_EQ(static_cast<std::uint8_t*>(region1)[0], 56);
  EXPECT_EQ(static_cast<std::uint8_t*>(region2)[7], 7);
  std::memset(region1, 0xAA, 8);
  std::memset(region2, 0xBB, 8);
  // Only what Unlock is told was written reaches the buffer.
  ASSERT_EQ(buffer->Unlock(region1, 8, region2, 4), kOk);

  std::vector<std::uint8_t> expected = ramp;
  std::fill(expected.begin() + 56, expected.end(), 0xAA);
  std::fill(expected.begin(), expected.begin() + 4, 0xBB);
  EXPECT_EQ(Contents(*buffer), expected);
}

TEST_F(SoundBufferTest, CursorsFollowTheManualClockAndWrapWhenLooping) {
  auto buffer = Make(Pcm(2, 16, 44100), 4000);  // 1000 frames
  std::uint32_t play = 1, write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), kOk);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);

  ASSERT_EQ(buffer->Play(kPlayLooping), kOk);
  ASSERT_TRUE(device_->Advance(100));
  buffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 400u);
  EXPECT_EQ(write, 400u + 441 * 4) << "10 ms ahead";

  ASSERT_TRUE(device_->Advance(950));
  buffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 200u);
  EXPECT_EQ(write, 200u + 1764) << "wrapped with the play cursor";
  ASSERT_TRUE(device_->Advance(500));
  buffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 2200u);
  EXPECT_EQ(write, (2200u + 1764) % 4000);

  std::uint32_t status = 0;
  buffer->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying | kStatusLooping);

  ASSERT_EQ(buffer->Stop(), kOk);
  ASSERT_TRUE(device_->Advance(300));
  buffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 2200u) << "stopping pauses";
  EXPECT_EQ(write, play);
  buffer->GetStatus(&status);
  EXPECT_EQ(status, 0u);
}

TEST_F(SoundBufferTest, OneShotStopsAtItsEndWithTheCursorBackAtZero) {
  auto buffer = Make(Pcm(2, 16, 44100), 40);  // 10 frames
  std::vector<std::int16_t> samples(20);
  for (int i = 0; i < 20; ++i) samples[i] = static_cast<std::int16_t>(1000 + i);
  Fill(*buffer, samples.data(), 40);
  ASSERT_EQ(buffer->SetCurrentPosition(16), kOk);  // frame 4
  ASSERT_EQ(buffer->Play(0), kOk);
  std::uint32_t status = 0;
  buffer->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying);

  ASSERT_TRUE(device_->Advance(16));
  std::vector<std::int16_t> expected(samples.begin() + 8, samples.end());
  expected.resize(32, 0);
  EXPECT_EQ(device_->Captured(), expected);
  buffer->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  std::uint32_t play = 1, write = 1;
  buffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);

  // Played again, it starts from the beginning.
  device_->ClearCapture();
  ASSERT_EQ(buffer->Play(0), kOk);
  ASSERT_TRUE(device_->Advance(2));
  EXPECT_EQ(device_->Captured(), (std::vector<std::int16_t>{1000, 1001, 1002, 1003}));
}

TEST_F(SoundBufferTest, PartialFrameAtTheEndIsNeverPlayed) {
  auto buffer = Make(Pcm(2, 16, 22050), 10);  // two frames and half of one
  const std::int16_t frames[5] = {1000, 2000, 3000, 4000, 9999};
  Fill(*buffer, frames, 10);
  ASSERT_EQ(buffer->SetCurrentPosition(9), kOk);
  std::uint32_t play = 0;
  buffer->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 4u) << "the last whole frame";
  ASSERT_EQ(buffer->Play(kPlayLooping), kOk);
  ASSERT_TRUE(device_->Advance(5));
  // Half-rate steps from frame 1: frame 1, halfway back into frame 0, frame 0, halfway, frame 1.
  EXPECT_EQ(device_->Captured(),
            (std::vector<std::int16_t>{3000, 4000, 2000, 3000, 1000, 2000, 2000, 3000, 3000, 4000}));
}

TEST_F(SoundBufferTest, DestroyedBufferLeavesTheMix) {
  auto buffer = Make(Pcm(1, 16, 44100), 8);
  const std::int16_t loud[4] = {20000, 20000, 20000, 20000};
  Fill(*buffer, loud, 8);
  buffer->Play(kPlayLooping);
  buffer.reset();
  ASSERT_TRUE(device_->Advance(8));
  EXPECT_EQ(device_->Captured(), std::vector<std::int16_t>(16, 0));
}

TEST_F(SoundBufferTest, PrimaryBufferPlaysNothingAndCannotBeLocked) {
  std::shared_ptr<SoundBuffer> primary;
  ASSERT_EQ(device_->CreatePrimaryBuffer(&primary), kOk);
  EXPECT_EQ(primary->Play(kPlayLooping), kOk);
  WaveFormatEx format;
  primary->GetFormat(&format);
  EXPECT_EQ(format.samplesPerSec, device_->OutputRate());
  void* region = nullptr;
  std::uint32_t bytes = 0;
  EXPECT_LT(primary->Lock(0, 0, &region, &bytes, nullptr, nullptr, kLockEntireBuffer), 0);
  ASSERT_TRUE(device_->Advance(4));
  EXPECT_EQ(device_->Captured(), std::vector<std::int16_t>(8, 0));
}

}  // namespace
}  // namespace vemra::platform::audio
