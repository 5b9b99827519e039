#include <gtest/gtest.h>

#include <cstddef>

#include "host/memory/allocator.h"
#include "host/memory/frame_allocator.h"
#include "host/memory/red_zones.h"
#include "host/memory/stack_allocator.h"

namespace Brel {
namespace {

// Writes one byte through a pointer the optimiser cannot reason about.
void Touch(void* block, std::ptrdiff_t offset) {
  volatile std::byte* bytes = static_cast<std::byte*>(block);
  bytes[offset] = std::byte{1};
}

class RedZoneTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!RedZones::kEnabled) GTEST_SKIP() << "red zones exist only in AddressSanitizer builds";
  }
};

TEST_F(RedZoneTest, OverrunsOutOfArenaBlocksAreReported) {
  struct Case {
    int arena;
    std::size_t bytes;
    std::size_t alignment;
    std::ptrdiff_t offset;
  };
  const Case cases[] = {
      {Allocator::kSystem, 100, 32, 100},  // one past the end, inside the heap's rounding
      {Allocator::kSystem, 96, 32, 96},    // one past the end of an exact fit
      {Allocator::kSystem, 64, 32, -1},    // one before the start
      {Allocator::kStl, 40, 128, 40},      // over-aligned
  };
  for (const Case& c : cases) {
    void* block = Allocator::Alloc(c.arena, c.bytes, c.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % c.alignment, 0u);
    Touch(block, 0);
    Touch(block, static_cast<std::ptrdiff_t>(c.bytes) - 1);
    EXPECT_DEATH(Touch(block, c.offset), "use-after-poison") << c.bytes << " at " << c.offset;
    Allocator::Free(block, c.arena);
  }
}

TEST_F(RedZoneTest, ScratchBytesPastTheNewestRequestAreReported) {
  ASSERT_TRUE(StackAllocator::Initialize(4096));
  void* first = StackAllocator::Push(40);
  ASSERT_NE(first, nullptr);
  Touch(first, 39);
  EXPECT_DEATH(Touch(first, 40), "use-after-poison");
  StackAllocator::Pop();
  EXPECT_DEATH(Touch(first, 0), "use-after-poison");  // popped
  StackAllocator::Finalize();

  ASSERT_TRUE(FrameAllocator::Initialize(4096));
  void* frame = FrameAllocator::Allocate(24, 8);
  ASSERT_NE(frame, nullptr);
  Touch(frame, 23);
  EXPECT_DEATH(Touch(frame, 24), "use-after-poison");
  FrameAllocator::Rewind();
  EXPECT_DEATH(Touch(frame, 0), "use-after-poison");  // rewound
  FrameAllocator::Finalize();
}

}  // namespace
}  // namespace Brel
