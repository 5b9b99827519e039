#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/memory_region.h"

namespace vemra::platform {
namespace {

TEST(MemoryRegionTest, PageSizeIsAPowerOfTwo) {
  const std::size_t page = PageSize();
  EXPECT_GE(page, 4096u);
  EXPECT_EQ(page & (page - 1), 0u);
}

TEST(MemoryRegionTest, ReserveRoundsUpToWholePages) {
  MemoryRegion region = MemoryRegion::Reserve(PageSize() + 1);
  ASSERT_TRUE(region);
  EXPECT_EQ(region.Size(), 2 * PageSize());
  EXPECT_TRUE(region.Contains(region.Base()));
  EXPECT_FALSE(region.Contains(region.Base() + region.Size()));
}

TEST(MemoryRegionTest, ReserveOfNothingGivesAnEmptyRegion) { EXPECT_FALSE(MemoryRegion::Reserve(0)); }

TEST(MemoryRegionTest, CommittedPagesHoldDataAndDecommitDropsIt) {
  const std::size_t page = PageSize();
  MemoryRegion region = MemoryRegion::Reserve(8 * page);
  ASSERT_TRUE(region);
  // An unaligned range commits every page it touches: here pages 1 and 2.
  ASSERT_TRUE(region.Commit(page + 10, page));
  std::byte* data = region.Base() + page;
  std::memset(data, 0xAB, 2 * page);
  EXPECT_EQ(data[2 * page - 1], std::byte{0xAB});

  ASSERT_TRUE(region.Decommit(page, 2 * page));
  ASSERT_TRUE(region.Commit(page, 2 * page));
  EXPECT_EQ(data[0], std::byte{0});
  EXPECT_EQ(data[2 * page - 1], std::byte{0});
}

TEST(MemoryRegionTest, RangesOutsideTheRegionAreRefused) {
  const std::size_t page = PageSize();
  MemoryRegion region = MemoryRegion::Reserve(4 * page);
  ASSERT_TRUE(region);
  EXPECT_FALSE(region.Commit(3 * page, 2 * page));
  EXPECT_FALSE(region.Commit(5 * page, 1));
  EXPECT_FALSE(region.Decommit(0, 5 * page));
  EXPECT_FALSE(MemoryRegion().Commit(0, 1));
}

TEST(MemoryRegionDeathTest, UncommittedPagesAreNotAccessible) {
  MemoryRegion region = MemoryRegion::Reserve(PageSize());
  ASSERT_TRUE(region);
  volatile std::byte* data = region.Base();
  EXPECT_DEATH(data[0] = std::byte{1}, "");
}

TEST(MemoryRegionTest, GrowInPlaceExtendsOrLeavesTheRegionUnchanged) {
  const std::size_t page = PageSize();
  MemoryRegion region = MemoryRegion::Reserve(4 * page);
  ASSERT_TRUE(region);
  std::byte* base = region.Base();
  if (region.GrowInPlace(page + 1)) {
    EXPECT_EQ(region.Size(), 6 * page);
    ASSERT_TRUE(region.Commit(4 * page, 2 * page));
    base[6 * page - 1] = std::byte{7};
    EXPECT_EQ(base[6 * page - 1], std::byte{7});
  } else {
    EXPECT_EQ(region.Size(), 4 * page);
  }
  EXPECT_EQ(region.Base(), base);
}

TEST(MemoryRegionTest, GrowInPlaceFailsWhenTheNextPagesAreTaken) {
  const std::size_t page = PageSize();
  MemoryRegion upper = MemoryRegion::Reserve(page);
  MemoryRegion lower = MemoryRegion::Reserve(page);
  ASSERT_TRUE(upper && lower);
  // Linux hands out anonymous mappings top-down, so the second one normally ends where the first begins.
  if (lower.Base() + lower.Size() != upper.Base()) GTEST_SKIP() << "mappings were not placed adjacently";
  EXPECT_FALSE(lower.GrowInPlace(page));
  EXPECT_EQ(lower.Size(), page);
  upper.Commit(0, page);
  upper.Base()[0] = std::byte{5};  // the neighbour is untouched by the failed attempt
  EXPECT_EQ(upper.Base()[0], std::byte{5});
}

TEST(MemoryRegionTest, MoveTransfersOwnership) {
  MemoryRegion region = MemoryRegion::Reserve(PageSize());
  std::byte* base = region.Base();
  MemoryRegion moved = std::move(region);
  EXPECT_FALSE(region);
  EXPECT_EQ(moved.Base(), base);
  moved.Release();
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace vemra::platform
