#pragma once

// The screen kinds over the recording backend: the engine of screen_engine.h, whose screen picture is a
// 64 x 48 stand-in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "screen_engine.h"
#include "support/render/recording_module.h"

namespace effects_test {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

class ScreenKinds : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    engine_ = std::make_unique<ScreenEngine>();
    picture_ = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 1);
    picture_->texture = render_test::FakeTexture(64, 48);
    engine_->picture = [this] { return picture_.get(); };
    graphics_ = engine_->graphics.get();
    resources_ = engine_->resources.get();
    cameras_ = engine_->cameras.get();
    camera_ = engine_->camera.get();
    effect_ = engine_->effect.get();
    set_.log->Clear();
  }
  void TearDown() override {
    engine_.reset();
    RecordingModuleTest::TearDown();
  }

  template <class Task>
  Task* Start(const as::FieldBlock& element, const Ov::cAttachmentRot& at = {}) {
    Task* task = engine_->Start<Task>(element, at);
    group_ = engine_->group;
    return task;
  }
  void Frame(int count = 1) { engine_->Frame(count); }

  // The draw as the draw list makes it, the log cleared first.
  void Draw(Ov::tEftBase* task) {
    set_.log->Clear();
    task->drawCallback();
  }
  std::vector<std::string> Draws() const { return LinesStartingWith("Draw"); }

  template <class Layout>
  Layout Constants(std::uint32_t slot) const {
    Layout out{};
    const std::vector<std::uint8_t>& bytes =
        vemra::gpu::RecordedContents(*effect_->constantBuffers.at(slot)->gpuBuffer());
    std::memcpy(&out, bytes.data(), std::min(bytes.size(), sizeof out));
    return out;
  }

  std::unique_ptr<ScreenEngine> engine_;
  std::shared_ptr<Halvex::CFileTexture> picture_;
  Ov::sGraphics* graphics_ = nullptr;
  Ov::cGraphicsResources* resources_ = nullptr;
  Ov::sCamera* cameras_ = nullptr;
  Ov::tCamera* camera_ = nullptr;
  Ov::sEffect* effect_ = nullptr;
  Ov::cEftGroup* group_ = nullptr;
};

}  // namespace effects_test
