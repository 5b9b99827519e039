#include "render/capture/crash_frame_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Fills a frame of `width` x `height` with `value` and publishes it.
bool WriteFrame(Brel::CrashFrameSlots& slots, std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  std::uint8_t* pixels = slots.BeginFrame(width, height);
  if (pixels == nullptr) return false;
  std::memset(pixels, value, std::size_t(width) * height * 4);
  slots.PublishFrame();
  return true;
}

bool AllBytesAre(const Brel::CrashWindowImageView& view, std::uint8_t value) {
  for (std::size_t i = 0; i < std::size_t(view.width) * view.height * 4; ++i)
    if (view.bgra[i] != value) return false;
  return true;
}

TEST(CrashFrameSlotsTest, NothingToTakeBeforeTheFirstPublishedFrame) {
  Brel::CrashFrameSlots slots;
  Brel::CrashWindowImageView view;
  EXPECT_FALSE(slots.Take(view));
  // A frame begun but not published is not handed out either.
  ASSERT_NE(slots.BeginFrame(2, 2), nullptr);
  EXPECT_FALSE(slots.Take(view));
  EXPECT_EQ(slots.BeginFrame(0, 2), nullptr);
}

TEST(CrashFrameSlotsTest, TakesTheLastPublishedFrameWithItsSize) {
  Brel::CrashFrameSlots slots;
  ASSERT_TRUE(WriteFrame(slots, 4, 3, 0x11));
  ASSERT_TRUE(WriteFrame(slots, 2, 5, 0x22));
  ASSERT_NE(slots.BeginFrame(4, 4), nullptr);  // in progress: must not replace the published one
  Brel::CrashWindowImageView view;
  ASSERT_TRUE(slots.Take(view));
  EXPECT_EQ(view.width, 2u);
  EXPECT_EQ(view.height, 5u);
  EXPECT_TRUE(AllBytesAre(view, 0x22));
  EXPECT_FALSE(slots.Take(view)) << "a frame is handed out once";
}

TEST(CrashFrameSlotsTest, TheWriterNeverTouchesATakenFrame) {
  Brel::CrashFrameSlots slots;
  ASSERT_TRUE(WriteFrame(slots, 2, 2, 0x01));
  ASSERT_TRUE(WriteFrame(slots, 2, 2, 0x02));
  Brel::CrashWindowImageView taken;
  ASSERT_TRUE(slots.Take(taken));
  // The writer goes on (it has not seen the take yet): the frame it writes goes to the other buffer,
  // and once its publication shows the take, it writes nothing more.
  ASSERT_TRUE(WriteFrame(slots, 2, 2, 0x03));
  EXPECT_EQ(slots.BeginFrame(2, 2), nullptr);
  EXPECT_TRUE(AllBytesAre(taken, 0x02));
}

// A reader taking at a random moment gets a whole frame: every byte from the same write.
TEST(CrashFrameSlotsTest, AConcurrentTakeSeesOneWholeFrame) {
  constexpr std::uint32_t kSide = 64;
  for (int round = 0; round < 20; ++round) {
    Brel::CrashFrameSlots slots;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      for (std::uint8_t value = 1; !stop.load(); ++value)
        if (!WriteFrame(slots, kSide, kSide, value)) break;
    });
    Brel::CrashWindowImageView view;
    while (!slots.Take(view)) std::this_thread::yield();
    // The writer runs on while the taken frame is checked, as the game does while the handler writes.
    const std::uint8_t first = view.bgra[0];
    EXPECT_TRUE(AllBytesAre(view, first)) << "round " << round;
    stop = true;
    writer.join();
    EXPECT_TRUE(AllBytesAre(view, first)) << "round " << round;
  }
}

}  // namespace
