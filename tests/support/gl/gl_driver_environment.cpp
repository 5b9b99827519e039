// Keeps the GL driver loaded for the whole test program that links this: loading it once is faster than
// once per test, and leak reports then name the driver's own allocations (a driver unloaded before exit
// leaves them without a module name, past the suppressions in scripts/lsan.supp). Without a display,
// SDL's offscreen driver and a software rasteriser stand in.

#include "platform/window/video_drivers.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

class GlDriverEnvironment : public ::testing::Environment {
 public:
  // Never unloaded: the process exit takes it.
  void SetUp() override {
    vemra::platform::SelectHeadlessDriversIfNeeded();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) SDL_GL_LoadLibrary(nullptr);
  }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new GlDriverEnvironment);

}  // namespace
