#include "host/package/package_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host/file_fixtures.h"
#include "host/package/package_format.h"
#include "host/files/path_hash.h"

namespace {

using vemra::testing::Bytes;
using vemra::testing::PatternBytes;
using vemra::testing::TextBytes;

// Three ways to open a file, all read back through the same operations.
enum class Source { PackageEntry, LooseFile, PlainFile };

class PackageReaderTest : public ::testing::TestWithParam<Source> {
 protected:
  static constexpr std::uint32_t kBigSize = 150000;

  void SetUp() override {
    entries_ = {{"data\\small.bin", PatternBytes(37, 11)},
                {"data\\big.bin", PatternBytes(kBigSize, 12)},
                {"data\\tiny.bin", PatternBytes(6, 13)},
                {"data\\after.bin", PatternBytes(64, 14)}};
    image_ = vemra::testing::BuildImage(entries_);
    package_ = folder_.Write("game.pak", image_);
    for (const auto& entry : entries_) folder_.Write("loose/" + entry.name.substr(5), entry.content);
    key_ = vemra::testing::TestKey().PublicKey();
    ASSERT_TRUE(set_.AddPackage(package_.c_str(), &key_));
  }

  const Bytes& Content(const std::string& file) const {
    for (const auto& entry : entries_) {
      if (entry.name == "data\\" + file) return entry.content;
    }
    throw std::logic_error("no such test file");
  }

  // Opens `file` (small.bin, big.bin, ...) the way the test parameter says.
  void Open(Brel::PackageReader& reader, const std::string& file) {
    switch (GetParam()) {
      case Source::PackageEntry: ASSERT_TRUE(reader.Open(("data\\" + file).c_str(), &set_)); break;
      case Source::LooseFile: {
        vemra::testing::WorkingFolder here(folder_.Path());
        Brel::PackageSet loose;
        ASSERT_TRUE(loose.RegisterDirectory("LOOSE"));
        ASSERT_TRUE(reader.Open(("loose/" + file).c_str(), &loose));
        break;
      }
      case Source::PlainFile: ASSERT_TRUE(reader.Open((folder_ / ("loose/" + file)).c_str(), nullptr)); break;
    }
  }

  vemra::testing::TempFolder folder_;
  std::vector<vemra::pak::SourceFile> entries_;
  Bytes image_;
  std::string package_;
  Brel::PackageKey key_;
  Brel::PackageSet set_;
};

TEST_P(PackageReaderTest, AnyChunkSizeReadsTheSameBytes) {
  for (const std::string file : {"small.bin", "big.bin"}) {
    const Bytes& expected = Content(file);
    for (std::uint32_t chunk : {1u, 2u, 3u, 4u, 7u, 64u, 4096u, 65536u, 70000u, kBigSize}) {
      Brel::PackageReader reader;
      Open(reader, file);
      ASSERT_EQ(reader.GetSize(), expected.size());
      Bytes got;
      Bytes buffer(chunk);
      while (reader.Read(buffer.data(), chunk))
        got.insert(got.end(), buffer.begin(), buffer.begin() + reader.GetLastCount());
      EXPECT_EQ(reader.GetLastCount(), 0u);
      EXPECT_EQ(got, expected) << file << " in chunks of " << chunk;
    }
    Brel::PackageReader reader;
    Open(reader, file);
    Bytes bytes;
    std::uint8_t byte = 0;
    while (reader.ReadU8(&byte)) bytes.push_back(byte);
    EXPECT_EQ(bytes, expected) << file << " byte by byte";
  }
}

// Reads of changing lengths leave the bulk unscrambling at every phase of the key and of the running
// word, with short tails between.
TEST_P(PackageReaderTest, MixedChunkSizesReadTheSameBytes) {
  const Bytes& expected = Content("big.bin");
  const std::uint32_t chunks[] = {1, 17, 2, 35, 3, 64, 5, 100, 4, 16, 33, 4099, 7, 31, 50, 70001};
  Brel::PackageReader reader;
  Open(reader, "big.bin");
  Bytes got;
  Bytes buffer(70001);
  for (std::size_t i = 0; got.size() < kBigSize; ++i) {
    ASSERT_TRUE(reader.Read(buffer.data(), chunks[i % std::size(chunks)]));
    got.insert(got.end(), buffer.begin(), buffer.begin() + reader.GetLastCount());
  }
  EXPECT_EQ(got, expected);
}

TEST_P(PackageReaderTest, SeeksLandWhereAReadFromTheStartWould) {
  const Bytes& expected = Content("big.bin");
  for (std::uint32_t position : {0u, 1u, 3u, 4u, 5u, 17u, 65535u, 65536u, 70001u, kBigSize - 4, kBigSize}) {
    Brel::PackageReader reader;
    Open(reader, "big.bin");
    Bytes warmUp(9);
    reader.Read(warmUp.data(), 9);  // a seek must not depend on what was read before
    reader.Seek(static_cast<std::int32_t>(position), 0);
    EXPECT_EQ(reader.Tell(), position);
    Bytes rest(kBigSize - position + 1);
    const bool any = reader.Read(rest.data(), static_cast<std::uint32_t>(rest.size()));
    EXPECT_EQ(any, position < kBigSize);
    EXPECT_EQ(reader.GetLastCount(), kBigSize - position);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + (kBigSize - position), expected.begin() + position))
        << "seek to " << position;
  }

  Brel::PackageReader reader;
  Open(reader, "big.bin");
  reader.Seek(-4, 2);
  std::uint32_t last = 0;
  ASSERT_TRUE(reader.ReadU32(&last));
  EXPECT_EQ(last, Brel::LoadU32(expected.data() + kBigSize - 4));
  reader.Seek(-8, 1);
  std::uint16_t word = 0;
  ASSERT_TRUE(reader.ReadU16(&word));
  EXPECT_EQ(word, expected[kBigSize - 8] | expected[kBigSize - 7] << 8);
  EXPECT_EQ(reader.Seek(1, 3), 0xFFFFFFFFu);
  EXPECT_EQ(reader.Tell(), kBigSize - 6);
}

