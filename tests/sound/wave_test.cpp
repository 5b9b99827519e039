#include "sound/wave.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sound_fixture.h"

namespace Brel {
namespace {

using vemra::soundgen::MakeEngineWave;
using vemra::soundgen::MakeLoopFile;
using vemra::soundgen::MakeRiffWave;
using vemra::soundgen::MakeTone;
using vemra::soundgen::PcmFormat;
using vemra::soundgen::RiffLayout;
using vemra::soundgen::ToPcm;
using vemra::testing::Bytes;
using vemra::testing::LoopedStream;

class WaveTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> ReadAll(Wave& wave, std::uint32_t total, std::uint32_t step) {
    std::vector<std::uint8_t> out(total);
    for (std::uint32_t done = 0; done < total;) {
      const std::uint32_t count = std::min(step, total - done);
      EXPECT_EQ(wave.Read(out.data() + done, count), count);
      done += count;
    }
    return out;
  }

  vemra::testing::SoundFiles files_;
};

TEST_F(WaveTest, OpensTheEngineWaveAndRiffLayouts) {
  const PcmFormat stereo16{2, 16, 44100};
  const PcmFormat mono8{1, 8, 22050};
  const Bytes pcm16 = ToPcm(MakeTone(500, 2, 44100), 16);
  const Bytes pcm8 = ToPcm(MakeTone(300, 1, 22050), 8);
  struct Case {
    const char* what;
    Bytes file;
    std::optional<Bytes> data;  // nullopt: Open fails
    PcmFormat format;
  };
  Bytes shortData = pcm16;
  shortData.resize(1000);
  const Case cases[] = {
      {"engine wave", MakeEngineWave(stereo16, pcm16), pcm16, stereo16},
      {"engine wave, 8-bit mono", MakeEngineWave(mono8, pcm8), pcm8, mono8},
      {"engine wave, data size 0", MakeEngineWave(stereo16, {}), Bytes{}, stereo16},
      {"engine wave, huge size", MakeEngineWave(stereo16, pcm16, 0xFFFFFFF0u), pcm16, stereo16},
      {"RIFF, 16-byte format", MakeRiffWave(stereo16, pcm16), pcm16, stereo16},
      {"RIFF, 18-byte format", MakeRiffWave(stereo16, pcm16, {.formatChunkBytes = 18}), pcm16, stereo16},
      {"RIFF, 24-byte format", MakeRiffWave(mono8, pcm8, {.formatChunkBytes = 24}), pcm8, mono8},
      {"RIFF, LIST before data", MakeRiffWave(mono8, pcm8, {.listBeforeData = true}), pcm8, mono8},
      {"RIFF, short data", MakeRiffWave(stereo16, shortData, {.declaredDataBytes = 2000}), shortData,
       stereo16},
      {"RIFF, huge data size", MakeRiffWave(stereo16, pcm16, {.declaredDataBytes = 0xFFFFFFFFu}), pcm16,
       stereo16},
      {"RIFF, format not first", MakeRiffWave(stereo16, pcm16, {.formatFirst = false}), std::nullopt,
       stereo16},
      {"RIFF, data size 0", MakeRiffWave(stereo16, {}), std::nullopt, stereo16},
      {"not a sound", Bytes(64, 'x'), std::nullopt, stereo16},
      {"empty file", Bytes{}, std::nullopt, stereo16},
  };
  for (const Case& c : cases) {
    const std::string path = files_.Write("sound.wav", c.file);
    Wave wave;
    ASSERT_EQ(wave.Open(path.c_str(), nullptr), c.data.has_value()) << c.what;
    if (!c.data) continue;
    EXPECT_EQ(wave.GetSampleRate(), c.format.rate) << c.what;
    EXPECT_EQ(wave.GetChannels(), c.format.channels) << c.what;
    EXPECT_EQ(wave.GetFormat().bitsPerSample, c.format.bits) << c.what;
    EXPECT_EQ(wave.GetFormat().blockAlign, c.format.channels * c.format.bits / 8) << c.what;
    ASSERT_EQ(wave.GetLength(), c.data->size()) << c.what;
    std::vector<std::uint8_t> read(c.data->size() + 64, 0xEE);
    EXPECT_EQ(wave.Read(read.data(), static_cast<std::uint32_t>(read.size())), c.data->size()) << c.what;
    read.resize(c.data->size());
    EXPECT_EQ(read, *c.data) << c.what;
    EXPECT_EQ(wave.Read(read.data(), 16), 0u) << c.what << ": at the end";
  }
}

TEST_F(WaveTest, SizesAreBoundedByTheBytesInTheFile) {
  // A chunk before "data" that claims more than the file holds, and a format chunk that does.
  Bytes lyingChunk = MakeRiffWave({2, 16, 44100}, Bytes(40, 1), {.listBeforeData = true});
  const std::size_t listSize = 12 + 24 + 4;  // "RIFF" size "WAVE", the "fmt " chunk, LIST's tag
  lyingChunk[listSize] = 0xFF;
  lyingChunk[listSize + 1] = 0xFF;
  lyingChunk[listSize + 2] = 0xFF;
  lyingChunk[listSize + 3] = 0x7F;
  Bytes lyingFormat = MakeRiffWave({2, 16, 44100}, Bytes(40, 1));
  lyingFormat[16] = 0xFF;
  lyingFormat[17] = 0xFF;
  for (const Bytes& file : {lyingChunk, lyingFormat}) {
    Wave wave;
    EXPECT_FALSE(wave.Open(files_.Write("lie.wav", file).c_str(), nullptr));
  }
}

TEST_F(WaveTest, ReadsAroundLoopPointsMatchTheLoopedSoundByteForByte) {
  const Bytes pcm = ToPcm(MakeTone(4000, 2, 44100), 16);  // 16,000 bytes
  struct Case {
    std::uint32_t startFrames, lengthFrames;
    std::uint32_t step;
    std::size_t loopStart, loopEnd;  // bytes expected
  };
  const Case cases[] = {
      {1000, 2000, 4096, 4000, 12000},    // a read straddles the loop end
      {1000, 2000, 16384, 4000, 12000},   // reads longer than the loop
      {1000, 2000, 7, 4000, 12000},       // odd-sized reads
      {1, 1, 3, 4, 8},                    // a one-frame loop
      {10, 3990, 4096, 40, 16000},        // the loop ends at the end of the data
      {2000, 100000, 4096, 8000, 16000},  // a loop end past the data is clamped to its end
  };
  for (const Case& c : cases) {
    files_.Write("loop.sfl", MakeLoopFile(c.startFrames, c.lengthFrames));
    const std::string path = files_.Write("loop.wav", MakeRiffWave({2, 16, 44100}, pcm));
    Wave wave;
    ASSERT_TRUE(wave.Open(path.c_str(), nullptr));
    EXPECT_EQ(wave.GetLoopStart(), c.loopStart);
    EXPECT_EQ(wave.GetLoopEnd(), c.loopEnd);
    const std::uint32_t total = 40000;
    EXPECT_EQ(ReadAll(wave, total, c.step), LoopedStream(pcm.data(), c.loopStart, c.loopEnd, total))
        << c.startFrames << "+" << c.lengthFrames << " in reads of " << c.step;
  }
}

TEST_F(WaveTest, LoopPointsCountFourBytesPerFrameWhateverTheFormat) {
  const Bytes pcm = ToPcm(MakeTone(8000, 1, 22050), 8);
  files_.Write("mono.sfl", MakeLoopFile(100, 500));
  Wave wave;
  ASSERT_TRUE(wave.Open(files_.Write("mono.wav", MakeEngineWave({1, 8, 22050}, pcm)).c_str(), nullptr));
  EXPECT_EQ(wave.GetLoopStart(), 400u);
  EXPECT_EQ(wave.GetLoopEnd(), 2400u);
  EXPECT_EQ(ReadAll(wave, 9000, 1000), LoopedStream(pcm.data(), 400, 2400, 9000));
}

TEST_F(WaveTest, SeekLandsOnSixteenByteStepsWithinTheData) {
  const Bytes pcm = ToPcm(MakeTone(1000, 2, 44100), 16);  // 4,000 bytes; 176,400 bytes a second
  Wave wave;
  ASSERT_TRUE(wave.Open(files_.Write("seek.wav", MakeRiffWave({2, 16, 44100}, pcm)).c_str(), nullptr));
  struct Case {
    double seconds;
    std::uint32_t position;
  };
  for (const Case c : {Case{0.01, 1760}, Case{0.0101, 1776}, Case{-1.0, 0}, Case{5.0, 4000}}) {
    wave.Seek(c.seconds);
    EXPECT_DOUBLE_EQ(wave.Tell(), c.position / 176400.0) << c.seconds;
    std::uint8_t byte = 0;
    EXPECT_EQ(wave.Read(&byte, 1), c.position < 4000 ? 1u : 0u) << c.seconds;
    if (c.position < 4000) {
      EXPECT_EQ(byte, pcm[c.position]) << c.seconds;
    }
  }
}

}  // namespace
}  // namespace Brel
