#pragma once

// The effects engine's objects for one test, on whichever backend the render module is up on: the core
// with a seeded random pool and one scheduler thread, the graphics of one screen size with its resources,
// the camera registry with one current camera, and the effect singleton with the kinds' shared buffers.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effect_files.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/graphics/graphics.h"

namespace effects_test {

// One frame as the engine runs it: housekeeping, then the scheduler's phases.
inline void RunFrame(Ov::sEffect& effect) {
  effect.update();
  Ov::sTask& scheduler = *Ov::sTask::Instance();
  scheduler.update();
  scheduler.updateSequential();
  scheduler.updateParallel();
  scheduler.postUpdate();
}

class EffectsEngineSet {
 public:
  // `registerKinds` adds the kinds under test before the core starts; a screen of 0 x 0 keeps 1920 x 1080.
  EffectsEngineSet(Ov::ScreenSize screen, void (*registerKinds)()) {
    registerKinds();
    Ov::StartUp({});
    Ov::sTask::Instance()->setSingleThread(true);
    random = std::make_unique<Ov::cRandomPool>(7, 0, 1);
    resources = std::make_unique<Ov::cGraphicsResources>();
    graphics = std::make_unique<Ov::sGraphics>(*resources);
    graphics->screenWidth = screen.width;
    graphics->screenHeight = screen.height;
    const Ov::ScreenSize viewport = Ov::ScreenSize::Of(screen.width, screen.height);
    cameras = std::make_unique<Ov::sCamera>(viewport);
    camera = std::make_unique<Ov::tCamera>(cameras.get(), viewport);
    cameras->currentCamera = camera.get();
    effect = std::make_unique<Ov::sEffect>(resources.get());
  }
  ~EffectsEngineSet() {
    effect.reset();
    camera.reset();
    cameras.reset();
    Ov::ShutDown();
    chains.clear();  // after the tasks, which read their blocks
    graphics.reset();
    resources.reset();
    random.reset();
  }
  EffectsEngineSet(const EffectsEngineSet&) = delete;
  EffectsEngineSet& operator=(const EffectsEngineSet&) = delete;

  // Plays a definition of the one element and answers its task (null, with a failure, if it has none of
  // that type).
  template <class Task = Ov::tEftBase>
  Task* Start(const vemra::assets::FieldBlock& element, const Ov::cAttachmentRot& at = {}) {
    vemra::assets::EffectDefinition definition;
    definition.elements = {element};
    const vemra::assets::Bytes file = vemra::assets::WriteEffectDefinition(definition);
    chains.push_back(std::make_unique<Ov::cEftResChain>());
    EXPECT_TRUE(chains.back()->load(file.data(), file.size()));
    group = effect->req(*chains.back(), at);
    Task* task = group && !group->tasks.empty() ? dynamic_cast<Task*>(group->tasks.front()) : nullptr;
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
  Ov::cEftGroup* group = nullptr;                         // the last Start's
};

}  // namespace effects_test