TEST_P(PackageReaderTest, EveryReadStopsAtTheEndOfTheFile) {
  const Bytes& expected = Content("tiny.bin");  // 6 bytes, followed in the package by another entry
  Brel::PackageReader reader;
  Open(reader, "tiny.bin");
  Bytes out(10);
  EXPECT_TRUE(reader.Read(out.data(), 10));
  EXPECT_EQ(reader.GetLastCount(), 6u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  EXPECT_FALSE(reader.Read(out.data(), 10));
  EXPECT_EQ(reader.GetLastCount(), 0u);

  reader.Seek(0, 0);
  std::uint32_t value = 0;
  EXPECT_TRUE(reader.ReadU32(&value));
  EXPECT_FALSE(reader.ReadU32(&value));  // two bytes left: nothing is taken
  EXPECT_EQ(value, 0u);
  std::uint16_t half = 0;
  EXPECT_TRUE(reader.ReadU16(&half));
  EXPECT_EQ(half, expected[4] | expected[5] << 8);
  std::uint8_t byte = 1;
  EXPECT_FALSE(reader.ReadU8(&byte));
  EXPECT_EQ(reader.Tell(), 6u);

  // A string whose stored length runs past the end is refused without allocating it.
  reader.Seek(0, 0);
  std::string text = "old";
  EXPECT_FALSE(reader.ReadString(text));
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(reader.GetHash(), Brel::Fnv1a32(expected.data(), 6));
}

TEST_P(PackageReaderTest, HashesAndNames) {
  const Bytes& expected = Content("big.bin");
  Brel::PackageReader reader;
  Open(reader, "big.bin");
  Bytes skip(100);
  reader.Read(skip.data(), 100);
  EXPECT_EQ(reader.GetHash(), Brel::Fnv1a32(expected.data(), kBigSize));
  EXPECT_EQ(reader.Tell(), 100u);
  std::uint8_t byte = 0;
  ASSERT_TRUE(reader.ReadU8(&byte));
  EXPECT_EQ(byte, expected[100]);
  if (GetParam() == Source::PackageEntry) {
    EXPECT_EQ(reader.GetNameHash(), 0u - Brel::HashFileName("data\\big.bin"));
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, PackageReaderTest,
                         ::testing::Values(Source::PackageEntry, Source::LooseFile, Source::PlainFile),
                         [](const auto& info) {
                           switch (info.param) {
                             case Source::PackageEntry: return "PackageEntry";
                             case Source::LooseFile: return "LooseFile";
                             default: return "PlainFile";
                           }
                         });

// Strings: a u32 length, then the bytes; made as plain entries so the scrambling applies to them too.
TEST(PackageReaderStrings, StringsAndTheScrambledLayout) {
  vemra::testing::TempFolder folder;
  Bytes strings = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0};
  const Bytes plain = PatternBytes(64, 21);
  const Bytes image = vemra::testing::BuildImage({{"s.bin", strings}, {"p.bin", plain}});
  const std::string path = folder.Write("game.pak", image);
  const Brel::PackageKey key = vemra::testing::TestKey().PublicKey();
  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage(path.c_str(), &key));

  Brel::PackageReader reader;
  ASSERT_TRUE(reader.Open("s.bin", &set));
  std::string text;
  EXPECT_TRUE(reader.ReadString(text));
  EXPECT_EQ(text, "hello");
  EXPECT_FALSE(reader.ReadString(text));  // stored length 0
  EXPECT_TRUE(text.empty());

  // Stored form: the first four bytes as they are, then each byte depends on the one four before it.
  const Brel::PackageEntry& entry = *set.FindEntry("p.bin");
  const std::uint8_t* stored = image.data() + entry.offset;
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 4, stored));
  EXPECT_FALSE(std::equal(plain.begin() + 4, plain.end(), stored + 4));
  std::uint8_t negatedKey[Brel::kEntryKeySize];
  std::uint8_t storedKey[Brel::kEntryKeySize];
  for (int w = 0; w < 4; ++w) Brel::StoreU32(storedKey + 4 * w, entry.key[w]);
  Brel::NegateKeyWords(storedKey, negatedKey);
  for (std::size_t p = 4; p < plain.size(); ++p) {
    EXPECT_EQ(plain[p], stored[p] ^ negatedKey[p % 16] ^ stored[p - 4]) << p;
  }
}

}  // namespace
