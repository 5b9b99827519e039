// The render thread's command queue: what a caller on another thread may publish.

#include "platform/gpu/threaded/command_queue.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vemra::gpu::threaded
