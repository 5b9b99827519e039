#pragma once
// What the game loop needs from outside the host: a clock that can sleep, the graphics module as the
// render step sees it, the display, the Print Screen key, message boxes, and the drawing and layout
// steps of the subsystems above the host. Start-up fills a FrameServices with the real ones; tests
// hand in fakes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace App {

class FrameClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~FrameClock() = default;
  virtual std::uint32_t TickMs() = 0;               // millisecond tick, wrapping at 2^32
  virtual TimePoint Now() = 0;                      // steady clock
  virtual void SleepUntil(TimePoint deadline) = 0;  // a passed deadline returns at once
  virtual void SleepMs(std::uint32_t milliseconds) = 0;
};

// The platform clock and sleeps.
class SystemFrameClock final : public FrameClock {
 public:
  std::uint32_t TickMs() override;
  TimePoint Now() override;
  void SleepUntil(TimePoint deadline) override;
  void SleepMs(std::uint32_t milliseconds) override;
};

// A bar of the back buffer outside the game area, in back-buffer pixels.
struct BarRect {
  float x0, y0, x1, y1;
  bool operator==(const BarRect&) const = default;
};

// The graphics module as the render step and the window-mode functions use it.
class FrameDevice {
 public:
  virtual ~FrameDevice() = default;
  virtual void BeginFrame() = 0;
  virtual void Clear(std::uint32_t color) = 0;  // colour 0xAABBGGRR, depth 1, stencil 0
  // Colour (0, 0, 0, 0) with alpha blending.
  virtual void DrawBar(const BarRect& bar) = 0;
  // Sync interval 1 while the module's vertical-sync flag is set. False: an error or a status such as
  // an occluded window.
  virtual bool Present() = 0;
  virtual bool SaveBackBufferPNG(const std::string& path) = 0;

  // The swap chain's description says windowed (what the window-mode switch compares with).
  virtual bool DescribedWindowed() const = 0;
  // Records the new state in the description, then asks the swap chain for it (result ignored).
  virtual void SwitchFullScreen(bool fullScreen) = 0;
  // The swap chain's own report.
  virtual bool IsFullScreen() const = 0;
  virtual void SetVsync(bool on) = 0;
};

struct DisplayModeSize {
  int width = 0;
  int height = 0;
};

// Steps of other subsystems inside the frame. An empty function is skipped.
struct FrameHooks {
  // The layout environment's steps; that library is not part of the engine yet, so start-up leaves
  // them empty until it is.
  std::function<void()> layoutUpdate;
  std::function<void()> layoutPreRender;
  std::function<void(int x, int y)> layoutRender;
  // The drawing module's main and front passes, each under its own drawing mutex.
  std::function<void()> drawMainList;
  std::function<void()> drawFrontList;
  // The input module's poll, run once more right before the update signal: a key the window got
  // before an update begins is seen by that update, not up to a tick later.
  std::function<void()> inputPoll;
};

struct FrameServices {
  FrameClock* clock = nullptr;    // null: the system clock
  FrameDevice* device = nullptr;  // null when the graphics device could not be made: no frame is drawn
  FrameHooks hooks;
  std::function<int()> refreshRateHz;     // of the monitor holding the window; 0 when unknown
  std::function<bool()> printScreenDown;  // the key is down now
  std::function<std::vector<DisplayModeSize>()> displayModes;  // of the monitor holding the window
  std::function<void(std::string_view text)> setWindowText;    // CP932 bytes as the script gave them
  std::function<void(std::string_view caption, std::string_view text)> showError;  // modal, UTF-8
  std::function<void()> requestWindowClose;  // the loop has ended: the main thread ends its loop
  std::string screenshotFolder = "ss";
};

}  // namespace App
