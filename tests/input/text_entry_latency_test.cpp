// Committed text reaches the buffer while the pump handles its record, so the first update step that
// begins after that moment sees it: on a simulated clock, the pump hands a record over at a chosen time
// while the game loop runs passes whose update spends 3 ms of script work.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "host/frame/frame_pacing.h"
#include "host/frame/game_loop.h"
#include "host/threads/engine_signals.h"
#include "input/text/text_entry.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

class TextClock final : public App::FrameClock {
 public:
  explicit TextClock(nanoseconds textAt) : textAt_(textAt) {}

  std::uint32_t TickMs() override {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now_).count());
  }
  TimePoint Now() override { return TimePoint(now_); }
  void SleepUntil(TimePoint deadline) override { AdvanceTo(deadline.time_since_epoch()); }
  void SleepMs(std::uint32_t ms) override { AdvanceTo(now_ + std::chrono::milliseconds(ms)); }
  void AdvanceTo(nanoseconds until) {
    if (!delivered_ && textAt_ <= until) {
      now_ = std::max(now_, textAt_);
      vemra::platform::WindowEvent record;
      record.type = vemra::platform::WindowEventType::TextInput;
      record.text = "z";
      Brel::FilterIMEWindowEvent(record);
      delivered_ = true;
    }
    now_ = std::max(now_, until);
  }

 private:
  nanoseconds now_{0};
  nanoseconds textAt_;
  bool delivered_ = false;
};

constexpr nanoseconds kFrame = App::FramePacer::kInitialPeriod;

TEST(TextEntryLatencyTest, TheFirstUpdateAfterTheRecordSeesTheText) {
  const nanoseconds passStart = 10 * kFrame;
  const nanoseconds offsets[] = {0ns, 1us, 2999us, 3ms, 8333us, 16ms, kFrame - 1us};
  Brel::InitializeIME(nullptr);
  for (nanoseconds offset : offsets) {
    const nanoseconds textAt = passStart + offset;
    Brel::SetIMEText("");
    Brel::BeginIME(true, "");
    TextClock clock(textAt);
    App::HostState host;
    App::FrameServices services;
    services.clock = &clock;
    App::GameLoop loop(host, std::move(services));
    std::vector<nanoseconds> updateStarts;
    std::optional<nanoseconds> seenAt;
    const Brel::SignalConnection script = Brel::ConnectPersistent(Torvan::UpdateSignal, [&] {
      const nanoseconds now = clock.Now().time_since_epoch();
      updateStarts.push_back(now);
      if (!seenAt && Brel::GetIMEState().text == "z") seenAt = now;
      clock.AdvanceTo(now + 3ms);
    });
    while (!seenAt && clock.Now().time_since_epoch() < textAt + 200ms) loop.RunPass();
    script.disconnect();
    Brel::EndIME();
    ASSERT_TRUE(seenAt.has_value()) << offset.count();
    // Exactly the first update step that began at or after the record.
    std::optional<nanoseconds> firstAfter;
    for (nanoseconds start : updateStarts)
      if (!firstAfter && start >= textAt) firstAfter = start;
    EXPECT_EQ(seenAt, firstAfter) << "offset " << offset.count();
    EXPECT_LE(*seenAt - textAt, kFrame) << "offset " << offset.count();
  }
  Brel::FinalizeIME();
}

}  // namespace
