#include "host/package/package_index.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "support/host/file_fixtures.h"
#include "host/files/zlib_buffer.h"
#include "host/package/package_format.h"

// Every allocation through the global operator new is counted, so a test can bound the bytes a load
// asks for. The counting replacement serves the whole program and otherwise behaves as the default.
namespace {
std::atomic<std::uint64_t> allocatedBytes{0};
}  // namespace

void* operator new(std::size_t size) {
  allocatedBytes.fetch_add(size, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using vemra::testing::Bytes;

constexpr std::uint32_t kFolderHash = 0x1234abcd;

void AppendBlock(Bytes& image, const Bytes& payload) {
  const Bytes block = vemra::pak::EncipherBlock(vemra::testing::TestKey(), payload);
  image.insert(image.end(), block.begin(), block.end());
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
  Bytes payload(4 * words.size());
  std::size_t at = 0;
  for (std::uint32_t word : words) Brel::StoreU32(payload.data() + 4 * at++, word);
  return payload;
}

// A package signed with the test key whose one folder says it holds `fileCount` files and whose name
// list is `names` (zero-terminated names back to back), followed by one empty entry.
Bytes PackageWithNames(const std::string& names, std::uint32_t fileCount) {
  const std::uint32_t blockSize = vemra::testing::TestKey().blockSize;
  const std::uint32_t chunk = Brel::NameBlockPayloadSize(blockSize);
  Bytes packed(names.size() / 256 + 1024);
  packed.resize(Brel::ZCompress(names.data(), static_cast<std::uint32_t>(names.size()), packed.data(),
                                static_cast<std::uint32_t>(packed.size())));
  EXPECT_FALSE(packed.empty());
  const std::uint32_t nameBlocks = static_cast<std::uint32_t>((packed.size() + chunk - 1) / chunk);
  packed.resize(std::size_t(nameBlocks) * chunk);

  Bytes image(Brel::kPackageMagic, Brel::kPackageMagic + sizeof Brel::kPackageMagic);
  image.push_back(0);
  AppendBlock(image, Words({1}));
  AppendBlock(image, Words({kFolderHash, fileCount}));
  AppendBlock(image, Words({static_cast<std::uint32_t>(packed.size()),
                            static_cast<std::uint32_t>(names.size()), nameBlocks}));
  for (std::uint32_t i = 0; i < nameBlocks; ++i)
    AppendBlock(image, Bytes(packed.begin() + i * chunk, packed.begin() + (i + 1) * chunk));
  AppendBlock(image, Words({1}));
  for (std::size_t size : {8, 8, 16}) AppendBlock(image, Bytes(size));  // size 0 at offset 0, key 0
  return image;
}

std::optional<Brel::PackageIndex> ReadIndex(const vemra::testing::TempFolder& folder, const Bytes& image,
                                            std::uint64_t* bytesAsked = nullptr) {
  Brel::FileReader file;
  EXPECT_TRUE(file.Open(folder.Write("crafted.pak", image)));
  const std::uint64_t before = allocatedBytes.load();
  std::optional<Brel::PackageIndex> index =
      Brel::ReadPackageIndex(file, vemra::testing::TestKey().PublicKey());
  if (bytesAsked != nullptr) *bytesAsked = allocatedBytes.load() - before;
  return index;
}

TEST(PackageIndex, NamesMatchingTheFolderCountsLoadInOrder) {
  vemra::testing::TempFolder folder;
  std::uint64_t bytesAsked = 0;
  const std::optional<Brel::PackageIndex> index =
      ReadIndex(folder, PackageWithNames(std::string("title.nut\0hero.png\0a\0", 21), 3), &bytesAsked);
  ASSERT_TRUE(index.has_value());
  EXPECT_GE(bytesAsked, 3 * sizeof(std::string));  // the counter the refusal test relies on sees the load
  EXPECT_EQ(index->folders.at(kFolderHash), (std::vector<std::string>{"title.nut", "hero.png", "a"}));
  EXPECT_EQ(index->entries.size(), 1u);
}

// A few kilobytes of index that inflate to millions of names while the folders ask for three: the
// load is refused having asked for little more than the inflated list. Any per-name record built
// before the counts are compared (a string, even a pointer and length) would take several times the
// list, so the bound cannot hold then.
TEST(PackageIndex, FarMoreNamesThanTheFoldersAskForAreRefusedWithoutBuildingThem) {
  constexpr std::size_t kNames = std::size_t(1) << 22;
  struct Case {
    const char* what;
    std::string names;
  };
  std::string oneLetter;
  oneLetter.reserve(2 * kNames);
  for (std::size_t i = 0; i < kNames; ++i) oneLetter.append("a", 2);
  const Case cases[] = {{"one-letter names", oneLetter}, {"empty names", std::string(kNames, '\0')}};

  vemra::testing::TempFolder folder;
  for (const Case& c : cases) {
    const Bytes image = PackageWithNames(c.names, 3);
    EXPECT_LT(image.size(), 32u * 1024) << c.what;
    std::uint64_t bytesAsked = 0;
    EXPECT_FALSE(ReadIndex(folder, image, &bytesAsked).has_value()) << c.what;
    EXPECT_LT(bytesAsked, c.names.size() + (1u << 20)) << c.what;
  }
}

}  // namespace
