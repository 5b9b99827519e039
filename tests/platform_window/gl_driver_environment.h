#pragma once

// Keeps the GL driver loaded for the whole test program: loading it once is faster than once per
// test, and leak reports then name the driver's own allocations (a driver unloaded before exit
// leaves them without a module name, past the suppressions in scripts/lsan.supp). A test program
// registers it once with ::testing::AddGlobalTestEnvironment.

#include "platform/window/video_drivers.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace vemra::platform::testing {

class GlDriverEnvironment : public ::testing::Environment {
 public:
  // Never unloaded: the process exit takes it.
  void SetUp() override {
    SelectHeadlessDriversIfNeeded();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) SDL_GL_LoadLibrary(nullptr);
  }
};

}  // namespace vemra::platform::testing
