// One poll of the input devices (keyboard, four pads, two plain joysticks), as the tick worker and the
// frame loop run it: on SDL's virtual devices and on the fake backend in the same run.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "input/hardware/input_polling.h"
#include "platform/input/fake_input_backend.h"
#include "platform/input/sdl_input_backend.h"

namespace {

constexpr int kPads = 4;
constexpr int kJoysticks = 2;

void BM_Poll_SdlVirtualDevices(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<SDL_Joystick*> handles;
  for (int i = 0; i < kPads + kJoysticks; ++i) {
    const bool pad = i < kPads;
    const int index = pad ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                      SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0)
                          : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 6, 32, 1);
    handles.push_back(SDL_JoystickOpen(index));
  }
  for (SDL_Joystick* handle : handles) SDL_JoystickSetVirtualButton(handle, 1, 1);
  SDL_JoystickUpdate();
  std::unique_ptr<vemra::platform::SdlInputBackend> backend = vemra::platform::SdlInputBackend::Create();
  Brel::InitializeInput(backend.get(), false);
  if (Brel::InputDeviceCount() != kPads + kJoysticks)
    state.SkipWithError("the virtual devices were not found");
  for (auto _ : state) Brel::InputTickJob();
  benchmark::DoNotOptimize(Brel::JoystickRecord(0));
  Brel::FinalizeInput();
  backend.reset();
  for (SDL_Joystick* handle : handles) SDL_JoystickClose(handle);
  while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
BENCHMARK(BM_Poll_SdlVirtualDevices);

void BM_Poll_FakeBackend(benchmark::State& state) {
  vemra::platform::FakeInputBackend fake;
  for (int u = 0; u < kPads; ++u) {
    fake.AddJoystick("pad", 11, true);
    fake.SetPad(u, {vemra::platform::kPadB, 0, 0, 100, -100, 0, 0});
  }
  for (int j = 0; j < kJoysticks; ++j)
    fake.JoystickAt(fake.AddJoystick("stick", 32)).reading.buttons[1] = 0x80;
  Brel::InitializeInput(&fake, false);
  for (auto _ : state) Brel::InputTickJob();
  benchmark::DoNotOptimize(Brel::JoystickRecord(0));
  Brel::FinalizeInput();
}
BENCHMARK(BM_Poll_FakeBackend);

// The game thread's side: one record read, as each controller reader does per update.
void BM_ReadJoystickRecord(benchmark::State& state) {
  vemra::platform::FakeInputBackend fake;
  fake.AddJoystick("stick", 32);
  Brel::InitializeInput(&fake, false);
  for (auto _ : state) benchmark::DoNotOptimize(Brel::JoystickRecord(0));
  Brel::FinalizeInput();
}
BENCHMARK(BM_ReadJoystickRecord);

}  // namespace

BENCHMARK_MAIN();
