#include "host/data_files/table_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "data_files_fixture.h"
#include "host/data_files/byte_buffer.h"
#include "host/data_files/table_image.h"
#include "host/data_files/table_packing.h"
#include "image_bytes.h"

namespace {

using Torvan::DataFileStatus;
using vemra::testing::ImageBytes;

std::string U32Bytes(std::uint32_t value) { return ImageBytes().U32(value).Bytes(); }

std::string Deflate(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
           static_cast<uLong>(bytes.size()));
  out.resize(size);
  return out;
}

std::string Inflate(const std::string& stream, std::size_t size) {
  std::string out(size, '\0');
  uLongf got = size;
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &got,
                       reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size())),
            Z_OK);
  out.resize(got);
  return out;
}

// A table file holding `image`.
std::string TableFile(const std::string& image) {
  const std::string stream = Deflate(image);
  return U32Bytes(static_cast<std::uint32_t>(stream.size())) + stream;
}

class TableFilesTest : public vemra::testing::DataFilesTest {
 protected:
  std::string Image(const char* name) {
    Torvan::ByteBuffer out;
    EXPECT_TRUE(Torvan::WriteTableImage(out, vm_, Root(name)));
    return std::string(out.Bytes().data(), static_cast<std::size_t>(out.GetPosition()));
  }
  static constexpr const char* kSample = R"(
    saved <- { name = "hero", level = 12, ratio = 0.75, alive = true, items = [1, [2], { id = 3 }], pos = { x = 1, y = -1 } };
    loaded <- { other = "kept" };
  )";
  static constexpr const char* kSampleLoaded =
      "{\"alive\"=true,\"items\"=[1,[2],{\"id\"=3}],\"level\"=12,\"name\"=\"hero\",\"other\"=\"kept\","
      "\"pos\"={\"x\"=1,\"y\"=-1},\"ratio\"=0.75f}";
};

TEST_F(TableFilesTest, SaveWritesPackedSizeThenTheStreamAndLoadMergesItBack) {
  Run(kSample);
  EXPECT_EQ(Torvan::SaveTable(vm_, "save\\slot1.dat", Root("saved")).status,
            DataFileStatus::Failed);  // no folder yet
  std::filesystem::create_directories(folder_.Path() / "save");
  ASSERT_TRUE(Torvan::SaveTable(vm_, "save\\slot1.dat", Root("saved")).Done());

  const std::string file = ReadFile("save/slot1.dat");
  ASSERT_GT(file.size(), 4u);
  std::uint32_t packed = 0;
  std::memcpy(&packed, file.data(), 4);
  EXPECT_EQ(packed, file.size() - 4);
  EXPECT_EQ(Inflate(file.substr(4), 1 << 16), Image("saved"));

  ASSERT_TRUE(Torvan::LoadTable(vm_, "save\\slot1.dat", Root("loaded")).Done());
  EXPECT_EQ(DescribeRoot("loaded"), kSampleLoaded);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path() / "save"), {}), 1);
}

TEST_F(TableFilesTest, ImagesLargerThanTheFirstBufferLoadWhole) {
  Run("big <- {}; copy <- {};");
  // Past 1024000 bytes of image: many distinct strings do not compress away.
  Run("for (local i = 0; i < 30000; i++) big[i] <- (i * 7919).tostring() + \"|\" + (i * 104729).tostring() + "
      "\"|\" + (i * 15485863).tostring();");
  ASSERT_GT(Image("big").size(), 1024000u);
  ASSERT_TRUE(Torvan::SaveTable(vm_, "big.dat", Root("big")).Done());
  ASSERT_TRUE(Torvan::LoadTable(vm_, "big.dat", Root("copy")).Done());
  EXPECT_EQ(Describe(Root("copy")), Describe(Root("big")));
}

