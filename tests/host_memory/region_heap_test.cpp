#include "host/memory/region_heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace Brel {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

bool IsAligned(const void* block, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

class RegionHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap_ = RegionHeap::Create(kMiB);
    ASSERT_NE(heap_, nullptr);
  }
  void TearDown() override {
    for (void* address : blockers_) munmap(address, 4096);
    RegionHeap::Destroy(heap_);
  }

  // Takes the page after a segment so the heap cannot grow that segment in place.
  bool BlockGrowthAfter(std::size_t segmentIndex) {
    void* wanted = const_cast<std::byte*>(heap_->SegmentEnd(segmentIndex));
    void* got = mmap(wanted, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) return errno == EEXIST;  // something else already lives there
    blockers_.push_back(got);
    return got == wanted;
  }

  RegionHeap* heap_ = nullptr;
  std::vector<void*> blockers_;
};

TEST_F(RegionHeapTest, RequestsOccupyTheirSizePlusATagRoundedTo32) {
  struct Case {
    std::size_t request, occupied;
  };
  const Case cases[] = {{0, 32},  {1, 32},    {28, 32},   {29, 64},    {60, 64},
                        {61, 96}, {220, 224}, {221, 256}, {4096, 4128}};
  for (const Case& c : cases) {
    EXPECT_EQ(RegionHeap::OccupiedSize(c.request), c.occupied) << c.request;
    const std::size_t usedBefore = heap_->GetInfo().usedBytes;
    void* block = heap_->Malloc(c.request);
    ASSERT_NE(block, nullptr) << c.request;
    EXPECT_TRUE(IsAligned(block, 32)) << c.request;
    EXPECT_EQ(heap_->OccupiedSizeOf(block), c.occupied) << c.request;
    EXPECT_EQ(heap_->GetInfo().usedBytes - usedBefore, c.occupied) << c.request;
    std::memset(block, 0xEE, c.request);  // the whole request is writable
  }
  EXPECT_TRUE(heap_->Verify());
}

TEST_F(RegionHeapTest, InfoAccountsForEveryByte) {
  const RegionHeapInfo fresh = heap_->GetInfo();
  EXPECT_GE(fresh.footprint, kMiB);
  EXPECT_GE(fresh.freeBytes, kMiB);
  EXPECT_EQ(fresh.footprint, fresh.freeBytes + fresh.usedBytes);
  void* block = heap_->Malloc(1000);
  heap_->Free(block);
  const RegionHeapInfo after = heap_->GetInfo();
  EXPECT_EQ(after.freeBytes, fresh.freeBytes);
  EXPECT_EQ(after.usedBytes, fresh.usedBytes);
}

TEST_F(RegionHeapTest, OversizedRequestsFail) {
  EXPECT_EQ(heap_->Malloc(0xFFFFFF80u), nullptr);
  EXPECT_EQ(heap_->Malloc(SIZE_MAX), nullptr);
  EXPECT_EQ(heap_->Memalign(4096, 0xFFFFFF00u), nullptr);
  EXPECT_TRUE(heap_->Verify());
}

TEST_F(RegionHeapTest, NeighboursCoalesceWhicheverOrderTheyAreFreed) {
  const std::size_t usedBefore = heap_->GetInfo().usedBytes;
  void* a = heap_->Malloc(1000);
  void* b = heap_->Malloc(2000);
  void* c = heap_->Malloc(3000);
  void* guard = heap_->Malloc(10);  // keeps c from merging into the top
  heap_->Free(a);
  heap_->Free(c);
  heap_->Free(b);  // joins a and c into one chunk
  ASSERT_TRUE(heap_->Verify());
  void* joined = heap_->Malloc(1000 + 2000 + 3000);
  EXPECT_EQ(joined, a);
  heap_->Free(joined);
  heap_->Free(guard);
  EXPECT_EQ(heap_->GetInfo().usedBytes, usedBefore);
  EXPECT_TRUE(heap_->Verify());
}

TEST_F(RegionHeapTest, FreedChunkIsReusedForTheSameSize) {
  void* first = heap_->Malloc(100);
  void* guard = heap_->Malloc(100);
  heap_->Free(first);
  EXPECT_EQ(heap_->Malloc(100), first);
  heap_->Free(guard);
}

// Whether the sizes share a bin or not, a request takes the smallest free chunk that fits.
TEST_F(RegionHeapTest, RequestTakesTheSmallestFreeChunkThatFits) {
  std::vector<void*> guards;
  auto isolated = [&](std::size_t bytes) {
    void* block = heap_->Malloc(bytes);
    guards.push_back(heap_->Malloc(10));  // keeps the block from merging with its neighbours
    return block;
  };
  void* small = isolated(1000);
  void* large = isolated(3000);
  void* middle = isolated(1500);
  void* huge = isolated(20000);
  void* big = isolated(9000);
  for (void* block : {small, large, middle, huge, big}) heap_->Free(block);
  EXPECT_EQ(heap_->Malloc(1200), middle);
  EXPECT_EQ(heap_->Malloc(900), small);
  EXPECT_EQ(heap_->Malloc(2000), large);
  EXPECT_EQ(heap_->Malloc(8500), big);
  EXPECT_EQ(heap_->Malloc(4000), huge);  // split from the only chunk left that fits
  EXPECT_TRUE(heap_->Verify());
}

