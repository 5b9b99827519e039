#include "host/frame/message_pump.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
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

// Markers are wakes with a token of their own; token 0 is every other wake's. A marker is queued under
// the mutex, so markers reach the loop in token order.
struct Markers {
  std::mutex mutex;
  std::condition_variable handled;
  std::uint32_t lastQueued = 0;
  std::uint32_t lastHandled = 0;
  std::thread::id loopThread;
  bool loopEnded = false;
};

Markers& TheMarkers() {
  static Markers markers;
  return markers;
}

bool HandledBy(std::uint32_t lastHandled, std::uint32_t token) {
  return static_cast<std::int32_t>(lastHandled - token) >= 0;
}

// One marker there and back; false when the loop cannot take it.
bool RoundTrip() {
  Markers& m = TheMarkers();
  std::unique_lock lock(m.mutex);
  if (m.loopEnded || m.loopThread == std::this_thread::get_id()) return false;
  if (++m.lastQueued == 0) ++m.lastQueued;
  const std::uint32_t token = m.lastQueued;
  if (!vemra::platform::Window::PostWake(token)) return false;
  m.handled.wait(lock, [&] { return m.loopEnded || HandledBy(m.lastHandled, token); });
  return !m.loopEnded;
}

void MarkerHandled(std::uint32_t token) {
  Markers& m = TheMarkers();
  {
    std::lock_guard lock(m.mutex);
    m.lastHandled = token;
  }
  m.handled.notify_all();
}

// Lets waiters know whether the loop runs, on whichever path it leaves.
class LoopPresence {
 public:
  LoopPresence() {
    Markers& m = TheMarkers();
    std::lock_guard lock(m.mutex);
    m.loopThread = std::this_thread::get_id();
    m.loopEnded = false;
  }
  ~LoopPresence() {
    Markers& m = TheMarkers();
    {
      std::lock_guard lock(m.mutex);
      m.loopThread = {};
      m.loopEnded = true;
    }
    m.handled.notify_all();
  }
  LoopPresence(const LoopPresence&) = delete;
  LoopPresence& operator=(const LoopPresence&) = delete;
};

}  // namespace

void AddWindowEventObserver(WindowEventObserver observer) { Observers().push_back(std::move(observer)); }

void ClearWindowEventObservers() { Observers().clear(); }

void RunMessagePump(vemra::platform::Window& window, HostState& state) {
  const LoopPresence presence;
  WindowCursor cursor(window);
  vemra::platform::WindowEvent event;
  for (;;) {
    if (window.WaitEvent(event, cursor.WaitBudget())) {
      if (!Swallowed(event) && HandleWindowEvent(event, state, cursor) == EventOutcome::EndLoop) return;
      if (event.type == vemra::platform::WindowEventType::Wake && event.token != 0)
        MarkerHandled(event.token);
    }
    if (cursor.TickDue()) {
      cursor.AdvanceTick();
      OnCursorTick(state, cursor);
    }
  }
}

void AwaitMessagePump() {
  // The second trip starts only after the first marker was handled, so the loop takes events once
  // more after everything queued before the call.
  if (RoundTrip()) RoundTrip();
}

}  // namespace App
