#include "sound/streaming_sound_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ogg_header_bits.h"
#include "player_fixture.h"
#include "sound/ogg.h"

namespace Brel {
namespace {

namespace audio = vemra::platform::audio;
using vemra::soundgen::EncodeOgg;
using vemra::soundgen::MakeLoopFile;
using vemra::soundgen::MakeRiffWave;
using vemra::soundgen::MakeTone;
using vemra::soundgen::ToPcm;
using vemra::testing::Bytes;
using vemra::testing::LoopedStream;

constexpr std::uint32_t kChunk = kStreamChunkBytes;
constexpr std::uint32_t kRate = 44100;

TEST(RefillRuleTest, KeepsTheWriteCursorOneToTwoChunksAheadOfTheDevice) {
  struct Case {
    std::uint32_t device;
    std::uint32_t write;
    bool due;
  };
  const Case cases[] = {
      {0, 0, true},            // a new stream: chunk 0...
      {0, kChunk, true},       // ...and chunk 1...
      {0, 2 * kChunk, false},  // ...then it waits
      {5 * kChunk + 100, 6 * kChunk, true},
      {5 * kChunk + 100, 7 * kChunk, false},
      {6 * kChunk + 100, 7 * kChunk, true},  // E + C reaches the end: due only for W > C
      {6 * kChunk + 100, kChunk, false},
      {6 * kChunk + 100, 0, false},
      {7 * kChunk, 0, true},  // E wrapped to 0
      {7 * kChunk + 100, kChunk, false},
      {7 * kChunk + 100, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DSoundBuffer8::RefillDue(kStreamRingBytes, c.write, c.device), c.due)
        << "device " << c.device << ", write " << c.write;
}

class StreamingPlayerTest : public vemra::testing::NullDeviceTest {
 protected:
  // A 44.1 kHz stereo Ogg of `frames` frames, with a loop file when `loopLength` is not 0; returns its
  // path and leaves the decoded stream (loop applied, `decodedBytes` long) in decoded_.
  std::string MakeOgg(const std::string& name, std::uint32_t frames, std::uint32_t loopStart = 0,
                      std::uint32_t loopLength = 0, std::uint32_t decodedBytes = 0) {
    const std::string path = files_.Write(name + ".ogg", EncodeOgg(MakeTone(frames, 2, kRate), 2, kRate));
    if (loopLength) files_.Write(name + ".sfl", MakeLoopFile(loopStart, loopLength));
    Ogg ogg;
    EXPECT_TRUE(ogg.Open(path.c_str(), nullptr));
    decoded_.assign(decodedBytes ? decodedBytes : ogg.GetLength(), 0);
    ogg.Read(decoded_.data(), static_cast<std::uint32_t>(decoded_.size()));
    return path;
  }
  static bool Playing(const StreamingSoundPlayer& player) {
    std::uint32_t status = 0;
    player.GetBuffer()->Buffer().GetStatus(&status);
    return (status & audio::kStatusPlaying) != 0;
  }
  static std::int32_t DeviceLevel(const StreamingSoundPlayer& player) {
    std::int32_t level = 0;
    player.GetBuffer()->Buffer().GetVolume(&level);
    return level;
  }

  std::vector<std::uint8_t> decoded_;
};

TEST_F(StreamingPlayerTest, OpenWritesTheFirstChunkAndTheNextTickTheSecond) {
  StreamingSoundPlayer player;
  ASSERT_TRUE(player.Open(MakeOgg("music", kRate).c_str(), nullptr));
  const auto ring = player.GetBuffer();
  ASSERT_TRUE(ring);
  WaveFormatEx format;
  ring->Buffer().GetFormat(&format);
  EXPECT_EQ(format.bitsPerSample, 16);
  EXPECT_EQ(ring->Size(), kStreamRingBytes);
  EXPECT_EQ(ring->BytesWritten(), kChunk);
  EXPECT_FALSE(Playing(player)) << "a new sound waits for Play";
  Ticks(3);
  EXPECT_EQ(ring->BytesWritten(), 2u * kChunk) << "then it waits for the device";
  EXPECT_EQ(ring->WriteCursor(), 2u * kChunk);
  const std::vector<std::uint8_t> bytes = BytesOf(ring->Buffer());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2 * kChunk, decoded_.begin()));
  EXPECT_NEAR(player.GetPos(), 2.0 * kChunk / 176400, 1e-4);
}

TEST_F(StreamingPlayerTest, PlaysTheLoopExactlyThroughTheRing) {
  // A 0.25..0.75 s loop in a 1 s sound, streamed for 2.5 s through the null device.
  constexpr std::uint32_t kFrames = 110250;
  const std::string path = MakeOgg("loop", kRate, kRate / 4, kRate / 2, kFrames * 4);
  StreamingSoundPlayer player;
  ASSERT_TRUE(player.Open(path.c_str(), nullptr));
  player.Play();
  std::vector<float> positions;
  for (std::uint32_t done = 0; done < kFrames; done += 1024) {
    Ticks(1);
    Mix(1024);
    positions.push_back(player.GetPos());
  }
  const std::vector<std::int16_t>& captured = GetSoundDevice()->Captured();
  ASSERT_GE(captured.size(), kFrames * 2);
  std::vector<std::uint8_t> heard(kFrames * 4);
  std::memcpy(heard.data(), captured.data(), heard.size());
  EXPECT_TRUE(heard == decoded_) << "the ring carried the decoder's bytes unchanged";
  int jumpsBack = 0;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    if (positions[i] < positions[i - 1]) {
      ++jumpsBack;
      EXPECT_GE(positions[i], 0.25f);
    }
    EXPECT_LE(positions[i], 0.75f);
  }
  EXPECT_GE(jumpsBack, 3) << "GetPos follows the decoder back to the loop start";
}

