#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/memory/allocator.h"

namespace Brel {
namespace {

struct InfoFigures {
  long total = -1, freeBytes = -1, usedBytes = -1;
};

// Reads the three figures back and checks the line is exactly the report format with them.
InfoFigures ParseInfoLine(int arena, const char* name) {
  const std::string line = Allocator::InfoLine(arena);
  InfoFigures figures;
  char parsedName[64] = {};
  const int fields = std::sscanf(line.c_str(), "Allocator::Info[%63[^]]] total %ld / free %ld / use %ld",
                                 parsedName, &figures.total, &figures.freeBytes, &figures.usedBytes);
  char expected[1024];
  std::snprintf(expected, sizeof expected, "Allocator::Info[%s] total %ld / free %ld / use %ld\n", name,
                figures.total, figures.freeBytes, figures.usedBytes);
  if (fields != 4 || line != expected) {
    ADD_FAILURE() << "unexpected report line: " << line;
    return {};
  }
  return figures;
}

TEST(ArenaTest, BothArenasExistWithTheirConfiguredSizes) {
  ASSERT_TRUE(Allocator::Ready());
  EXPECT_STREQ(Allocator::Arena(Allocator::kSystem).name, "system");
  EXPECT_STREQ(Allocator::Arena(Allocator::kStl).name, "stl");
  // The total is the held address space: the configured size and the heap's own pages, and it is
  // exactly what is free plus what is used.
  const struct {
    int arena;
    const char* name;
    long configured;
  } arenas[] = {{Allocator::kSystem, "system", 134217728}, {Allocator::kStl, "stl", 33554432}};
  for (const auto& a : arenas) {
    const InfoFigures figures = ParseInfoLine(a.arena, a.name);
    EXPECT_GE(figures.total, a.configured) << a.name;
    EXPECT_LE(figures.total, a.configured + 65536) << a.name;
    EXPECT_EQ(figures.freeBytes + figures.usedBytes, figures.total) << a.name;
    EXPECT_GT(figures.usedBytes, 0) << a.name;
  }
}

TEST(ArenaTest, InfoPrintsOneLinePerArenaToStandardOutput) {
  testing::internal::CaptureStdout();
  Allocator::Info();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, Allocator::InfoLine(Allocator::kSystem) + Allocator::InfoLine(Allocator::kStl));
}

TEST(ArenaTest, AllocationsShowInTheReportAndAreAligned) {
  const long usedBefore = ParseInfoLine(Allocator::kSystem, "system").usedBytes;
  void* plain = Allocator::Alloc(Allocator::kSystem, 1000);
  void* aligned = Allocator::Alloc(Allocator::kSystem, 1000, 4096);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plain) % 32, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 4096, 0u);
  EXPECT_GE(ParseInfoLine(Allocator::kSystem, "system").usedBytes, usedBefore + 2 * 1024);
  Allocator::Free(plain, Allocator::kSystem);
  Allocator::Free(aligned, Allocator::kSystem);
  EXPECT_EQ(ParseInfoLine(Allocator::kSystem, "system").usedBytes, usedBefore);
}

TEST(ArenaTest, IndexNamingNoArenaIsRefused) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Allocator::Alloc(2, 100), nullptr);
  EXPECT_EQ(Allocator::Alloc(-1, 100), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no arena"), std::string::npos);
}

TEST(ArenaTest, FreeOfNullDoesNothing) {
  const long usedBefore = ParseInfoLine(Allocator::kStl, "stl").usedBytes;
  Allocator::Free(nullptr, Allocator::kStl);
  EXPECT_EQ(ParseInfoLine(Allocator::kStl, "stl").usedBytes, usedBefore);
}

TEST(ArenaTest, SystemArenaServesMoreThanItsConfiguredSize) {
  std::vector<void*> blocks;
  const std::size_t blockSize = 200 * 1024;  // below the own-mapping threshold: served by segments
  for (std::size_t total = 0; total < 160u * 1024 * 1024; total += blockSize) {
    void* block = Allocator::Alloc(Allocator::kSystem, blockSize);
    ASSERT_NE(block, nullptr) << total;
    blocks.push_back(block);
  }
  {
    std::lock_guard lock(Allocator::Arena(Allocator::kSystem).mutex);
    EXPECT_FALSE(
        Allocator::Arena(Allocator::kSystem).heap->HasOwnMapping(Allocator::HeapBlockOf(blocks.back())));
    EXPECT_TRUE(Allocator::Arena(Allocator::kSystem).heap->Verify());
  }
  for (void* block : blocks) Allocator::Free(block, Allocator::kSystem);
}

}  // namespace
}  // namespace Brel