TEST_F(RegionHeapTest, MemalignPlacesBlocksOnTheBoundary) {
  std::vector<void*> blocks;
  for (std::size_t alignment : {16u, 32u, 64u, 100u, 128u, 4096u, 65536u}) {
    for (std::size_t bytes : {1u, 200u, 5000u}) {
      void* block = heap_->Memalign(alignment, bytes);
      ASSERT_NE(block, nullptr);
      const std::size_t effective = alignment == 100 ? 128 : std::max<std::size_t>(alignment, 32);
      EXPECT_TRUE(IsAligned(block, effective)) << alignment << " " << bytes;
      std::memset(block, 0x5A, bytes);
      blocks.push_back(block);
    }
  }
  ASSERT_TRUE(heap_->Verify());
  for (void* block : blocks) heap_->Free(block);
  EXPECT_TRUE(heap_->Verify());
}

TEST_F(RegionHeapTest, LargeRequestIsCarvedFromTheRegionWhileItHasRoom) {
  void* inside = heap_->Malloc(300 * 1024);
  ASSERT_NE(inside, nullptr);
  EXPECT_FALSE(heap_->HasOwnMapping(inside));
  EXPECT_EQ(heap_->OwnMappingCount(), 0u);
  heap_->Free(inside);
}

TEST_F(RegionHeapTest, LargeRequestGetsItsOwnMappingOnceTheRegionIsFull) {
  void* filler = heap_->Malloc(kMiB - 64 * 1024);
  ASSERT_NE(filler, nullptr);
  const RegionHeapInfo before = heap_->GetInfo();
  void* large = heap_->Malloc(300 * 1024);
  ASSERT_NE(large, nullptr);
  EXPECT_TRUE(heap_->HasOwnMapping(large));
  EXPECT_TRUE(IsAligned(large, 32));
  EXPECT_EQ(heap_->OccupiedSizeOf(large), RegionHeap::OccupiedSize(300 * 1024));
  std::memset(large, 1, 300 * 1024);
  EXPECT_EQ(heap_->OwnMappingCount(), 1u);
  EXPECT_GE(heap_->GetInfo().footprint, before.footprint + 300 * 1024);

  void* alignedLarge = heap_->Memalign(65536, 400 * 1024);
  ASSERT_NE(alignedLarge, nullptr);
  EXPECT_TRUE(IsAligned(alignedLarge, 65536));
  EXPECT_EQ(heap_->OwnMappingCount(), 2u);

  heap_->Free(large);
  heap_->Free(alignedLarge);
  EXPECT_EQ(heap_->OwnMappingCount(), 0u);
  EXPECT_EQ(heap_->GetInfo().footprint, before.footprint);
  heap_->Free(filler);
  EXPECT_TRUE(heap_->Verify());
}

TEST_F(RegionHeapTest, SmallRequestsGrowTheHeapPastItsCapacity) {
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 40; ++i) {  // 4 MB in blocks below the own-mapping threshold
    auto* block = static_cast<unsigned char*>(heap_->Malloc(100 * 1024));
    ASSERT_NE(block, nullptr) << i;
    EXPECT_FALSE(heap_->HasOwnMapping(block));
    std::memset(block, i, 100 * 1024);
    blocks.push_back(block);
  }
  EXPECT_GT(heap_->GetInfo().footprint, 4 * kMiB);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(blocks[i][100 * 1024 - 1], i);  // no two blocks overlap
  }
  ASSERT_TRUE(heap_->Verify());
  for (unsigned char* block : blocks) heap_->Free(block);
  EXPECT_TRUE(heap_->Verify());
}

TEST_F(RegionHeapTest, NewSegmentWhenTheRegionCannotGrowInPlaceAndReleaseOnceUnused) {
  if (!BlockGrowthAfter(0)) GTEST_SKIP() << "address space after the region is taken";
  std::vector<void*> first, second;
  while (heap_->SegmentCount() < 2) first.push_back(heap_->Malloc(200 * 1024));
  if (!BlockGrowthAfter(1)) GTEST_SKIP() << "address space after the segment is taken";
  while (heap_->SegmentCount() < 3) second.push_back(heap_->Malloc(200 * 1024));
  ASSERT_TRUE(heap_->Verify());

  // The older extra segment holds blocks from `first`'s tail; free everything but the initial region's.
  for (void* block : second) heap_->Free(block);
  for (std::size_t i = 1; i < first.size(); ++i) heap_->Free(first[i]);
  ASSERT_TRUE(heap_->Verify());
  heap_->ReleaseUnusedSegments();
  EXPECT_EQ(heap_->SegmentCount(), 2u);  // the extra segment not holding the top went back
  EXPECT_TRUE(heap_->Verify());
  heap_->Free(first[0]);
  EXPECT_TRUE(heap_->Verify());
}