TEST_F(StreamingPlayerTest, WavesMustBeSixteenBitAndAFailedOpenKeepsTheSound) {
  StreamingSoundPlayer player;
  EXPECT_EQ(player.GetPos(), 0.0f);
  const Bytes pcm8 = ToPcm(MakeTone(20000, 2, kRate), 8);
  const std::string wave8 = files_.Write("eight.wav", MakeRiffWave({2, 8, kRate}, pcm8));
  EXPECT_FALSE(player.Open(wave8.c_str(), nullptr));
  EXPECT_FALSE(player.GetBuffer());
  const Bytes pcm16 = ToPcm(MakeTone(20000, 1, 22050), 16);
  const std::string wave16 = files_.Write("sixteen.wav", MakeRiffWave({1, 16, 22050}, pcm16));
  ASSERT_TRUE(player.Open(wave16.c_str(), nullptr));
  const auto ring = player.GetBuffer();
  const std::vector<std::uint8_t> bytes = BytesOf(ring->Buffer());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + kChunk, pcm16.begin()));
  EXPECT_FALSE(player.Open(wave8.c_str(), nullptr));
  EXPECT_FALSE(player.Open(files_.PathOf("missing.ogg").c_str(), nullptr));
  EXPECT_EQ(player.GetBuffer(), ring);
}

TEST_F(StreamingPlayerTest, AnOggThatWouldCrashTheDecoderIsRefusedAndThePlayingStreamGoesOn) {
  const std::string damaged = files_.Write(
      "damaged.ogg", vemra::testing::WithUnfinishedCodebook(EncodeOgg(MakeTone(kRate, 2, kRate), 2, kRate)));
  vemra::testing::DebugLines lines;
  StreamingSoundPlayer player;
  EXPECT_FALSE(player.Open(damaged.c_str(), nullptr));
  EXPECT_FALSE(player.GetBuffer());
  player.Play();  // nothing to play: silence, and the ticks go on
  Ticks(3);
  EXPECT_NE(lines.Text().find("damaged.ogg\" refused: "), std::string::npos) << lines.Text();

  ASSERT_TRUE(player.Open(MakeOgg("music", 3 * kRate).c_str(), nullptr));
  player.Play();
  EXPECT_FALSE(player.Open(damaged.c_str(), nullptr));
  for (int i = 0; i < 8; ++i) {
    Mix(kChunk / 4 / 2);
    Ticks(1);
  }
  EXPECT_TRUE(Playing(player));
  std::uint32_t play = 0, write = 0;
  player.GetBuffer()->Buffer().GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 8 * (kChunk / 2));
}