TEST_F(TableFilesTest, LoadTableExReadsPackagesOnlyWhenAsked) {
  Run(kSample);
  AddPackage({{"save\\packed.dat", vemra::testing::TextBytes(TableFile(Image("saved")))}});
  EXPECT_EQ(Torvan::LoadTable(vm_, "save\\packed.dat", Root("loaded")).status, DataFileStatus::Failed);
  EXPECT_EQ(Torvan::LoadTableEx(vm_, "save\\packed.dat", Root("loaded"), false).status,
            DataFileStatus::Failed);
  ASSERT_TRUE(Torvan::LoadTableEx(vm_, "save\\packed.dat", Root("loaded"), true).Done());
  EXPECT_EQ(DescribeRoot("loaded"), kSampleLoaded);

  // Through the set, a loose file must lie in a registered folder.
  WriteFile("data/loose.dat", TableFile(Image("saved")));
  WriteFile("elsewhere.dat", TableFile(Image("saved")));
  EXPECT_TRUE(Torvan::LoadTableEx(vm_, "data\\loose.dat", Root("loaded"), true).Done());
  EXPECT_FALSE(Torvan::LoadTableEx(vm_, "elsewhere.dat", Root("loaded"), true).Done());
  EXPECT_TRUE(Torvan::LoadTableEx(vm_, "elsewhere.dat", Root("loaded"), false).Done());
}

TEST_F(TableFilesTest, DamagedFilesFailAndLeaveTheTableAlone) {
  Run(kSample);
  const std::string good = TableFile(Image("saved"));
  const std::string stream = good.substr(4);
  const std::string damagedImage = ImageBytes().U32(0x08000010).U32(1000).Raw("x").Bytes();
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"empty file", ""},
      {"shorter than the size field", "\x10\x00"},
      {"packed size 0", U32Bytes(0) + stream},
      {"packed size past the end", U32Bytes(static_cast<std::uint32_t>(stream.size() + 1)) + stream},
      {"truncated stream",
       U32Bytes(static_cast<std::uint32_t>(stream.size() - 3)) + stream.substr(0, stream.size() - 3)},
      {"not a zlib stream", U32Bytes(8) + "garbage!"},
      {"stream of a damaged image", TableFile(damagedImage)},
      {"stream of a truncated image", TableFile(Image("saved").substr(0, 20))},
  };
  for (const auto& c : cases) {
    WriteFile("bad.dat", c.content);
    const Torvan::DataFileResult result = Torvan::LoadTable(vm_, "bad.dat", Root("loaded"));
    EXPECT_EQ(result.status, DataFileStatus::Failed) << c.what;
  }
  EXPECT_EQ(Torvan::LoadTable(vm_, "missing.dat", Root("loaded")).status, DataFileStatus::Failed);
  EXPECT_EQ(Torvan::LoadTable(vm_, nullptr, Root("loaded")).status, DataFileStatus::Failed);
  EXPECT_EQ(DescribeRoot("loaded"), "{\"other\"=\"kept\"}");
}

TEST_F(TableFilesTest, PathsOutsideTheGameFolderAreRefused) {
  Run(kSample);
  for (const char* path : {"/tmp/escape.dat", "..\\escape.dat", "save/../../escape.dat", "C:\\escape.dat"}) {
    const Torvan::DataFileResult saved = Torvan::SaveTable(vm_, path, Root("saved"));
    EXPECT_EQ(saved.status, DataFileStatus::Refused) << path;
    EXPECT_NE(saved.message.find(path), std::string::npos) << saved.message;
    EXPECT_EQ(Torvan::LoadTable(vm_, path, Root("loaded")).status, DataFileStatus::Refused) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.Path().parent_path() / "escape.dat"));
  EXPECT_EQ(Torvan::SaveTable(vm_, nullptr, Root("saved")).status, DataFileStatus::Failed);
}

