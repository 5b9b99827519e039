#include "host/frame/message_pump.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "host/frame/window_procedure.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"

namespace App {

namespace {

using Clock = std::chrono::steady_clock;
// How long the loop sleeps in the queue while no timer is due; quit events wake it at once.
constexpr int kIdleWaitMilliseconds = 500;

class WindowCursor final : public CursorControl {
 public:
  explicit WindowCursor(vemra::platform::Window& window) : window_(window) {}

  void HideCursor() override { vemra::platform::HideCursor(); }
  void ShowArrowCursor() override { vemra::platform::ShowArrowCursor(); }
  void StartTickTimer() override {
    // Restarting a running timer restarts its period, as a window timer does.
    timerRunning_ = true;
    nextTick_ = Clock::now() + std::chrono::milliseconds(kCursorTickMilliseconds);
  }
  void StopTickTimer() override { timerRunning_ = false; }
  ClientPoint CursorPosition() override {
    const vemra::platform::CursorPoint point = vemra::platform::CursorPosition();
    return {point.x, point.y};
  }
  bool IsFullScreen() override { return window_.IsFullscreen(); }

  // Milliseconds until the next tick is due (0 when overdue), or the idle wait without a timer.
  int WaitBudget() const {
    if (!timerRunning_) return kIdleWaitMilliseconds;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kIdleWaitMilliseconds));
  }
  bool TickDue() const { return timerRunning_ && Clock::now() >= nextTick_; }
  void AdvanceTick() { nextTick_ += std::chrono::milliseconds(kCursorTickMilliseconds); }

 private:
  vemra::platform::Window& window_;
  bool timerRunning_ = false;
  Clock::time_point nextTick_{};
};

std::vector<WindowEventObserver>& Observers() {
  static std::vector<WindowEventObserver> observers;
  return observers;
}

bool Swallowed(const vemra::platform::WindowEvent& event) {
  for (const WindowEventObserver& observer : Observers())
    if (observer(event)) return true;
  return false;
}

}  // namespace

void AddWindowEventObserver(WindowEventObserver observer) { Observers().push_back(std::move(observer)); }

void ClearWindowEventObservers() { Observers().clear(); }

void RunMessagePump(vemra::platform::Window& window, HostState& state) {
  WindowCursor cursor(window);
  vemra::platform::WindowEvent event;
  for (;;) {
    if (window.WaitEvent(event, cursor.WaitBudget()) && !Swallowed(event)) {
      if (HandleWindowEvent(event, state, cursor) == EventOutcome::EndLoop) return;
    }
    if (cursor.TickDue()) {
      cursor.AdvanceTick();
      OnCursorTick(state, cursor);
    }
  }
}

}  // namespace App