TEST_F(StreamingPlayerTest, SetPosIsMillisecondsAndWritesOneChunkFromThere) {
  StreamingSoundPlayer player;
  ASSERT_TRUE(player.Open(MakeOgg("music", 3 * kRate).c_str(), nullptr));
  player.SetPos(2500);
  EXPECT_NEAR(player.GetPos(), 2.5 + double(kChunk) / 176400, 1e-3);
  const auto ring = player.GetBuffer();
  const std::vector<std::uint8_t> bytes = BytesOf(ring->Buffer());
  const std::size_t from = 110250 * 4;  // 2.5 s
  EXPECT_TRUE(std::equal(bytes.begin() + kChunk, bytes.begin() + 2 * kChunk, decoded_.begin() + from));
}

TEST_F(StreamingPlayerTest, FadesOnTheSoundClock) {
  StreamingSoundPlayer player;
  ASSERT_TRUE(player.Open(MakeOgg("music", kRate).c_str(), nullptr));
  player.Play();
  struct Case {
    float curve;
    float expected;
  };
  for (const Case& c : {Case{1.0f, 0.75f}, Case{2.0f, 0.875f}}) {
    player.SetVolume(1.0f);
    AtMs(0);
    player.Fade(0.5f, 1000, c.curve);
    AtMs(500);
    Ticks(1);
    EXPECT_FLOAT_EQ(player.GetVolume(), c.expected) << c.curve;
    EXPECT_EQ(DeviceLevel(player), DeviceVolume(c.expected));
  }
  // A new fade cancels the running one and starts from the current volume.
  player.Fade(0.0f, 1000, 1.0f);  // from 0.875, at 500 ms
  AtMs(1000);
  Ticks(1);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.4375f);
  player.Fade(0.3f, 0, 1.0f);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.3f) << "0 ms: at once";
  AtMs(5000);
  Ticks(2);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.3f) << "no fade is left running";

  player.FadeOutAndStop(200, 1.0f);
  AtMs(5100);
  Ticks(1);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.15f);
  EXPECT_TRUE(Playing(player));
  AtMs(5200);
  Ticks(1);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.0f);
  EXPECT_FALSE(Playing(player)) << "stopped at the end of the fade-out";
  EXPECT_EQ(DeviceLevel(player), audio::kVolumeMin);
}

TEST_F(StreamingPlayerTest, WithoutASoundAFadeOnlyCancels) {
  StreamingSoundPlayer player;
  player.Fade(0.5f, 1000, 1.0f);
  EXPECT_TRUE(SoundSignal.empty());
  player.FadeOutAndStop(0, 1.0f);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.0f) << "0 ms sets the volume even without a sound";
}

// Players come and go on this thread while the sound thread refills and fades them.
TEST(StreamingPlayerThreadTest, PlayersDestroyedWhileTheSoundThreadRuns) {
  vemra::testing::SoundFiles files;
  const std::string path = files.Write("music.ogg", EncodeOgg(MakeTone(kRate / 2, 2, kRate), 2, kRate));
  SoundSettings settings;
  settings.output = SoundOutput::Null;
  ASSERT_TRUE(InitializeSound(settings));
  auto group = std::make_shared<VolumeController>();
  std::atomic<bool> mixing{true};
  std::thread mixer([&] {
    while (mixing) GetSoundDevice()->Advance(256);
  });
  for (int i = 0; i < 40; ++i) {
    auto player = std::make_shared<StreamingSoundPlayer>();
    ASSERT_TRUE(player->Open(path.c_str(), nullptr));
    group->Add(player);
    player->Play();
    player->Fade(0.1f, 5, 1.0f);
    group->Fade(i % 2 ? 1.0f : 0.5f, 3, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 3 * 10));
    if (i % 4 == 0) {
      ASSERT_TRUE(player->Open(path.c_str(), nullptr));
    }
  }
  group.reset();
  mixing = false;
  mixer.join();
  StopSoundThread();
  SoundSignal.disconnect_all_slots();
  SoundSignal();
  FinalizeSound();
  EXPECT_TRUE(SoundSignal.empty());
}

}  // namespace
}  // namespace Brel
