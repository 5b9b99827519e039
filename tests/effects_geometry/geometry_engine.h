#pragma once

// The geometry kinds as their tests run them: the engine core with a seeded random pool and one
// scheduler thread, the effect singleton with the kinds' shared buffers, an effects camera, all over
// the recording backend (every GPU call logged, buffer bytes kept), and helpers that start one element.

#include <gtest/gtest.h>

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

class GeometryEngine : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    Ov::RegisterGeometryKinds();
    Ov::StartUp({});
    Ov::sTask::Instance()->setSingleThread(true);
    random_ = std::make_unique<Ov::cRandomPool>(7, 0, 1);
    resources_ = std::make_unique<Ov::cGraphicsResources>();
    graphics_ = std::make_unique<Ov::sGraphics>(*resources_);
    cameras_ = std::make_unique<Ov::sCamera>();
    camera_ = std::make_unique<Ov::tCamera>(cameras_.get());
    effect_ = std::make_unique<Ov::sEffect>(resources_.get());
  }
  void TearDown() override {
    effect_.reset();
    camera_.reset();
    cameras_.reset();
    graphics_.reset();
    resources_.reset();
    Ov::ShutDown();
    random_.reset();
    RecordingModuleTest::TearDown();
  }

  // One engine frame: housekeeping, then the scheduler's phases.
  void Frame() {
    effect_->update();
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
    chains_.push_back(std::make_unique<Ov::cEftResChain>());
    EXPECT_TRUE(chains_.back()->load(file.data(), file.size()));
    Ov::cEftGroup* group = effect_->req(*chains_.back(), {});
    EXPECT_NE(group, nullptr);
    if (!group || group->tasks.empty()) return nullptr;
    return dynamic_cast<Task*>(group->tasks.at(0));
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

  std::unique_ptr<Ov::cRandomPool> random_;
  std::unique_ptr<Ov::cGraphicsResources> resources_;
  std::unique_ptr<Ov::sGraphics> graphics_;
  std::unique_ptr<Ov::sCamera> cameras_;
  std::unique_ptr<Ov::tCamera> camera_;
  std::unique_ptr<Ov::sEffect> effect_;
  std::vector<std::unique_ptr<Ov::cEftResChain>> chains_;
};

}  // namespace geometry_test
