#include "sound/sound_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ogg_header_bits.h"
#include "player_fixture.h"
#include "sound/ogg.h"
#include "sound/script/sound_classes.h"

namespace Brel {
namespace {

namespace audio = vemra::platform::audio;
using vemra::soundgen::EncodeOgg;
using vemra::soundgen::MakeEngineWave;
using vemra::soundgen::MakeLoopFile;
using vemra::soundgen::MakeRiffWave;
using vemra::soundgen::MakeTone;
using vemra::soundgen::ToPcm;
using vemra::testing::Bytes;

class SoundPlayerTest : public vemra::testing::NullDeviceTest {
 protected:
  std::string Wave16(const std::string& name, std::uint32_t frames) {
    pcm_ = ToPcm(MakeTone(frames, 2, 44100), 16);
    return files_.Write(name, MakeRiffWave({2, 16, 44100}, pcm_));
  }
  static bool Playing(SoundBuffer& buffer) {
    std::uint32_t status = 0;
    buffer.GetStatus(&status);
    return (status & audio::kStatusPlaying) != 0;
  }
  static std::uint32_t PlayCursor(SoundBuffer& buffer) {
    std::uint32_t play = 0, write = 0;
    buffer.GetCurrentPosition(&play, &write);
    return play;
  }

  Bytes pcm_;
};

TEST_F(SoundPlayerTest, WavesKeepTheirFormatAndBytes) {
  const Bytes pcm8 = ToPcm(MakeTone(5000, 2, 22050), 8);
  const std::string path = files_.Write("chime.wav", MakeEngineWave({2, 8, 22050}, pcm8));
  const auto holder = LoadSoundBuffer(nullptr, path.c_str());
  ASSERT_TRUE(holder);
  WaveFormatEx format;
  holder->Buffer().GetFormat(&format);
  EXPECT_EQ(format.bitsPerSample, 8);
  EXPECT_EQ(format.samplesPerSec, 22050u);
  EXPECT_EQ(holder->Size(), pcm8.size());
  EXPECT_EQ(holder->PlayFlags(), 0u);
  EXPECT_EQ(BytesOf(holder->Buffer()), pcm8);
}

TEST_F(SoundPlayerTest, OggIsDecodedThroughItsLoopToTheStreamsLength) {
  const std::string path = files_.Write("loop.ogg", EncodeOgg(MakeTone(20000, 2, 44100), 2, 44100));
  files_.Write("loop.sfl", MakeLoopFile(4000, 8000));
  // The reference: the same stream and loop read straight through the decoder.
  Ogg ogg;
  ASSERT_TRUE(ogg.Open(path.c_str(), nullptr));
  std::vector<std::uint8_t> expected(ogg.GetLength());
  ogg.Read(expected.data(), static_cast<std::uint32_t>(expected.size()));

  const auto holder = LoadSoundBuffer(nullptr, path.c_str());
  ASSERT_TRUE(holder);
  WaveFormatEx format;
  holder->Buffer().GetFormat(&format);
  EXPECT_EQ(format.bitsPerSample, 16);
  EXPECT_EQ(format.avgBytesPerSec, 176400u);
  EXPECT_EQ(holder->Size(), 20000u * 4);
  const std::vector<std::uint8_t> bytes = BytesOf(holder->Buffer());
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);
  // Past the loop end (12000 frames) the buffer holds the loop again, not the stream's own tail.
  EXPECT_TRUE(std::equal(bytes.begin() + 12000 * 4, bytes.begin() + 16000 * 4, expected.begin() + 4000 * 4));
}

TEST_F(SoundPlayerTest, FailedOpenKeepsTheSoundAndNothingLoadsWithoutADevice) {
  Brel::SoundPlayer player;
  const std::string good = Wave16("good.wav", 1000);
  ASSERT_TRUE(player.Open(good.c_str(), nullptr));
  const auto before = player.GetBuffer();
  const std::string junk = files_.Write("junk.wav", Bytes(100, 7));
  EXPECT_FALSE(player.Open(junk.c_str(), nullptr));
  EXPECT_FALSE(player.Open(files_.PathOf("missing.wav").c_str(), nullptr));
  EXPECT_EQ(player.GetBuffer(), before);
  TearDown();
  EXPECT_FALSE(player.Open(good.c_str(), nullptr)) << "no device";
  SetUp();
}

TEST_F(SoundPlayerTest, AnOggThatWouldCrashTheDecoderIsRefusedWithADebugLine) {
  const Bytes valid = EncodeOgg(MakeTone(20000, 2, 44100), 2, 44100);
  const std::string damaged = files_.Write("damaged.ogg", vemra::testing::WithUnfinishedCodebook(valid));
  vemra::testing::DebugLines lines;
  Brel::SoundPlayer player;
  EXPECT_FALSE(player.Open(damaged.c_str(), nullptr));
  EXPECT_FALSE(player.GetBuffer());
  EXPECT_NE(lines.Text().find("damaged.ogg\" refused: "), std::string::npos) << lines.Text();
  ASSERT_TRUE(player.Open(files_.Write("valid.ogg", valid).c_str(), nullptr));
  EXPECT_EQ(player.GetBuffer()->Size(), 20000u * 4);
}

TEST_F(SoundPlayerTest, SetPosIsWholeSecondsAndVolumesReachTheDevice) {
  Brel::SoundPlayer player;
  const std::string path = Wave16("long.wav", 44100 * 3);
  player.SetVolume(0.5f);  // before any sound: kept, applied at Open
  ASSERT_TRUE(player.Open(path.c_str(), nullptr));
  SoundBuffer& buffer = player.GetBuffer()->Buffer();
  player.SetPos(1);
  EXPECT_EQ(PlayCursor(buffer), 176400u);
  player.SetPos(5);  // past the end: refused by the device
  EXPECT_EQ(PlayCursor(buffer), 176400u);
  std::int32_t device = 0;
  buffer.GetVolume(&device);
  EXPECT_EQ(device, -1000);
  player.SetParentVolume(0.2f);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.1f);
  buffer.GetVolume(&device);
  EXPECT_EQ(device, -3322);
  player.SetVolume(2.0f);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.2f);
}

