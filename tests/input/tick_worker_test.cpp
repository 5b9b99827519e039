// The poll on the real tick worker while the main thread hands in events and a game thread reads the
// tables: run under ThreadSanitizer, it shows the tables are shared without a data race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/threads/worker_threads.h"
#include "input_fixture.h"

namespace {

using vemra::platform::WindowEventType;

class TickWorkerTest : public vemra::test::InputModuleTest {
 protected:
  void TearDown() override {
    InputModuleTest::TearDown();
    Brel::FinalizeWorkerThreads();
  }
  void SendPad(WindowEventType type, int userIndex) {
    vemra::platform::WindowEvent event;
    event.type = type;
    event.device = userIndex;
    Brel::HandleInputWindowEvent(event);
  }
  // Waits for the tick worker to bring the tables to a state; false after a generous deadline.
  template <typename Condition>
  static bool Eventually(const Condition& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

TEST_F(TickWorkerTest, PadsArriveAndKeysChangeWhileTheGameThreadReads) {
  Brel::InitializeWorkerThreads({});
  ASSERT_TRUE(Brel::InitializeInput(&fake, true));

  std::atomic<bool> done{false};
  std::atomic<int> badRecords{0};
  std::atomic<int> maxCountSeen{0};
  std::thread game([&] {
    while (!done.load()) {
      const int count = Brel::InputDeviceCount();
      maxCountSeen.store(std::max(maxCountSeen.load(), count));
      for (int d = 0; d < count; ++d) {
        // Every record below the count is a pad's: A held or (once unplugged) zero, never garbage.
        const Brel::JOYSTICKSTATE record = Brel::JoystickRecord(d);
        if (record.buttons[0] > 1 || record.x != 0) badRecords.fetch_add(1);
      }
      Brel::IsKeyboardKeyDown(0x2C);
    }
  });

  for (int u = 0; u < 4; ++u) {
    SendPad(WindowEventType::PadAdded, u);
    Key(SDL_SCANCODE_Z, u % 2 == 0);
    EXPECT_TRUE(Eventually([u] { return Brel::InputDeviceCount() == u + 1; })) << "pad " << u;
  }
  EXPECT_TRUE(Eventually([] { return Brel::JoystickRecord(3).buttons[0] == 1; }));
  SendPad(WindowEventType::PadRemoved, 1);
  EXPECT_TRUE(Eventually([] { return Brel::JoystickRecord(1).buttons[0] == 0; }));
  Key(SDL_SCANCODE_Z, true);
  EXPECT_TRUE(Eventually([] { return Brel::IsKeyboardKeyDown(0x2C); }));
  done = true;
  game.join();
  EXPECT_EQ(badRecords.load(), 0);
  EXPECT_EQ(maxCountSeen.load(), 4);
}

}  // namespace
