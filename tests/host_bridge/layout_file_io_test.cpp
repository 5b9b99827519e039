// The layout library's host streams, reached through the open hooks the way the library reaches them.

#include "host/bridge/layout_file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/bridge/file_open_hooks.h"
#include "host/files/program_files.h"
#include "support/host/file_fixtures.h"
#include "layout_bridge.h"

namespace {

using vemra::testing::Bytes;
using vemra::testing::PatternBytes;
using vemra::testing::TextBytes;

Bytes FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything a read stream delivers, 64 KiB at a time; the reader behind it says how much each read gave.
Bytes ReadAll(Qel::IFileIO& stream) {
  void* handle = nullptr;
  if (!stream.QueryHandle(typeid(Brel::PackageReader), &handle)) return {};
  const auto& reader = *static_cast<Brel::PackageReader*>(handle);
  Bytes all;
  std::vector<std::uint8_t> chunk(65536);
  while (stream.Read(chunk.data(), std::uint32_t(chunk.size()))) {
    all.insert(all.end(), chunk.begin(), chunk.begin() + reader.GetLastCount());
  }
  return all;
}

class LayoutFileIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    packed_ = PatternBytes(150000, 21);
    loose_ = PatternBytes(777, 22);
    const std::string package =
        folder_.Write("game.pak", vemra::testing::BuildImage({{"data\\doc.lay", packed_}}));
    folder_.Write("layout/Extra.lay", loose_);
    folder_.Write("secret/hidden.lay", loose_);
    folder_.Write("save/.keep", {});
    key_ = vemra::testing::TestKey().PublicKey();
    set_ = std::make_unique<Brel::PackageSet>();
    ASSERT_TRUE(set_->AddPackage(package.c_str(), &key_));
    ASSERT_TRUE(set_->RegisterDirectory("layout"));
  }
  void TearDown() override { Qel::InstallFileOpenHooks(nullptr, nullptr); }

  std::unique_ptr<Qel::IFileIO> OpenRead(const char* name) {
    return std::unique_ptr<Qel::IFileIO>(Qel::FindFileOpenHook(Qel::kFileOpenReadName)(name));
  }
  std::unique_ptr<Qel::IFileIO> OpenWrite(const char* name) {
    return std::unique_ptr<Qel::IFileIO>(Qel::FindFileOpenHook(Qel::kFileOpenWriteName)(name));
  }
  void InstallHooks() {
    set_->SetCurrent();
    ASSERT_TRUE(App::SetUpLayoutGraphics(true, {}));
  }

  vemra::testing::TempFolder folder_;
  vemra::testing::WorkingFolder here_{folder_.Path()};
  Brel::PackageKey key_;
  std::unique_ptr<Brel::PackageSet> set_;
  Bytes packed_, loose_;
};

TEST_F(LayoutFileIOTest, WithoutAPackageSetTheLibraryKeepsItsOwnOpeners) {
  ASSERT_TRUE(App::SetUpLayoutGraphics(false, {}));
  EXPECT_EQ(Qel::FindFileOpenHook(Qel::kFileOpenReadName), nullptr);
  EXPECT_EQ(Qel::FindFileOpenHook(Qel::kFileOpenWriteName), nullptr);

  InstallHooks();
  EXPECT_EQ(Qel::FindFileOpenHook(Qel::kFileOpenReadName), &App::OpenLayoutFileRead);
  EXPECT_EQ(Qel::FindFileOpenHook(Qel::kFileOpenWriteName), &App::OpenLayoutFileWrite);
  EXPECT_EQ(Qel::FindFileOpenHook("Function_FileOpen"), nullptr);
}

