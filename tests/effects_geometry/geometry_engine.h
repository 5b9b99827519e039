#pragma once

// The geometry kinds as their tests run them: the engine's objects for one test, helpers that start one
// element and run frames, and the fixture over the recording backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "effect_files.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/geometry/geometry_kinds.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/graphics/graphics.h"
#include "support/render/recording_module.h"

namespace geometry_test {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

// The engine objects of one test, on whichever backend the render module is up on: the core with a
// seeded random pool and one scheduler thread, the graphics of `screen` size, a current effects camera,
// the effect singleton with the kinds' shared buffers.
class GeometryEngineSet {
 public:
  explicit GeometryEngineSet(Ov::ScreenSize screen = {}) {
    Ov::RegisterGeometryKinds();
    Ov::StartUp({});
    Ov::sTask::Instance()->setSingleThread(true);
    random = std::make_unique<Ov::cRandomPool>(7, 0, 1);
    resources = std::make_unique<Ov::cGraphicsResources>();
    graphics = std::make_unique<Ov::sGraphics>(*resources);
    graphics->screenWidth = screen.width;
    graphics->screenHeight = screen.height;
    cameras = std::make_unique<Ov::sCamera>(screen);
    camera = std::make_unique<Ov::tCamera>(cameras.get(), screen);
    cameras->currentCamera = camera.get();
    effect = std::make_unique<Ov::sEffect>(resources.get());
  }
  ~GeometryEngineSet() {
    effect.reset();
    camera.reset();
    cameras.reset();
    graphics.reset();
    resources.reset();
    Ov::ShutDown();
  }
  GeometryEngineSet(const GeometryEngineSet&) = delete;
  GeometryEngineSet& operator=(const GeometryEngineSet&) = delete;

  // One engine frame: housekeeping, then the scheduler's phases.
  void Frame() {
    effect->update();
    Ov::sTask& scheduler = *Ov::sTask::Instance();
    scheduler.update();
    scheduler.updateSequential();
    scheduler.updateParallel();
    scheduler.postUpdate();
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  // Plays a definition of the one element and answers its task (null, with a failure, if none).
  template <class Task>
  Task* Start(const as::FieldBlock& element) {
    as::EffectDefinition definition;
    definition.elements = {element};
    const as::Bytes file = as::WriteEffectDefinition(definition);
    chains.push_back(std::make_unique<Ov::cEftResChain>());
    EXPECT_TRUE(chains.back()->load(file.data(), file.size()));
    Ov::cEftGroup* group = effect->req(*chains.back(), {});
    EXPECT_NE(group, nullptr);
    if (!group || group->tasks.empty()) return nullptr;
    return dynamic_cast<Task*>(group->tasks.at(0));
  }

  std::unique_ptr<Ov::cRandomPool> random;
  std::unique_ptr<Ov::cGraphicsResources> resources;
  std::unique_ptr<Ov::sGraphics> graphics;
  std::unique_ptr<Ov::sCamera> cameras;
  std::unique_ptr<Ov::tCamera> camera;
  std::unique_ptr<Ov::sEffect> effect;
  std::vector<std::unique_ptr<Ov::cEftResChain>> chains;  // outlive the tasks
};

// The engine over the recording backend (every GPU call logged, buffer bytes kept).
class GeometryEngine : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    engine_ = std::make_unique<GeometryEngineSet>();
  }
  void TearDown() override {
    engine_.reset();
    RecordingModuleTest::TearDown();
  }

  void Frame() { engine_->Frame(); }
  void Frames(int count) { engine_->Frames(count); }
  template <class Task>
  Task* Start(const as::FieldBlock& element) {
    return engine_->Start<Task>(element);
  }

  // The bytes of the vertex buffer bound for the last draw, from its binding's offset.
  std::vector<std::uint8_t> BoundVertices() const {
    const auto& binding = Bound().vertexBuffers[0];
    if (!binding.buffer) return {};
    const std::vector<std::uint8_t>& bytes = vemra::gpu::RecordedContents(*binding.buffer);
    return {bytes.begin() + binding.offset, bytes.end()};
  }
  template <class Layout>
  Layout BoundConstants() const {
    Layout out{};
    const auto& buffer = Bound().vsConstantBuffers[0];
    if (!buffer) return out;
    const std::vector<std::uint8_t>& bytes = vemra::gpu::RecordedContents(*buffer);
    std::memcpy(&out, bytes.data(), std::min(sizeof out, bytes.size()));
    return out;
  }

  std::unique_ptr<GeometryEngineSet> engine_;
};

}  // namespace geometry_test
