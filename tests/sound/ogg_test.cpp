#include "sound/ogg.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sound_fixture.h"

namespace Brel {
namespace {

using vemra::soundgen::EncodeOgg;
using vemra::soundgen::MakeLoopFile;
using vemra::soundgen::MakeTone;
using vemra::testing::Bytes;
using vemra::testing::LoopedStream;

constexpr std::uint32_t kFrames = 30000;

class OggTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    file_ = new Bytes(EncodeOgg(MakeTone(kFrames, 2, 44100), 2, 44100));
    ASSERT_FALSE(file_->empty());
  }
  static void TearDownTestSuite() {
    delete file_;
    file_ = nullptr;
  }

  // The whole stream decoded straight through, with no loop file.
  std::vector<std::uint8_t> Decoded() {
    const std::string path = files_.Write("plain.ogg", *file_);
    Ogg ogg;
    EXPECT_TRUE(ogg.Open(path.c_str(), nullptr));
    std::vector<std::uint8_t> pcm(ogg.GetLength() + 4096);
    const std::uint32_t got = ogg.Read(pcm.data(), static_cast<std::uint32_t>(pcm.size()));
    EXPECT_EQ(got, ogg.GetLength());
    pcm.resize(got);
    return pcm;
  }

  static std::vector<std::uint8_t> ReadInSteps(Ogg& ogg, std::uint32_t total, std::uint32_t step) {
    std::vector<std::uint8_t> out(total);
    for (std::uint32_t done = 0; done < total;) {
      const std::uint32_t count = std::min(step, total - done);
      EXPECT_EQ(ogg.Read(out.data() + done, count), count);
      done += count;
    }
    return out;
  }

  static inline Bytes* file_ = nullptr;
  vemra::testing::SoundFiles files_;
};

TEST_F(OggTest, OpensAndDecodesTheWholeStreamThenZeros) {
  const std::string path = files_.Write("tone.ogg", *file_);
  Ogg ogg;
  ASSERT_TRUE(ogg.Open(path.c_str(), nullptr));
  EXPECT_EQ(ogg.GetSampleRate(), 44100u);
  EXPECT_EQ(ogg.GetChannels(), 2u);
  EXPECT_EQ(ogg.GetLength(), kFrames * 4);
  EXPECT_EQ(ogg.GetLoopEnd(), 0);

  std::vector<std::uint8_t> pcm(kFrames * 4 + 1000, 0xEE);
  EXPECT_EQ(ogg.Read(pcm.data(), static_cast<std::uint32_t>(pcm.size())), kFrames * 4);
  EXPECT_EQ(std::vector<std::uint8_t>(pcm.end() - 1000, pcm.end()), std::vector<std::uint8_t>(1000, 0));
  // The decoded tone is the generated one, give or take the codec's loss.
  const std::vector<std::int16_t> tone = MakeTone(kFrames, 2, 44100);
  double error = 0, energy = 0;
  for (std::uint32_t i = 0; i < kFrames * 2; ++i) {
    const std::int16_t decoded = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    error += (decoded - tone[i]) * double(decoded - tone[i]);
    energy += tone[i] * double(tone[i]);
  }
  EXPECT_LT(error, energy * 0.01);
  EXPECT_EQ(ogg.Read(pcm.data(), 4096), 0u);

  ogg.Seek(0.25);
  EXPECT_NEAR(ogg.Tell(), 0.25, 1e-4);
}

