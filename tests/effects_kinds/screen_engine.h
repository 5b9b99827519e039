#pragma once

// The engine as the screen kinds run in it, on the render module already created (recording or GL):
// the core with a seeded random pool, the effects graphics with its resources, the camera registry with
// one current camera, and the effect singleton, whose texture lookup answers `picture` (the screen
// picture unless a test sets another) for ids 1 and 2.

#include <functional>

#include "effects/kinds/screen/screen_kinds.h"
#include "support/effects/engine_set.h"
#include "test_kinds.h"

namespace effects_test {

class ScreenEngine : public EffectsEngineSet {
 public:
  // `width` x `height` is the graphics screen and the camera's viewport; 0 keeps 1920 x 1080.
  ScreenEngine(std::uint32_t width = 0, std::uint32_t height = 0)
      : EffectsEngineSet(Ov::ScreenSize{width, height}, Ov::RegisterScreenKinds) {
    effect->textureLookup = [this](std::uint32_t id) -> const Halvex::CFileTexture* {
      if (id != 1 && id != 2) return nullptr;
      return picture ? picture() : graphics->screenPicture.picture();
    };
  }

  std::function<const Halvex::CFileTexture*()> picture;
};

}  // namespace effects_test
