#pragma once

// The screen kinds as the bridge runs them, over the recording backend: the engine core, the effects
// graphics with its resources, the camera registry with one camera, and the effect singleton whose
// texture lookup answers the screen picture (a 64 x 48 stand-in) for ids 1 and 2.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect_files.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/screen/screen_kinds.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/graphics/graphics.h"
#include "support/render/recording_module.h"
#include "test_kinds.h"

namespace effects_test {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

class ScreenKinds : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    Ov::RegisterScreenKinds();
    Ov::StartUp({});
    Ov::sTask::Instance()->setSingleThread(true);
    random_ = std::make_unique<Ov::cRandomPool>(7, 0, 1);
    resources_ = std::make_unique<Ov::cGraphicsResources>();
    graphics_ = std::make_unique<Ov::sGraphics>(*resources_);
    cameras_ = std::make_unique<Ov::sCamera>();
    camera_ = std::make_unique<Ov::tCamera>(cameras_.get());
    cameras_->currentCamera = camera_.get();
    effect_ = std::make_unique<Ov::sEffect>(resources_.get());
    picture_ = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 1);
    picture_->texture = render_test::FakeTexture(64, 48);
    effect_->textureLookup = [this](std::uint32_t id) -> const Halvex::CFileTexture* {
      return id == 1 || id == 2 ? picture_.get() : nullptr;
    };
    set_.log->Clear();
  }
  void TearDown() override {
    effect_.reset();
    camera_.reset();
    cameras_.reset();
    Ov::ShutDown();
    graphics_.reset();
    resources_.reset();
    random_.reset();
    RecordingModuleTest::TearDown();
  }

  // Plays one element; its task.
  template <class Task>
  Task* Start(const as::FieldBlock& element, const Ov::cAttachmentRot& at = {}) {
    as::EffectDefinition definition;
    definition.elements = {element};
    const as::Bytes file = as::WriteEffectDefinition(definition);
    chain_ = std::make_unique<Ov::cEftResChain>();
    EXPECT_TRUE(chain_->load(file.data(), file.size()));
    group_ = effect_->req(*chain_, at);
    EXPECT_NE(group_, nullptr);
    return group_ ? dynamic_cast<Task*>(group_->tasks.at(0)) : nullptr;
  }

  // One frame as the engine runs it: housekeeping, then the scheduler's phases.
  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) RunEffectFrame(*effect_);
  }

  // The draw as the draw list makes it, the log cleared first.
  void Draw(Ov::tEftBase* task) {
    set_.log->Clear();
    task->drawCallback();
  }

  std::vector<std::string> Draws() const {
    std::vector<std::string> draws = LinesStartingWith("Draw");
    return draws;
  }

  template <class Layout>
  Layout Constants(std::uint32_t slot) const {
    Layout out{};
    const std::vector<std::uint8_t>& bytes =
        vemra::gpu::RecordedContents(*effect_->constantBuffers.at(slot)->gpuBuffer());
    std::memcpy(&out, bytes.data(), std::min(bytes.size(), sizeof out));
    return out;
  }

  std::unique_ptr<Ov::cRandomPool> random_;
  std::unique_ptr<Ov::cGraphicsResources> resources_;
  std::unique_ptr<Ov::sGraphics> graphics_;
  std::unique_ptr<Ov::sCamera> cameras_;
  std::unique_ptr<Ov::tCamera> camera_;
  std::unique_ptr<Ov::sEffect> effect_;
  std::shared_ptr<Halvex::CFileTexture> picture_;
  std::unique_ptr<Ov::cEftResChain> chain_;
  Ov::cEftGroup* group_ = nullptr;
};

}  // namespace effects_test
