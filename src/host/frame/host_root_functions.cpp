#include "host/frame/host_root_functions.h"

#include <string>

#include "host/frame/game_loop.h"
#include "sqrat/exception.h"

namespace App {

namespace {

GameLoop& Loop() {
  GameLoop* loop = InstalledGameLoop();
  if (!loop) throw Sqrat::Exception("the game loop is not running");
  return *loop;
}

void ExitGame() { Loop().Host().quitRequested = true; }

// The two integers and the fifth argument are accepted and not used.
void SetWindowMode(int, int, bool fullScreen, bool vsync, bool) {
  GameLoop& loop = Loop();
  if (FrameDevice* device = loop.Services().device) {
    if (device->DescribedWindowed() == fullScreen) device->SwitchFullScreen(fullScreen);
    device->SetVsync(vsync);
  }
  loop.Host().vsyncEnabled = vsync;
}

void SetWindowText(std::string text) {
  GameLoop& loop = Loop();
  if (loop.Services().setWindowText) loop.Services().setWindowText(text);
}

int GetFPS() { return Loop().Host().framesPerSecond; }
int GetCount() { return Loop().Host().frameCount; }

void Sleep(int milliseconds) {
  // A negative time would be an endless sleep for the underlying call: refused instead.
  if (milliseconds < 0) throw Sqrat::Exception("Sleep: negative time");
  Loop().Services().clock->SleepMs(static_cast<std::uint32_t>(milliseconds));
}

void SkipRender() { Loop().Host().skipRenderOnce = true; }

// Appends [width, height] to `list` for every display mode of that width, repeats included; anything
// but an array as `list` does nothing.
void GetResolution(int width, Sqrat::Object list) {
  GameLoop& loop = Loop();
  HSQUIRRELVM vm = list.GetVM();
  if (list.GetType() != OT_ARRAY || !loop.Services().displayModes) return;
  const SQInteger top = sq_gettop(vm);
  list.Push();
  for (const DisplayModeSize& mode : loop.Services().displayModes()) {
    if (mode.width != width) continue;
    sq_newarray(vm, 0);
    sq_pushinteger(vm, mode.width);
    sq_arrayappend(vm, -2);
    sq_pushinteger(vm, mode.height);
    sq_arrayappend(vm, -2);
    sq_arrayappend(vm, -2);
  }
  sq_settop(vm, top);
}

bool IsFullScreen() {
  FrameDevice* device = Loop().Services().device;
  return device && device->IsFullScreen();
}

}  // namespace

void RegisterScriptAPI(Sqrat::Table root) {
  root.Func("ExitGame", &ExitGame)
      .Func("SetWindowMode", &SetWindowMode)
      .Func("SetWindowText", &SetWindowText)
      .Func("GetFPS", &GetFPS)
      .Func("GetCount", &GetCount)
      .Func("Sleep", &Sleep)
      .Func("SkipRender", &SkipRender)
      .Func("GetResolution", &GetResolution)
      .Func("IsFullScreen", &IsFullScreen)
      .SetValue("isActiveWindow", false)
      .SetValue("WIN32", true);
}

}  // namespace App