TEST_F(RegionHeapTest, UnusedSegmentsGoBackAfterManyFrees) {
  if (!BlockGrowthAfter(0)) GTEST_SKIP() << "address space after the region is taken";
  std::vector<void*> blocks;
  while (heap_->SegmentCount() < 2) blocks.push_back(heap_->Malloc(200 * 1024));
  if (!BlockGrowthAfter(1)) GTEST_SKIP() << "address space after the segment is taken";
  while (heap_->SegmentCount() < 3) blocks.push_back(heap_->Malloc(200 * 1024));
  for (std::size_t i = 1; i < blocks.size(); ++i) heap_->Free(blocks[i]);
  ASSERT_EQ(heap_->SegmentCount(), 3u);
  for (unsigned i = 0; i < RegionHeap::kFreesPerReleaseCheck; ++i) heap_->Free(heap_->Malloc(16));
  EXPECT_EQ(heap_->SegmentCount(), 2u);
  heap_->Free(blocks[0]);
  EXPECT_TRUE(heap_->Verify());
}

TEST(RegionHeapTrimTest, FreeMemoryAtTheEndIsDecommitted) {
  RegionHeap* heap = RegionHeap::Create(16 * kMiB);
  ASSERT_NE(heap, nullptr);
  const std::size_t committedAtStart = heap->CommittedBytes();
  EXPECT_LT(committedAtStart, kMiB);  // committed as it is carved, not all at once
  std::vector<void*> blocks;
  for (int i = 0; i < 128; ++i) blocks.push_back(heap->Malloc(64 * 1024));
  EXPECT_GE(heap->CommittedBytes(), 8 * kMiB);
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) heap->Free(*it);
  EXPECT_LE(heap->CommittedBytes(),
            committedAtStart + RegionHeap::kTrimThreshold + RegionHeap::kSegmentGranularity);
  // Decommitted pages come back when needed.
  void* again = heap->Malloc(4 * kMiB - 64);
  ASSERT_NE(again, nullptr);
  std::memset(again, 3, 4 * kMiB - 64);
  heap->Free(again);
  EXPECT_TRUE(heap->Verify());
  RegionHeap::Destroy(heap);
}

TEST(RegionHeapCreateTest, CapacityOutOfRangeIsRefused) {
  EXPECT_EQ(RegionHeap::Create(0), nullptr);
  EXPECT_EQ(RegionHeap::Create(RegionHeap::kLargestCapacity + 1), nullptr);
}

// Random mixed workload: every block carries a fill pattern that must survive until it is freed, so any
// overlap or tag damage shows up, and the heap's own walk must agree with its free lists throughout.
TEST_F(RegionHeapTest, RandomWorkloadKeepsBlocksIntactAndTagsConsistent) {
  struct Live {
    unsigned char* block;
    std::size_t size;
    unsigned char fill;
  };
  std::mt19937 random(1234);
  std::vector<Live> live;
  auto freeOne = [&](std::size_t index) {
    Live item = live[index];
    for (std::size_t i = 0; i < item.size; i += 97) {
      ASSERT_EQ(item.block[i], item.fill);
    }
    if (item.size) {
      ASSERT_EQ(item.block[item.size - 1], item.fill);
    }
    heap_->Free(item.block);
    live[index] = live.back();
    live.pop_back();
  };
  for (int step = 0; step < 20000; ++step) {
    if (!live.empty() && random() % 100 < 45) {
      freeOne(random() % live.size());
    } else {
      const std::size_t size = random() % 8 == 0 ? random() % 300000 : random() % 5000;
      const bool aligned = random() % 16 == 0;
      auto* block = static_cast<unsigned char*>(aligned ? heap_->Memalign(256, size) : heap_->Malloc(size));
      ASSERT_NE(block, nullptr);
      ASSERT_TRUE(IsAligned(block, aligned ? 256 : 32));
      const auto fill = static_cast<unsigned char>(step);
      std::memset(block, fill, size);
      live.push_back({block, size, fill});
    }
    if (step % 2000 == 0) {
      ASSERT_TRUE(heap_->Verify()) << step;
    }
  }
  while (!live.empty()) freeOne(live.size() - 1);
  EXPECT_TRUE(heap_->Verify());
  EXPECT_EQ(heap_->OwnMappingCount(), 0u);
}

TEST_F(RegionHeapTest, FreeOfNullDoesNothing) {
  const RegionHeapInfo before = heap_->GetInfo();
  heap_->Free(nullptr);
  EXPECT_EQ(heap_->GetInfo().usedBytes, before.usedBytes);
}

using RegionHeapDeathTest = RegionHeapTest;

TEST_F(RegionHeapDeathTest, DoubleFreeAborts) {
  void* block = heap_->Malloc(64);
  void* guard = heap_->Malloc(64);
  heap_->Free(block);
  EXPECT_DEATH(heap_->Free(block), "freed twice");
  heap_->Free(guard);
}

TEST_F(RegionHeapDeathTest, ForeignPointerAborts) {
  alignas(32) static unsigned char outside[64];
  EXPECT_DEATH(heap_->Free(outside + 32), "did not hand out|tag damaged|freed twice");
}

}  // namespace
}  // namespace Brel
