#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/audio/sound_device.h"

namespace vemra::platform::audio {
namespace {

struct VoiceFixture {
  std::uint16_t channels;
  std::uint16_t bits;
  std::uint32_t rate;
  std::int32_t volume;
  std::vector<std::uint8_t> bytes;
};

WaveFormatEx FormatOf(const VoiceFixture& voice) {
  WaveFormatEx format;
  format.formatTag = kFormatPcm;
  format.channels = voice.channels;
  format.bitsPerSample = voice.bits;
  format.samplesPerSec = voice.rate;
  format.blockAlign = static_cast<std::uint16_t>(voice.channels * voice.bits / 8);
  format.avgBytesPerSec = voice.rate * format.blockAlign;
  return format;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// Sample `channel` of `frame` as a signed 16-bit value, the way the design describes the conversion.
double SampleOf(const VoiceFixture& voice, std::size_t frame, int channel) {
  const int c = voice.channels == 1 ? 0 : channel;
  if (voice.bits == 8) return (voice.bytes[frame * voice.channels + c] - 128) * 256.0;
  std::int16_t value;
  std::memcpy(&value, &voice.bytes[(frame * voice.channels + c) * 2], 2);
  return value;
}

// Looping voices summed by linear interpolation at exact positions, rounded and clamped.
std::vector<std::int16_t> ReferenceMix(const std::vector<VoiceFixture>& voices, std::size_t frames) {
  std::vector<std::int16_t> out(2 * frames);
  for (std::size_t n = 0; n < frames; ++n) {
    for (int channel = 0; channel < 2; ++channel) {
      double sum = 0;
      for (const VoiceFixture& voice : voices) {
        const std::size_t voiceFrames = voice.bytes.size() / (voice.channels * voice.bits / 8);
        const double position = static_cast<double>(n) * voice.rate / kOutputRate;
        const auto index = static_cast<std::size_t>(position) % voiceFrames;
        const double fraction = position - std::floor(position);
        const double a = SampleOf(voice, index, channel);
        const double b = SampleOf(voice, (index + 1) % voiceFrames, channel);
        const double gain = voice.volume <= -10000 ? 0.0 : std::pow(10.0, voice.volume / 2000.0);
        sum += gain * (a + (b - a) * fraction);
      }
      out[2 * n + channel] = static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
    }
  }
  return out;
}

class MixerTest : public ::testing::Test {
 protected:
  void Start(const std::vector<VoiceFixture>& voices) {
    for (const VoiceFixture& voice : voices) {
      std::shared_ptr<SoundBuffer> buffer;
      ASSERT_EQ(device_->CreateSoundBuffer(FormatOf(voice), static_cast<std::uint32_t>(voice.bytes.size()),
                                           &buffer),
                kOk);
      void* region = nullptr;
      std::uint32_t length = 0;
      ASSERT_EQ(buffer->Lock(0, 0, &region, &length, nullptr, nullptr, kLockEntireBuffer), kOk);
      std::memcpy(region, voice.bytes.data(), length);
      ASSERT_EQ(buffer->Unlock(region, length, nullptr, 0), kOk);
      ASSERT_EQ(buffer->SetVolume(voice.volume), kOk);
      ASSERT_EQ(buffer->Play(kPlayLooping), kOk);
      buffers_.push_back(buffer);
    }
  }

  std::unique_ptr<SoundDevice> device_ = SoundDevice::OpenNull();
  std::vector<std::shared_ptr<SoundBuffer>> buffers_;
};

TEST_F(MixerTest, VoiceAtFullVolumeAndTheOutputRatePassesItsSamplesUnchanged) {
  const VoiceFixture voice{2, 16, kOutputRate, 0, RandomBytes(4 * 1000, 1)};
  Start({voice});
  // Over two and a half loops and across several mixing chunks.
  ASSERT_TRUE(device_->Advance(1500));
  ASSERT_TRUE(device_->Advance(1000));
  std::vector<std::int16_t> expected(2 * 2500);
  for (std::size_t i = 0; i < expected.size(); ++i)
    std::memcpy(&expected[i], &voice.bytes[(2 * i) % voice.bytes.size()], 2);
  EXPECT_EQ(device_->Captured(), expected);
}

TEST_F(MixerTest, MixedFormatsAndRatesMatchAReferenceMix) {
  // Quiet enough that the sum never clips, so every sample is compared.
  auto quiet = [](std::vector<std::uint8_t> bytes, std::uint16_t bits) {
    if (bits == 8)
      for (auto& b : bytes) b = static_cast<std::uint8_t>(128 + (b - 128) / 4);
    else
      for (std::size_t i = 1; i < bytes.size(); i += 2)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(bytes[i]) / 4);
    return bytes;
  };
  const std::vector<VoiceFixture> voices = {
      {1, 8, kOutputRate, 0, quiet(RandomBytes(301, 2), 8)},
      {1, 16, 22050, -1000, quiet(RandomBytes(2 * 257, 3), 16)},
      {2, 8, 11025, -300, quiet(RandomBytes(2 * 129, 4), 8)},
      {2, 16, 32000, -2500, quiet(RandomBytes(4 * 203, 5), 16)},
  };
  Start(voices);
  ASSERT_TRUE(device_->Advance(3000));
  const std::vector<std::int16_t> expected = ReferenceMix(voices, 3000);
  const std::vector<std::int16_t>& mixed = device_->Captured();
  ASSERT_EQ(mixed.size(), expected.size());
  int worst = 0;
  for (std::size_t i = 0; i < mixed.size(); ++i) worst = std::max(worst, std::abs(mixed[i] - expected[i]));
  EXPECT_LE(worst, 1) << "largest difference from the reference";
}

TEST_F(MixerTest, VolumeScalesByTenToTheHundredthsOfDecibelsOverTwoThousand) {
  struct Case {
    std::int32_t volume;
    float gain;
    std::int16_t mixedOf10000;
  };
  const Case cases[] = {{0, 1.0f, 10000},    {-600, 0.50119f, 5012}, {-1000, 0.31623f, 3162},
                        {-2000, 0.1f, 1000}, {-9999, 1.0e-5f, 0},    {-10000, 0.0f, 0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(GainOfVolume(c.volume), c.gain, 1e-5f) << c.volume;
    device_->ClearCapture();
    buffers_.clear();
    std::vector<std::uint8_t> bytes(8);
    for (int i = 0; i < 4; ++i) {
      bytes[2 * i] = 10000 & 0xFF;
      bytes[2 * i + 1] = 10000 >> 8;
    }
    Start({{1, 16, kOutputRate, c.volume, bytes}});
    ASSERT_TRUE(device_->Advance(4));
    EXPECT_EQ(device_->Captured(), std::vector<std::int16_t>(8, c.mixedOf10000)) << c.volume;
  }
}

TEST_F(MixerTest, SumIsClampedToSixteenBits) {
  auto constant = [](std::int16_t value) {
    std::vector<std::uint8_t> bytes(8);
    for (int i = 0; i < 4; ++i) std::memcpy(&bytes[2 * i], &value, 2);
    return bytes;
  };
  Start({{2, 16, kOutputRate, 0, constant(30000)},
         {2, 16, kOutputRate, 0, constant(30000)},
         {1, 8, kOutputRate, 0, std::vector<std::uint8_t>(4, 0)}});  // 8-bit 0 is -32768
  ASSERT_TRUE(device_->Advance(2));
  EXPECT_EQ(device_->Captured(), std::vector<std::int16_t>(4, 27232));
  buffers_.resize(2);
  device_->ClearCapture();
  ASSERT_TRUE(device_->Advance(2));
  EXPECT_EQ(device_->Captured(), std::vector<std::int16_t>(4, 32767));
}

}  // namespace
}  // namespace vemra::platform::audio
