#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "host/memory/allocator.h"
#include "host/memory/frame_allocator.h"
#include "host/memory/stack_allocator.h"
#include "support/thread_state.h"

namespace Brel {
namespace {

class FrameAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FrameAllocator::Initialize(4096)); }
  void TearDown() override { FrameAllocator::Finalize(); }
};

TEST_F(FrameAllocatorTest, AllocationsAdvanceByExactlyTheirSize) {
  std::byte* base = FrameAllocator::Base();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % 32, 0u);
  EXPECT_EQ(FrameAllocator::Allocate(3), base);
  EXPECT_EQ(FrameAllocator::Allocate(5), base + 3);
  EXPECT_EQ(FrameAllocator::Cursor(), base + 8);
}

TEST_F(FrameAllocatorTest, RewindStartsAgainAtTheBase) {
  FrameAllocator::Allocate(100);
  FrameAllocator::Rewind();
  EXPECT_EQ(FrameAllocator::Allocate(10), FrameAllocator::Base());
}

TEST_F(FrameAllocatorTest, RequestPastTheEndFailsWithoutMovingTheCursor) {
  ASSERT_NE(FrameAllocator::Allocate(4000), nullptr);
  std::byte* cursor = FrameAllocator::Cursor();
  testing::internal::CaptureStderr();
  EXPECT_EQ(FrameAllocator::Allocate(97), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("FrameAllocator"), std::string::npos);
  EXPECT_EQ(FrameAllocator::Cursor(), cursor);
  EXPECT_NE(FrameAllocator::Allocate(96), nullptr);  // exactly what is left still fits
}

TEST_F(FrameAllocatorTest, ContainersGetAlignedStorage) {
  FrameAllocator::Allocate(3);
  std::vector<double, PerFrameAllocator<double>> values;
  values.reserve(8);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % alignof(double), 0u);
  for (int i = 0; i < 8; ++i) values.push_back(i);
  EXPECT_EQ(values[7], 7.0);
  std::vector<double, PerFrameAllocator<double>> tooMany;
  EXPECT_THROW(tooMany.reserve(10000), std::bad_alloc);
}

std::size_t SystemArenaUsedBytes() {
  Allocator& arena = Allocator::Arena(Allocator::kSystem);
  std::lock_guard lock(arena.mutex);
  return arena.heap->GetInfo().usedBytes;
}

TEST(ScratchLifetimeTest, BlocksComeFromTheSystemArenaAndGoBack) {
  const std::size_t usedBefore = SystemArenaUsedBytes();
  ASSERT_TRUE(FrameAllocator::Initialize(FrameAllocator::kDefaultSize));
  ASSERT_TRUE(StackAllocator::Initialize(StackAllocator::kDefaultSize));
  EXPECT_GE(SystemArenaUsedBytes(), usedBefore + FrameAllocator::kDefaultSize + StackAllocator::kDefaultSize);
  StackAllocator::Finalize();
  FrameAllocator::Finalize();
  EXPECT_EQ(SystemArenaUsedBytes(), usedBefore);
  EXPECT_EQ(StackAllocator::Base(), nullptr);
}

TEST(FrameAllocatorLifetimeTest, NoBlockBeforeInitializeOrAfterFinalize) {
  FrameAllocator::Finalize();
  EXPECT_EQ(FrameAllocator::Base(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(FrameAllocator::Allocate(1), nullptr);
  testing::internal::GetCapturedStderr();
}

class StackAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StackAllocator::Initialize(4096)); }
  void TearDown() override { StackAllocator::Finalize(); }
};

TEST_F(StackAllocatorTest, PushAdvancesByTheSizeRoundedTo32) {
  struct Case {
    std::size_t size, advance;
  };
  const Case cases[] = {{0, 0}, {1, 32}, {32, 32}, {33, 64}, {100, 128}};
  for (const Case& c : cases) {
    std::byte* before = StackAllocator::Cursor();
    EXPECT_EQ(StackAllocator::Push(c.size), before) << c.size;
    EXPECT_EQ(StackAllocator::Cursor() - before, static_cast<std::ptrdiff_t>(c.advance)) << c.size;
    StackAllocator::Pop();
    EXPECT_EQ(StackAllocator::Cursor(), before);
  }
}

TEST_F(StackAllocatorTest, NestedPushesPopBackToTheStart) {
  std::byte* start = StackAllocator::Cursor();
  void* outer = StackAllocator::Push(100);
  void* inner = StackAllocator::Push(50);
  EXPECT_EQ(inner, static_cast<std::byte*>(outer) + 128);
  EXPECT_EQ(StackAllocator::GetMarks(), (std::vector<std::byte*>{start, start + 128}));
  StackAllocator::Pop();
  EXPECT_EQ(StackAllocator::Cursor(), start + 128);
  StackAllocator::Pop();
  EXPECT_EQ(StackAllocator::Cursor(), start);
  EXPECT_TRUE(StackAllocator::GetMarks().empty());
}

TEST_F(StackAllocatorTest, PushThatDoesNotFitFailsAndIsStillPopped) {
  std::byte* start = StackAllocator::Cursor();
  ASSERT_NE(StackAllocator::Push(4000), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(StackAllocator::Push(97), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("StackAllocator"), std::string::npos);
  EXPECT_EQ(StackAllocator::GetMarks().size(), 2u);
  StackAllocator::Pop();  // the failed push
  StackAllocator::Pop();
  EXPECT_EQ(StackAllocator::Cursor(), start);
}

TEST_F(StackAllocatorTest, PopWithoutAMarkChangesNothing) {
  std::byte* start = StackAllocator::Cursor();
  testing::internal::CaptureStderr();
  StackAllocator::Pop();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("StackAllocator"), std::string::npos);
  EXPECT_EQ(StackAllocator::Cursor(), start);
}

TEST_F(StackAllocatorTest, ClearMarksKeepsTheCursor) {
  StackAllocator::Push(64);
  std::byte* cursor = StackAllocator::Cursor();
  StackAllocator::ClearMarks();
  EXPECT_TRUE(StackAllocator::GetMarks().empty());
  EXPECT_EQ(StackAllocator::Cursor(), cursor);
}

// A second thread's push must wait for the first thread's buffer to be popped: had it not waited, it
// would have been handed the memory after the first buffer instead of the same, released, memory.
TEST_F(StackAllocatorTest, SecondThreadWaitsUntilTheFirstHasPoppedEverything) {
  std::byte* start = StackAllocator::Cursor();
  void* mine = StackAllocator::Push(256);
  std::atomic<void*> theirs{nullptr};
  std::promise<pid_t> pushing;
  std::thread other([&] {
    pushing.set_value(vemra::testing::CurrentThreadId());
    theirs = StackAllocator::Push(64);
    StackAllocator::Pop();
  });
  // Asleep after announcing its push: it waits inside the push.
  EXPECT_TRUE(vemra::testing::WaitUntilAsleep(pushing.get_future().get()));
  EXPECT_EQ(theirs.load(), nullptr);
  std::memset(mine, 0x11, 256);
  StackAllocator::Pop();
  other.join();
  EXPECT_EQ(theirs.load(), start);
  EXPECT_EQ(StackAllocator::Cursor(), start);
}

}  // namespace
}  // namespace Brel
