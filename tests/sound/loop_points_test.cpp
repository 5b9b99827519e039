#include "sound/loop_points.h"

#include <gtest/gtest.h>

#include <string>

#include "sound_fixture.h"

namespace Brel {
namespace {

using vemra::soundgen::MakeLoopFile;
using vemra::testing::Bytes;

Bytes Tagged(const char* tag, std::uint32_t value) {
  Bytes bytes(tag, tag + 4);
  bytes.resize(16, 0);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LoopPointsTest, ReadsTheCueStartAndTheLabelledLength) {
  vemra::testing::SoundFiles files;
  Bytes cueAtTheVeryEnd = Tagged("adtl", 50);
  const Bytes cue = Tagged("cue ", 10);
  cueAtTheVeryEnd.insert(cueAtTheVeryEnd.end(), cue.begin(), cue.end() - 1);  // its value cut short
  struct Case {
    const char* what;
    Bytes file;
    LoopPoints expected;
  };
  const Case cases[] = {
      {"a sound editor's loop file", MakeLoopFile(1234, 5678), {1234, 6912}},
      {"tags alone", Join(Tagged("cue!", 7), Tagged("adtl", 3)), {7, 10}},
      {"a later tag replaces an earlier one",
       Join(Join(Tagged("cue ", 1), Tagged("adtl", 2)), Tagged("cue ", 5)),
       {5, 7}},
      {"empty", {}, {}},
      {"one byte", {'c'}, {}},
      {"two bytes", {'c', 'u'}, {}},
      {"three bytes", {'c', 'u', 'e'}, {}},
      {"no cue", Tagged("adtl", 100), {}},
      {"no adtl", Tagged("cue ", 100), {}},
      {"start 0", Join(Tagged("cue ", 0), Tagged("adtl", 100)), {}},
      {"length 0", Join(Tagged("cue ", 100), Tagged("adtl", 0)), {}},
      {"a value past the end", cueAtTheVeryEnd, {}},
      {"an end beyond 32 bits", Join(Tagged("cue ", 0xFFFFFFF0u), Tagged("adtl", 0x100)), {}},
  };
  for (const Case& c : cases) {
    files.Write("music.sfl", c.file);
    const LoopPoints loop = ReadLoopPoints(files.PathOf("music.ogg").c_str());
    EXPECT_EQ(loop.start, c.expected.start) << c.what;
    EXPECT_EQ(loop.end, c.expected.end) << c.what;
  }
}

TEST(LoopPointsTest, NameWithoutADotOrWithoutALoopFileHasNoLoop) {
  vemra::testing::SoundFiles files;
  files.Write("music.sfl", MakeLoopFile(10, 20));
  files.Write("plain", MakeLoopFile(10, 20));
  files.Write("plain.sfl", MakeLoopFile(10, 20));
  EXPECT_EQ(ReadLoopPoints(files.PathOf("plain").c_str()).end, 0u);
  EXPECT_EQ(ReadLoopPoints(files.PathOf("other.ogg").c_str()).end, 0u);
  // Only the last '.' starts the extension.
  EXPECT_EQ(ReadLoopPoints(files.PathOf("music.sfl.ogg").c_str()).end, 0u);
  EXPECT_EQ(ReadLoopPoints(files.PathOf("music.x").c_str()).end, 30u);
}

}  // namespace
}  // namespace Brel