TEST_F(SoundPlayerTest, PlayIsRefusedWithinTwoTicksOfTheLastOneButStillRewinds) {
  auto player = std::make_shared<Torvan::SoundPlayer>();
  ASSERT_TRUE(player->Open(Wave16("click.wav", 44100).c_str(), nullptr));
  SoundBuffer& buffer = player->GetBuffer()->Buffer();
  Ticks(2);
  player->Play(false);
  EXPECT_FALSE(Playing(buffer)) << "the counter must pass 2 first";
  Ticks(1);
  player->Play(false);
  ASSERT_TRUE(Playing(buffer));
  Mix(4410);
  buffer.Stop();
  // Accepted at count 3: refused at 3, 4 and 5 (last + 2 >= count), accepted again at 6.
  for (int tick = 0; tick < 3; ++tick) {
    player->Play(true);
    EXPECT_FALSE(Playing(buffer)) << "within two ticks, tick " << tick;
    EXPECT_EQ(PlayCursor(buffer), 0u) << "a refused restart still rewinds";
    Ticks(1);
  }
  player->Play(false);
  EXPECT_TRUE(Playing(buffer)) << "three ticks later";
  EXPECT_EQ(SoundTickCount(), 6u);
}

TEST_F(SoundPlayerTest, WithoutTicksEveryPlayReachesTheDevice) {
  auto player = std::make_shared<Torvan::SoundPlayer>();
  ASSERT_TRUE(player->Open(Wave16("click.wav", 44100).c_str(), nullptr));
  SoundBuffer& buffer = player->GetBuffer()->Buffer();
  for (int i = 0; i < 3; ++i) {
    player->Play(i == 2);
    EXPECT_TRUE(Playing(buffer)) << i;
    Mix(441);
    buffer.Stop();
  }
}

}  // namespace
}  // namespace Brel
