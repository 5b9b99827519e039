#include "host/frame/game_loop.h"

#include <atomic>
#include <cfenv>
#include <utility>

#include "host/crash/crash_signal_stack.h"
#include "host/threads/engine_signals.h"
#include "host/memory/frame_allocator.h"
#include "host/frame/letterbox_bars.h"
#include "host/threads/reporting_failures.h"
#include "host/frame/screenshot_names.h"

namespace App {

namespace {

constexpr std::uint32_t kSkipRenderPauseMs = 8;
constexpr std::uint32_t kFailedFramePauseMs = 16;

std::atomic<GameLoop*> g_installedLoop{nullptr};

template <typename Hook, typename... Args>
void RunHook(const Hook& hook, Args... args) {
  if (hook) hook(args...);
}

FrameServices WithClock(FrameServices services, FrameClock& fallback) {
  if (!services.clock) services.clock = &fallback;
  return services;
}

}  // namespace

GameLoop::GameLoop(HostState& host, FrameServices services)
    : host_(host),
      services_(WithClock(std::move(services), systemClock_)),
      pacer_(services_.clock->TickMs(), host_.vsyncEnabled) {}

void GameLoop::Run() {
  // Rounding to nearest, exceptions clear. The 64-bit x87 precision setting has no counterpart: this
  // program's floating point runs on SSE, whose precision is fixed by the type.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
  pacer_ = FramePacer(services_.clock->TickMs(), host_.vsyncEnabled);

  while (!host_.quitRequested) RunPass();

  std::fesetenv(FE_DFL_ENV);
  RunHook(services_.requestWindowClose);
}

void GameLoop::RunPass() {
  FrameClock& clock = *services_.clock;
  const FrameClock::TimePoint passStart = clock.Now();
  if (pacer_.SecondCheckDue(clock.TickMs())) {
    const int refreshRate = services_.refreshRateHz ? services_.refreshRateHz() : 0;
    host_.framesPerSecond = pacer_.RunSecondCheck(refreshRate);
  }

  // A throwing step must neither end the game thread nor skip the pass's pacing (the loop would spin).
  Brel::RunReportingFailures("update step", [this] { Update(); });

  if (host_.skipRenderOnce.exchange(false)) {
    clock.SleepMs(kSkipRenderPauseMs);
  } else {
    bool drawn = false;
    Brel::RunReportingFailures("render step", [this, &drawn] { drawn = Render(); });
    if (drawn) pacer_.CountFrame();
  }

  if (pacer_.EndPass(host_.vsyncEnabled)) clock.SleepUntil(passStart + pacer_.Period());
}

void GameLoop::Update() {
  std::shared_lock lock(updateLock_);
  Brel::FrameAllocator::Rewind();
  Torvan::FireUpdateSignal();
  // The layout environment's update. Empty until the layout library is part of the engine.
  RunHook(services_.hooks.layoutUpdate);
  host_.frameCount.fetch_add(1);
  CheckPrintScreen();
}

void GameLoop::CheckPrintScreen() {
  if (!services_.printScreenDown || !services_.printScreenDown()) {
    printScreenHeld_ = 0;
    return;
  }
  // One shot per press, however long the key is held.
  if (++printScreenHeld_ == 1) TakeScreenshot();
}

void GameLoop::TakeScreenshot() {
  const ScreenshotSlot slot = NextFreeScreenshotName(services_.screenshotFolder);
  switch (slot.status) {
    case ScreenshotSlotStatus::NoFolder: ShowError("画像保存先ディレクトリが存在しません。"); break;
    case ScreenshotSlotStatus::AllTaken: ShowError("保存できるスクリーンショットは99999までです。"); break;
    case ScreenshotSlotStatus::Free:
      if (services_.device) services_.device->SaveBackBufferPNG(slot.path);
      break;
  }
}

void GameLoop::ShowError(const char* text) {
  // Modal on the game thread: the game waits, holding the update lock, until it is dismissed.
  if (services_.showError) services_.showError("エラー", text);
}

bool GameLoop::Render() {
  std::lock_guard lock(renderLock_);
  FrameHooks& hooks = services_.hooks;
  FrameDevice* device = services_.device;
  // The layout environment's pre-render. Empty until the layout library is part of the engine.
  RunHook(hooks.layoutPreRender);
  if (!device) {
    if (host_.vsyncEnabled) services_.clock->SleepMs(kFailedFramePauseMs);
    return false;
  }
  device->BeginFrame();
  device->Clear(0);
  RunHook(hooks.drawMainList);
  // The layout environment draws at the offset (0, 0). Empty until the layout library exists.
  RunHook(hooks.layoutRender, 0, 0);
  RunHook(hooks.drawFrontList);
  if (device->IsFullScreen()) {
    for (const BarRect& bar :
         LetterboxBars(host_.backBufferWidth, host_.backBufferHeight, host_.gameWidth, host_.gameHeight))
      device->DrawBar(bar);
  }
  if (!device->Present() && host_.vsyncEnabled) services_.clock->SleepMs(kFailedFramePauseMs);
  return true;
}

void InstallGameLoop(GameLoop* loop) { g_installedLoop = loop; }
GameLoop* InstalledGameLoop() { return g_installedLoop; }

void GameThreadMain() {
  // Scripts recurse on this thread: an overflow must still leave a crash record.
  const Brel::ThreadCrashStack crashStack;
  if (GameLoop* loop = InstalledGameLoop()) loop->Run();
}

}  // namespace App
