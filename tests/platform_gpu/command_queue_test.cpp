// The render thread's command queue: what a caller on another thread may publish.

#include "platform/gpu/threaded/command_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vemra::gpu::threaded {
namespace {

TEST(CommandQueueTest, FlushIfWriterPublishesOnlyOnTheWritingThread) {
  CommandQueue queue(size_t(1) << 16);
  int ran = 0;
  queue.Push([&] { ++ran; });
  queue.Flush();  // this thread records and publishes: the writer
  EXPECT_TRUE(queue.RunPublished());
  ASSERT_EQ(ran, 1);

  queue.Push([&] { ++ran; });
  EXPECT_FALSE(queue.RunPublished()) << "a command is published before its 4 KiB batch is full";
  std::thread([&] { queue.FlushIfWriter(); }).join();
  EXPECT_FALSE(queue.RunPublished()) << "another thread published the writer's commands";
  queue.FlushIfWriter();
  EXPECT_TRUE(queue.RunPublished());
  EXPECT_EQ(ran, 2);
}

// Commands of many sizes through a small ring, many times round it, with the reader on another thread:
// each runs once, in order, with its payload intact, including those that meet the ring's end.
TEST(CommandQueueTest, CommandsRunInOrderWithTheirPayloadsAcrossTheRingsEnd) {
  CommandQueue queue(size_t(1) << 14);
  constexpr int kCommands = 20000;
  std::atomic<bool> done = false;
  int next = 0;
  int bad = 0;
  std::thread reader([&] {
    while (!done.load() || queue.RunPublished()) {
      queue.RunPublished();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < kCommands; ++i) {
    const size_t bytes = size_t(i * 37) % 1500;  // up to a tenth of the ring, unaligned sizes
    queue.Push(
        [&next, &bad, i, bytes](uint8_t* payload) {
          bool intact = true;
          for (size_t b = 0; b < bytes; ++b) intact = intact && payload[b] == uint8_t(i + b);
          if (next != i || !intact) ++bad;
          next = i + 1;
        },
        bytes,
        [i, bytes](uint8_t* payload) {
          for (size_t b = 0; b < bytes; ++b) payload[b] = uint8_t(i + b);
        });
    if (i % 997 == 0) queue.Flush();
  }
  queue.Flush();
  done = true;
  reader.join();
  EXPECT_EQ(next, kCommands);
  EXPECT_EQ(bad, 0);
  EXPECT_GT(queue.Position(), uint64_t(50) << 14) << "the ring was not gone round many times";
}

}  // namespace
}  // namespace vemra::gpu::threaded
