#pragma once

// The engine as the screen kinds run in it, on the render module already created (recording or GL):
// the core with a seeded random pool, the effects graphics with its resources, the camera registry with
// one current camera, and the effect singleton, whose texture lookup answers `picture` (the screen
// picture unless a test sets another) for ids 1 and 2.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "effect_files.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/screen/screen_kinds.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/graphics/graphics.h"
#include "test_kinds.h"

namespace effects_test {

class ScreenEngine {
 public:
  // `width` x `height` is the graphics screen and the camera's viewport; 0 keeps 1920 x 1080.
  ScreenEngine(std::uint32_t width = 0, std::uint32_t height = 0) {
    Ov::RegisterScreenKinds();
    Ov::StartUp({});
    Ov::sTask::Instance()->setSingleThread(true);
    random = std::make_unique<Ov::cRandomPool>(7, 0, 1);
    resources = std::make_unique<Ov::cGraphicsResources>();
    graphics = std::make_unique<Ov::sGraphics>(*resources);
    graphics->screenWidth = width;
    graphics->screenHeight = height;
    const Ov::ScreenSize screen = Ov::ScreenSize::Of(width, height);
    cameras = std::make_unique<Ov::sCamera>(screen);
    camera = std::make_unique<Ov::tCamera>(cameras.get(), screen);
    cameras->currentCamera = camera.get();
    effect = std::make_unique<Ov::sEffect>(resources.get());
    effect->textureLookup = [this](std::uint32_t id) -> const Halvex::CFileTexture* {
      if (id != 1 && id != 2) return nullptr;
      return picture ? picture() : graphics->screenPicture.picture();
    };
  }
  ~ScreenEngine() {
    effect.reset();
    camera.reset();
    cameras.reset();
    Ov::ShutDown();
    chains.clear();  // after the tasks, which read their blocks
    graphics.reset();
    resources.reset();
    random.reset();
  }
  ScreenEngine(const ScreenEngine&) = delete;
  ScreenEngine& operator=(const ScreenEngine&) = delete;

  // Plays one element; its task (null, with a failure, when it has none of that type).
  template <class Task = Ov::tEftBase>
  Task* Start(const vemra::assets::FieldBlock& element, const Ov::cAttachmentRot& at = {}) {
    vemra::assets::EffectDefinition definition;
    definition.elements = {element};
    const vemra::assets::Bytes file = vemra::assets::WriteEffectDefinition(definition);
    chains.push_back(std::make_unique<Ov::cEftResChain>());
    EXPECT_TRUE(chains.back()->load(file.data(), file.size()));
    group = effect->req(*chains.back(), at);
    EXPECT_NE(group, nullptr);
    Task* task = group ? dynamic_cast<Task*>(group->tasks.at(0)) : nullptr;
    EXPECT_NE(task, nullptr);
    return task;
  }

  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) RunFrame(*effect);
  }

  std::unique_ptr<Ov::cRandomPool> random;
  std::unique_ptr<Ov::cGraphicsResources> resources;
  std::unique_ptr<Ov::sGraphics> graphics;
  std::unique_ptr<Ov::sCamera> cameras;
  std::unique_ptr<Ov::tCamera> camera;
  std::unique_ptr<Ov::sEffect> effect;
  std::vector<std::unique_ptr<Ov::cEftResChain>> chains;  // every Start's, for as long as its tasks live
  Ov::cEftGroup* group = nullptr;
  std::function<const Halvex::CFileTexture*()> picture;
};

}  // namespace effects_test
