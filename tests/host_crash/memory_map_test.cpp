#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "host/crash/crash_text.h"
#include "host/crash/elf_symbol_table.h"
#include "host/crash/memory_prefix_read.h"
#include "host/crash/process_memory_map.h"
#include "platform/system/executable_path.h"

namespace {

[[gnu::noinline]] int LocalFunctionForSymbolLookup(int x) { return x * 3 + 1; }

// Two pages: the first readable and filled with a pattern, the second inaccessible.
class GuardedPages : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = std::size_t(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, page_ * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    base_ = static_cast<std::uint8_t*>(memory);
    for (std::size_t i = 0; i < page_; ++i) base_[i] = std::uint8_t(i * 7);
    ASSERT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
    map_ = std::make_unique<Brel::ProcessMemoryMap>();
    ASSERT_TRUE(map_->Read());
  }
  void TearDown() override { munmap(base_, page_ * 2); }

  std::size_t page_ = 0;
  std::uint8_t* base_ = nullptr;
  std::unique_ptr<Brel::ProcessMemoryMap> map_;
};

TEST_F(GuardedPages, ReadsStopAtTheFirstUnreadableByte) {
  std::uint8_t out[64];
  const auto at = [&](std::size_t offset) { return reinterpret_cast<std::uintptr_t>(base_ + offset); };
  EXPECT_EQ(Brel::ReadMemoryPrefix(at(100), out, 64, map_.get()), 64u);
  EXPECT_EQ(std::memcmp(out, base_ + 100, 64), 0);
  EXPECT_EQ(Brel::ReadMemoryPrefix(at(page_ - 10), out, 64, map_.get()), 10u);
  EXPECT_EQ(std::memcmp(out, base_ + page_ - 10, 10), 0);
  EXPECT_EQ(Brel::ReadMemoryPrefix(at(page_), out, 64, map_.get()), 0u);
  EXPECT_EQ(Brel::ReadMemoryPrefix(0, out, 64, map_.get()), 0u);
  EXPECT_EQ(Brel::ReadMemoryPrefix(~std::uintptr_t(0) - 10, out, 64, map_.get()), 0u);

  EXPECT_TRUE(map_->IsReadable(at(0), page_));
  EXPECT_FALSE(map_->IsReadable(at(page_ - 1), 2));
  EXPECT_FALSE(map_->IsReadable(0, 1));
}

TEST(ProcessMemoryMapTest, FindsTheLoadedImageOfTheExecutableOnly) {
  auto map = std::make_unique<Brel::ProcessMemoryMap>();
  ASSERT_TRUE(map->Read());
  // A second mapping of the executable's file (as the symbol table makes) is not part of the image.
  Brel::ElfSymbolTable table;
  ASSERT_TRUE(table.Open(vemra::platform::ExecutablePath().c_str(), Brel::ExecutableLoadBias()));
  auto withFileMapped = std::make_unique<Brel::ProcessMemoryMap>();
  ASSERT_TRUE(withFileMapped->Read());

  const auto code = reinterpret_cast<std::uintptr_t>(&LocalFunctionForSymbolLookup);
  Brel::ProcessMemoryMap::Module before, after;
  ASSERT_TRUE(map->FindModule(code, before));
  ASSERT_TRUE(withFileMapped->FindModule(code, after));
  EXPECT_EQ(Brel::BaseNameOf(before.path), vemra::platform::ExecutablePath().filename().string());
  EXPECT_EQ(after.first, before.first);
  EXPECT_EQ(after.last, before.last);
  EXPECT_LE(before.first, code);
  EXPECT_GE(before.last, code);

  int onTheStack = 0;
  Brel::ProcessMemoryMap::Module none;
  EXPECT_FALSE(map->FindModule(reinterpret_cast<std::uintptr_t>(&onTheStack), none));
}

TEST(ElfSymbolTableTest, NamesFunctionsTheDynamicTableDoesNotExport) {
  Brel::ElfSymbolTable table;
  ASSERT_TRUE(table.Open(vemra::platform::ExecutablePath().c_str(), Brel::ExecutableLoadBias()));
  const auto start = reinterpret_cast<std::uintptr_t>(&LocalFunctionForSymbolLookup);
  Brel::ElfSymbolTable::Symbol symbol;
  ASSERT_TRUE(table.Find(start + 1, symbol));
  EXPECT_NE(symbol.name.find("LocalFunctionForSymbolLookup"), std::string_view::npos) << symbol.name;
  EXPECT_EQ(symbol.address, start);

  static int data = 0;
  EXPECT_FALSE(table.Find(reinterpret_cast<std::uintptr_t>(&data), symbol));
  EXPECT_FALSE(Brel::ElfSymbolTable().Find(start, symbol));

  char notElf[] = "/tmp/vemra_not_elf_XXXXXX";
  const int fd = mkstemp(notElf);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "not an ELF file at all, just text long enough for a header.....", 64), 64);
  close(fd);
  EXPECT_FALSE(table.Open(notElf, 0));
  EXPECT_FALSE(table.Find(start, symbol));
  unlink(notElf);
}

}  // namespace