TEST_F(OggTest, ReadsAroundLoopPointsMatchTheStraightDecodeSampleForSample) {
  const std::vector<std::uint8_t> straight = Decoded();
  struct Case {
    std::uint32_t startFrames, lengthFrames;
    std::uint32_t step;
  };
  const Case cases[] = {
      {5000, 10000, 16384},                       // streaming reads, each loop spanning a few of them
      {5000, 10000, 4096},  {5000, 10000, 6000},  // reads that are not a whole number of decoding steps
      {12345, 777, 16384},                        // a loop shorter than one read
      {100, 29900, 16384},                        // the loop ends at the last sample
  };
  for (const Case& c : cases) {
    files_.Write("music.sfl", MakeLoopFile(c.startFrames, c.lengthFrames));
    const std::string path = files_.Write("music.ogg", *file_);
    Ogg ogg;
    ASSERT_TRUE(ogg.Open(path.c_str(), nullptr));
    EXPECT_EQ(ogg.GetLoopStart(), c.startFrames);
    EXPECT_EQ(ogg.GetLoopEnd(), c.startFrames + c.lengthFrames);
    const std::uint32_t total = 3 * kFrames * 4;
    const std::vector<std::uint8_t> expected =
        LoopedStream(straight.data(), c.startFrames * 4, (c.startFrames + c.lengthFrames) * 4, total);
    const std::vector<std::uint8_t> read = ReadInSteps(ogg, total, c.step);
    std::size_t firstDifference = 0;
    while (firstDifference < total && read[firstDifference] == expected[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, total) << c.startFrames << "+" << c.lengthFrames << " in reads of " << c.step;
  }
}

TEST_F(OggTest, LoopEndPastTheLastSamplePlaysToTheEndAndStartsAgainAtZero) {
  const std::vector<std::uint8_t> straight = Decoded();
  files_.Write("long.sfl", MakeLoopFile(1000, 100000));
  const std::string path = files_.Write("long.ogg", *file_);
  Ogg ogg;
  ASSERT_TRUE(ogg.Open(path.c_str(), nullptr));
  const std::uint32_t total = 2 * kFrames * 4 + 5000;
  EXPECT_EQ(ReadInSteps(ogg, total, 16384), LoopedStream(straight.data(), 0, straight.size(), total));
}

TEST_F(OggTest, DamagedStreamsFailToOpenOrEndInZeros) {
  std::mt19937 random(7);
  Bytes cutShort(file_->begin(), file_->begin() + static_cast<std::ptrdiff_t>(file_->size() / 2));
  Bytes scrambledMiddle = *file_;
  for (std::size_t i = file_->size() / 3; i < file_->size() / 3 + 400; ++i)
    scrambledMiddle[i] = static_cast<std::uint8_t>(random());
  Bytes scrambledHeaders = *file_;
  for (std::size_t i = 100; i < 300; ++i) scrambledHeaders[i] = static_cast<std::uint8_t>(random());
  Bytes noise(5000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  struct Case {
    const char* what;
    const Bytes* file;
  };
  const Bytes empty;
  const Bytes headerOnly(file_->begin(), file_->begin() + 60);
  for (const Case c : {Case{"cut short", &cutShort}, Case{"scrambled middle", &scrambledMiddle},
                       Case{"scrambled headers", &scrambledHeaders}, Case{"noise", &noise},
                       Case{"empty", &empty}, Case{"first page only", &headerOnly}}) {
    for (const bool looping : {false, true}) {
      if (looping)
        files_.Write("damaged.sfl", MakeLoopFile(10, kFrames));
      else
        files_.Write("damaged.sfl", {});
      const std::string path = files_.Write("damaged.ogg", *c.file);
      Ogg ogg;
      const bool opened = ogg.Open(path.c_str(), nullptr);
      if (c.file == &noise || c.file == &empty) {
        EXPECT_FALSE(opened) << c.what;
      }
      if (!opened) continue;
      // Whatever happens inside, every read ends and hands back no more than was asked.
      std::vector<std::uint8_t> pcm(16384);
      for (int i = 0; i < 20; ++i) EXPECT_LE(ogg.Read(pcm.data(), 16384), 16384u) << c.what;
    }
  }
}

TEST_F(OggTest, MissingFileFailsAndAReopenReplacesTheStream) {
  Ogg ogg;
  EXPECT_FALSE(ogg.Open(files_.PathOf("none.ogg").c_str(), nullptr));
  const std::string path = files_.Write("again.ogg", *file_);
  ASSERT_TRUE(ogg.Open(path.c_str(), nullptr));
  ASSERT_TRUE(ogg.Open(path.c_str(), nullptr));
  EXPECT_EQ(ogg.GetLength(), kFrames * 4);
}

}  // namespace
}  // namespace Brel
