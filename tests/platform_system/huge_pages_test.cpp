#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/system/huge_pages.h"

namespace vemra::platform {
namespace {

TEST(HugePagesTest, BlocksStartOnAHugePageAndHoldTheirWholeRoundedSize) {
  for (const std::size_t bytes : {std::size_t(1), kHugePageBytes, kHugePageBytes + 1}) {
    auto* block = static_cast<std::uint8_t*>(AllocateHugePages(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePageBytes, 0u) << bytes;
    const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    std::memset(block, 0x5A, rounded);  // the whole rounded size is the caller's (ASan checks)
    EXPECT_EQ(block[rounded - 1], 0x5A);
    FreeHugePages(block);
  }
}

// Small vectors take the heap; large ones huge pages; growing across the threshold and moving a
// vector's storage keep the bytes and free each block the way it was taken.
TEST(HugePagesTest, AllocatorServesVectorsBelowAndAboveAHugePage) {
  std::vector<std::uint8_t, HugePageAllocator<std::uint8_t>> bytes(1000, 7);
  bytes.resize(kHugePageBytes + 10, 9);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % kHugePageBytes, 0u);
  EXPECT_EQ(bytes[999], 7);
  EXPECT_EQ(bytes[kHugePageBytes + 9], 9);
  auto moved = std::move(bytes);
  EXPECT_EQ(moved[0], 7);
  moved.assign(16, 3);
  moved.shrink_to_fit();
  EXPECT_EQ(moved.size(), 16u);
  EXPECT_EQ(moved[15], 3);
}

}  // namespace
}  // namespace vemra::platform
