#include "host/files/file_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/host/file_fixtures.h"
#include "host/files/path_hash.h"

namespace {

using vemra::testing::Bytes;
using vemra::testing::PatternBytes;

// Records the byte count of every Read the reader passes to the file system.
class CountingReads {
 public:
  CountingReads() {
    auto original = Brel::FileHooks::Read;
    Brel::FileHooks::Read = [this, original](Brel::FileHandle handle, void* dst, std::uint32_t count,
                                             std::uint32_t* got) {
      requests.push_back(count);
      return original(handle, dst, count, got);
    };
  }
  std::vector<std::uint32_t> requests;

 private:
  vemra::testing::RestoreFileHooks restore_;
};

class FileReaderTest : public ::testing::Test {
 protected:
  vemra::testing::TempFolder folder_;
  const Bytes content_ = PatternBytes(200000, 5);
  const std::string path_ = folder_.Write("data.bin", content_);
};

TEST_F(FileReaderTest, BufferingDecidesWhenTheFileIsTouched) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> reads;
    std::vector<std::uint32_t> fileRequests;
  };
  const Case cases[] = {
      {"zero bytes", {0}, {}},
      {"small reads come from one refill", {4, 2, 1, 100}, {65536}},
      {"read ending exactly at the buffered end", {65530, 6}, {65536}},
      {"65535 fills the buffer first", {65535}, {65536}},
      {"70000 goes straight to the destination", {70000}, {70000}},
      {"remainder past the buffer refills", {65530, 10}, {65536, 65536}},
      {"large remainder after buffered bytes goes straight", {100, 140000}, {65536, 140000 - 65436}},
  };
  for (const Case& c : cases) {
    CountingReads counter;
    Brel::FileReader reader;
    ASSERT_TRUE(reader.Open(path_));
    Bytes out;
    std::uint32_t position = 0;
    for (std::uint32_t count : c.reads) {
      out.resize(count + 1);
      EXPECT_TRUE(reader.Read(out.data(), count)) << c.what;
      EXPECT_EQ(reader.GetLastCount(), count) << c.what;
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + count, content_.begin() + position)) << c.what;
      position += count;
    }
    EXPECT_EQ(counter.requests, c.fileRequests) << c.what;
  }
}

TEST_F(FileReaderTest, EndOfFileGivesThePartialCountThenNothing) {
  Brel::FileReader reader;
  ASSERT_TRUE(reader.Open(path_));
  ASSERT_EQ(reader.Seek(-10, 2), content_.size() - 10);
  Bytes out(64);
  EXPECT_FALSE(reader.Read(out.data(), 64));
  EXPECT_EQ(reader.GetLastCount(), 10u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10, content_.end() - 10));
  EXPECT_FALSE(reader.Read(out.data(), 64));
  EXPECT_EQ(reader.GetLastCount(), 0u);
}

TEST_F(FileReaderTest, RelativeSeekCountsFromTheLogicalPosition) {
  Brel::FileReader reader;
  ASSERT_TRUE(reader.Open(path_));
  Bytes out(100);
  ASSERT_TRUE(reader.Read(out.data(), 100));
  EXPECT_EQ(reader.Tell(), 65536u);  // the underlying file stands at the end of the buffer
  EXPECT_EQ(reader.Seek(-10, 1), 90u);
  std::uint8_t byte = 0;
  ASSERT_TRUE(reader.Read(&byte, 1));
  EXPECT_EQ(byte, content_[90]);
  EXPECT_EQ(reader.Seek(5, 7), 0u);  // unknown origin
  EXPECT_EQ(reader.GetSize(), content_.size());
}

TEST_F(FileReaderTest, HashCoversTheWholeFileAndRestoresTheFilePosition) {
  Brel::FileReader reader;
  EXPECT_EQ(reader.GetHash(), 0u);  // closed
  ASSERT_TRUE(reader.Open(path_));
  Bytes out(10);
  ASSERT_TRUE(reader.Read(out.data(), 10));
  const std::uint32_t before = reader.Tell();
  EXPECT_EQ(reader.GetHash(), Brel::Fnv1a32(content_.data(), static_cast<std::uint32_t>(content_.size())));
  EXPECT_EQ(reader.Tell(), before);

  Brel::FileReader empty;
  ASSERT_TRUE(empty.Open(folder_.Write("empty.bin", {})));
  EXPECT_EQ(empty.GetHash(), Brel::kFnvOffsetBasis);
}

TEST_F(FileReaderTest, OpenRefusesWhatIsNoReadableFile) {
  Brel::FileReader reader;
  EXPECT_FALSE(reader.Open(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(reader.Open(folder_ / "missing.bin"));
  EXPECT_FALSE(reader.Open(folder_.Path().string()));  // a folder
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_TRUE(reader.Open(folder_ / "DATA.BIN"));  // loose names ignore case
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
}

}  // namespace