TEST_F(TableFilesTest, AFailedSaveKeepsThePreviousFile) {
  Run(kSample);
  Run("self <- {}; self.me <- self;");
  ASSERT_TRUE(Torvan::SaveTable(vm_, "slot.dat", Root("saved")).Done());
  const std::string before = ReadFile("slot.dat");

  EXPECT_EQ(Torvan::SaveTable(vm_, "slot.dat", Root("self")).status, DataFileStatus::Failed);
  EXPECT_EQ(ReadFile("slot.dat"), before);

  // A full disk: writes past a file size limit fail.
  Run("big <- {}; for (local i = 0; i < 5000; i++) big[i] <- i * 2654435761 + \"/\" + i * 40503;");
  rlimit previous;
  getrlimit(RLIMIT_FSIZE, &previous);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const Torvan::DataFileResult full = Torvan::SaveTable(vm_, "slot.dat", Root("big"));
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(full.status, DataFileStatus::Failed);
  EXPECT_EQ(full.message, "cannot write the file");
  EXPECT_EQ(ReadFile("slot.dat"), before);
  // No temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"data", "slot.dat"}));
}

TEST_F(TableFilesTest, MemoryFormsCarryTheUnpackedLength) {
  Run(kSample);
  Run("small <- {}; target <- { keep = 1 }; notTable <- [1];");
  std::vector<std::uint8_t> message;
  const std::uint32_t size = Torvan::PackTableToVector(vm_, Root("saved"), message);
  ASSERT_EQ(size, message.size());
  const std::string image = Image("saved");
  std::uint32_t unpacked = 0;
  std::memcpy(&unpacked, message.data(), 4);
  EXPECT_EQ(unpacked, image.size());
  EXPECT_EQ(Inflate(std::string(message.begin() + 4, message.end()), image.size()), image);
  ASSERT_TRUE(Torvan::UnpackTableFromVector(vm_, Root("loaded"), message));
  EXPECT_EQ(DescribeRoot("loaded"), kSampleLoaded);

  std::vector<std::uint8_t> buffer(4096, 0xCC);
  const std::uint32_t written = Torvan::PackTableToBuffer(vm_, Root("saved"), buffer.data(), 4096);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + written), message);
  EXPECT_EQ(Torvan::PackTableToBuffer(vm_, Root("saved"), buffer.data(), written - 1), 0u);

  // The empty table's 4-byte image does not shrink, and still travels.
  ASSERT_GT(Torvan::PackTableToVector(vm_, Root("small"), message), 4u);
  Run("small.x <- 1;");
  ASSERT_TRUE(Torvan::UnpackTableFromVector(vm_, Root("small"), message));
  EXPECT_EQ(DescribeRoot("small"), "{\"x\"=1}");

  // Only tables are packed.
  message.assign(10, 1);
  EXPECT_EQ(Torvan::PackTableToVector(vm_, Root("notTable"), message), 0u);
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(Torvan::PackTableToBuffer(vm_, Root("notTable"), buffer.data(), 4096), 0u);
}

TEST_F(TableFilesTest, DamagedMessagesChangeNothing) {
  Run("target <- { keep = 1 }; source <- { a = \"b\" };");
  std::vector<std::uint8_t> good;
  Torvan::PackTableToVector(vm_, Root("source"), good);
  auto withLength = [&](std::uint32_t length) {
    std::vector<std::uint8_t> message = good;
    std::memcpy(message.data(), &length, 4);
    return message;
  };
  const std::string junk = "\x01\x02\x03\x04garbage";
  const std::string damagedImage = Deflate(ImageBytes().U32(0x08000010).U32(99).Bytes());
  const struct {
    const char* what;
    std::vector<std::uint8_t> message;
  } cases[] = {
      {"four bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 4)},
      {"empty", {}},
      {"length too small", withLength(static_cast<std::uint32_t>(good.size()) - 8)},
      {"length too large", withLength(1000)},
      {"length beyond the limit", withLength(0xFFFFFFF0)},
      {"truncated stream", std::vector<std::uint8_t>(good.begin(), good.end() - 2)},
      {"not a stream", std::vector<std::uint8_t>(junk.begin(), junk.end())},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(Torvan::UnpackTableFromVector(vm_, Root("target"), c.message)) << c.what;
  const std::string badMessage = U32Bytes(8) + damagedImage;
  const std::vector<std::uint8_t> badImage(badMessage.begin(), badMessage.end());
  EXPECT_FALSE(Torvan::UnpackTableFromVector(vm_, Root("target"), badImage));
  EXPECT_EQ(DescribeRoot("target"), "{\"keep\"=1}");
}

}  // namespace
