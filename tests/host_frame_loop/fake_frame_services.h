#pragma once
// A simulated clock and graphics device for driving the game loop without real time or a GPU.
//
// FakeClock: time starts at 0 and moves only when something sleeps or spends time (Spend). The
// millisecond tick is the time plus a chosen offset, so a test can put the 32-bit wrap anywhere.
// FakeDevice: records every call in `calls`; with vertical sync on, Present waits for the next
// vertical blank of the simulated monitor.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/frame/frame_services.h"

namespace vemra::test {

class FakeClock final : public App::FrameClock {
 public:
  using Duration = std::chrono::nanoseconds;

  explicit FakeClock(std::uint32_t tickOffsetMs = 0) : tickOffset_(tickOffsetMs) {}

  std::uint32_t TickMs() override {
    return tickOffset_ +
           static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now_).count());
  }
  TimePoint Now() override { return TimePoint(now_); }
  void SleepUntil(TimePoint deadline) override {
    ++sleepUntilCalls;
    if (deadline.time_since_epoch() > now_) now_ = deadline.time_since_epoch();
  }
  void SleepMs(std::uint32_t milliseconds) override {
    sleepMsCalls.push_back(milliseconds);
    now_ += std::chrono::milliseconds(milliseconds);
  }
  void Spend(Duration d) { now_ += d; }
  Duration Elapsed() const { return now_; }

  int sleepUntilCalls = 0;
  std::vector<std::uint32_t> sleepMsCalls;

 private:
  std::uint32_t tickOffset_;
  Duration now_{0};
};

class FakeDevice final : public App::FrameDevice {
 public:
  explicit FakeDevice(FakeClock& clock) : clock_(clock) {}

  void BeginFrame() override { calls.push_back("BeginFrame"); }
  void Clear(std::uint32_t color) override { calls.push_back("Clear " + std::to_string(color)); }
  void DrawBar(const App::BarRect& bar) override { bars.push_back(bar); }
  bool Present() override {
    calls.push_back("Present");
    if (vsync && monitorHz > 0) {
      const auto blank = std::chrono::nanoseconds(1000000000LL / monitorHz);
      clock_.Spend(blank - clock_.Elapsed() % blank);
    }
    return presentSucceeds;
  }
  bool SaveBackBufferPNG(const std::string& path) override {
    saved.push_back(path);
    std::ofstream(path) << "png";
    return true;
  }
  bool DescribedWindowed() const override { return windowed; }
  void SwitchFullScreen(bool fullScreen) override {
    windowed = !fullScreen;
    ++fullScreenSwitches;
  }
  bool IsFullScreen() const override { return !windowed; }
  void SetVsync(bool on) override { vsync = on; }

  bool presentSucceeds = true;
  bool vsync = false;
  bool windowed = true;
  int monitorHz = 60;
  int fullScreenSwitches = 0;
  std::vector<std::string> calls;
  std::vector<App::BarRect> bars;
  std::vector<std::string> saved;

 private:
  FakeClock& clock_;
};

}  // namespace vemra::test
