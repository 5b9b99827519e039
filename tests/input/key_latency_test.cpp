// How long a key takes from the window to the update step that sees it, on a simulated clock: the main
// thread's pump hands the key over at a chosen time, the tick worker polls every 16 ms at its own
// phase, and the game loop runs passes of one frame, each update spending 3 ms of script work.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "host/frame/game_loop.h"
#include "host/threads/worker_threads.h"
#include "host/threads/engine_signals.h"
#include "input_fixture.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

class EventClock final : public App::FrameClock {
 public:
  EventClock(nanoseconds keyAt, nanoseconds tickPhase) : keyAt_(keyAt), nextTick_(tickPhase) {}

  std::uint32_t TickMs() override {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now_).count());
  }
  TimePoint Now() override { return TimePoint(now_); }
  void SleepUntil(TimePoint deadline) override { AdvanceTo(deadline.time_since_epoch()); }
  void SleepMs(std::uint32_t ms) override { AdvanceTo(now_ + std::chrono::milliseconds(ms)); }
  // Time passes; the other threads act at their moments within it.
  void AdvanceTo(nanoseconds until) {
    for (;;) {
      const nanoseconds next = keyDelivered_ ? nextTick_ : std::min(keyAt_, nextTick_);
      if (next > until) break;
      now_ = std::max(now_, next);
      if (!keyDelivered_ && next == keyAt_) {
        vemra::platform::WindowEvent event;
        event.type = vemra::platform::WindowEventType::KeyDown;
        event.scancode = SDL_SCANCODE_Z;
        Brel::HandleInputWindowEvent(event);
        keyDelivered_ = true;
      } else {
        Brel::InputTickJob();
        nextTick_ += Brel::kTickPeriod;
      }
    }
    now_ = std::max(now_, until);
  }

 private:
  nanoseconds now_{0};
  nanoseconds keyAt_;
  nanoseconds nextTick_;
  bool keyDelivered_ = false;
};

class KeyLatencyTest : public vemra::test::InputModuleTest {
 protected:
  // The time from the key's arrival to the start of the first update step that sees it.
  nanoseconds Latency(nanoseconds keyAt, nanoseconds tickPhase, bool pollBeforeUpdate) {
    Start();
    EventClock clock(keyAt, tickPhase);
    App::HostState host;
    App::FrameServices services;
    services.clock = &clock;
    if (pollBeforeUpdate) services.hooks.inputPoll = Brel::PollInputNow;
    App::GameLoop loop(host, std::move(services));
    std::optional<nanoseconds> seenAt;
    const Brel::SignalConnection script = Brel::ConnectPersistent(Torvan::UpdateSignal, [&] {
      if (!seenAt && Brel::IsKeyboardKeyDown(0x2C)) seenAt = clock.Now().time_since_epoch();
      clock.AdvanceTo(clock.Now().time_since_epoch() + 3ms);
    });
    while (!seenAt && clock.Now().time_since_epoch() < keyAt + 200ms) loop.RunPass();
    script.disconnect();
    Brel::FinalizeInput();
    fake.Key(SDL_SCANCODE_Z, false);
    EXPECT_TRUE(seenAt.has_value());
    return seenAt.value_or(nanoseconds::max()) - keyAt;
  }
};

constexpr nanoseconds kFrame = App::FramePacer::kInitialPeriod;

TEST_F(KeyLatencyTest, AKeyIsSeenByTheNextUpdateStep) {
  // Ten passes in, then across one period: on a pass start, inside the update's work, in the sleep,
  // and just before the next pass; each against two tick phases.
  const nanoseconds passStart = 10 * kFrame;
  const nanoseconds offsets[] = {0ns, 1us, 1500us, 2999us, 3ms, 8333us, 12ms, 16ms, kFrame - 1us};
  const nanoseconds phases[] = {0ns, 7ms};
  for (nanoseconds offset : offsets) {
    for (nanoseconds phase : phases) {
      const nanoseconds latency = Latency(passStart + offset, phase, true);
      EXPECT_GE(latency, 0ns) << "offset " << offset.count() << " phase " << phase.count();
      EXPECT_LE(latency, kFrame) << "offset " << offset.count() << " phase " << phase.count();
    }
  }
}

TEST_F(KeyLatencyTest, TheTickAloneCanLeaveAKeyWaitingMoreThanAFrame) {
  // A key that arrives just after a tick waits for the next tick, then for the next update.
  nanoseconds worst{0};
  for (nanoseconds offset :
       {nanoseconds(100us), nanoseconds(2ms), nanoseconds(5ms), nanoseconds(9ms), nanoseconds(14ms)}) {
    worst = std::max(worst, Latency(10 * kFrame + offset, 10 * kFrame + offset - 50us, false));
  }
  EXPECT_GT(worst, kFrame);
}

}  // namespace