TEST_F(LayoutFileIOTest, ReadsPackageEntriesAndAllowedLooseFilesOnly) {
  InstallHooks();
  const std::string absolute = folder_ / "layout/Extra.lay";
  const struct {
    const char* name;
    const Bytes* content;  // null: the hook returns null
  } cases[] = {
      {"data\\doc.lay", &packed_},
      {"DATA/Doc.LAY", &packed_},
      {"layout\\extra.lay", &loose_},
      {"secret\\hidden.lay", nullptr},
      {"layout\\..\\secret\\hidden.lay", nullptr},
      {"layout\\missing.lay", nullptr},
      {absolute.c_str(), nullptr},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Qel::IFileIO> stream = OpenRead(c.name);
    if (c.content == nullptr) {
      EXPECT_EQ(stream, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(stream, nullptr) << c.name;
    EXPECT_EQ(stream->Size(), std::int64_t(c.content->size())) << c.name;
    EXPECT_EQ(ReadAll(*stream), *c.content) << c.name;
    EXPECT_FALSE(stream->Write("x", 1));
    void* handle = nullptr;
    EXPECT_FALSE(stream->QueryHandle(typeid(Qel::file_handle), &handle));
    EXPECT_EQ(handle, nullptr);
  }
}

TEST_F(LayoutFileIOTest, ReaderOpensNothingWithoutACurrentSet) {
  Qel::CFileIO_ReaderBR reader;
  EXPECT_FALSE(reader.Open("layout\\extra.lay"));
  EXPECT_EQ(reader.Size(), -1);
}

TEST_F(LayoutFileIOTest, WriterReplacesALongerFile) {
  InstallHooks();
  folder_.Write("save/doc.lay", PatternBytes(100, 5));
  std::unique_ptr<Qel::IFileIO> writer = OpenWrite("SAVE\\doc.lay");
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->Size(), 0);
  const Bytes document = PatternBytes(10, 6);
  EXPECT_TRUE(writer->Write(document.data(), 10));
  EXPECT_EQ(writer->Size(), 10);
  writer.reset();
  EXPECT_EQ(FileBytes(folder_.Path() / "save/doc.lay"), document);
}

// Names are engine names: `\` or `/`, any letter case for folders that exist, Shift-JIS bytes.
TEST_F(LayoutFileIOTest, WriterNamesCrossTheFileNameBoundary) {
  InstallHooks();
  std::filesystem::create_directories(folder_.Path() / "save/Sub");
  const struct {
    const char* name;
    const char* file;  // where it lands, below the game folder
  } cases[] = {
      {"save\\plain.lay", "save/plain.lay"},
      {"SAVE/sub\\Mixed.lay", "save/Sub/Mixed.lay"},
      {"save\\\x83\x65\x83\x58\x83\x67.lay", "save/\u30c6\u30b9\u30c8.lay"},  // katakana "tesuto"
  };
  for (const auto& c : cases) {
    std::unique_ptr<Qel::IFileIO> writer = OpenWrite(c.name);
    ASSERT_NE(writer, nullptr) << c.file;
    EXPECT_TRUE(writer->Write(c.file, 4));
    writer.reset();
    EXPECT_EQ(FileBytes(folder_.Path() / c.file), Bytes(c.file, c.file + 4)) << c.file;
  }
}

TEST_F(LayoutFileIOTest, WriterSeeksBackwardsFromTheCurrentPositionAndTheEnd) {
  InstallHooks();
  std::unique_ptr<Qel::IFileIO> writer = OpenWrite("save\\seek.lay");
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Write("0123456789", 10));
  EXPECT_EQ(writer->Seek(-4, 1), 6u);
  ASSERT_TRUE(writer->Write("ab", 2));
  EXPECT_EQ(writer->Seek(-1, 2), 9u);
  ASSERT_TRUE(writer->Write("Z", 1));
  EXPECT_EQ(writer->Seek(-11, 1), 0xFFFFFFFFu) << "before the start";
  EXPECT_EQ(writer->Seek(0, 3), 0xFFFFFFFFu) << "no such origin";
  EXPECT_EQ(writer->Seek(2, 0), 2u);
  ASSERT_TRUE(writer->Write("c", 1));
  writer.reset();
  EXPECT_EQ(FileBytes(folder_.Path() / "save/seek.lay"), TextBytes("01c345ab8Z"));
}

// A file-size limit makes the file take only part of a write.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previousSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previousSignal_);
  }

 private:
  rlimit previous_{};
  sighandler_t previousSignal_{};
};

TEST_F(LayoutFileIOTest, WriteIsFalseUnlessEveryByteReachedTheFile) {
  InstallHooks();
  std::unique_ptr<Qel::IFileIO> writer = OpenWrite("save\\short.lay");
  ASSERT_NE(writer, nullptr);
  const Bytes document = PatternBytes(100, 7);
  {
    FileSizeLimit limit(64);
    EXPECT_FALSE(writer->Write(document.data(), 100));
  }
  EXPECT_EQ(writer->Size(), 64);
  EXPECT_TRUE(writer->Write(document.data(), 0));

  // Not a regular file: nothing is written, and it says so.
  Qel::file_handle device("/dev/full", O_WRONLY, 0);
  ASSERT_TRUE(device.IsValid());
  EXPECT_EQ(device.Write(document.data(), 100), 0u);
}

TEST_F(LayoutFileIOTest, ClosedWriterHasNoSizeAndWritesNothing) {
  InstallHooks();
  std::unique_ptr<Qel::IFileIO> writer = OpenWrite("save\\closed.lay");
  ASSERT_NE(writer, nullptr);
  void* handle = nullptr;
  ASSERT_TRUE(writer->QueryHandle(typeid(Qel::file_handle), &handle));
  Qel::file_handle copy = *static_cast<Qel::file_handle*>(handle);
  writer->Close();
  EXPECT_EQ(writer->Size(), -1);
  EXPECT_FALSE(writer->Write("x", 1));
  EXPECT_EQ(writer->Seek(0, 0), 0xFFFFFFFFu);
  // A copy of the handle keeps the file open; the copy moved away from is left empty.
  EXPECT_EQ(copy.Write("kept", 4), 4u);
  Qel::file_handle moved = std::move(copy);
  EXPECT_FALSE(copy.IsValid());
  EXPECT_EQ(moved.Size(), 4);
}

TEST_F(LayoutFileIOTest, WritesThatLeaveTheGameFolderAreRefused) {
  InstallHooks();
  const std::string absolute = (folder_.Path() / "save/abs.lay").string();
  for (const char* name : {absolute.c_str(), "..\\escape.lay", "save\\..\\..\\escape.lay", "C:\\escape.lay",
                           "\\\\server\\escape.lay", ""}) {
    EXPECT_EQ(OpenWrite(name), nullptr) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "save/abs.lay"));
  EXPECT_FALSE(std::filesystem::exists(folder_.Path().parent_path() / "escape.lay"));
}

TEST_F(LayoutFileIOTest, ProgramFilesAreNeverOpenedForWriting) {
  InstallHooks();
  folder_.Write("vemra.pak", TextBytes("the package"));
  Brel::ProtectProgramFiles({folder_.Path() / "vemra.pak"});
  for (const char* name : {"vemra.pak", "VEMRA.PAK", ".\\vemra.pak", "save\\..\\Vemra.pak"}) {
    EXPECT_EQ(OpenWrite(name), nullptr) << name;
  }
  Brel::ProtectProgramFiles({});
  EXPECT_EQ(FileBytes(folder_.Path() / "vemra.pak"), TextBytes("the package"));
  EXPECT_NE(OpenWrite("save\\beside.lay"), nullptr);
}

}  // namespace
