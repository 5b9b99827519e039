#pragma once

// The GL module with one command slot that a 2D camera of the 64 x 64 screen leads (order -100), for
// tests that draw script drawables and read their pixels.

#include "support/render/gl_module.h"

#include "framework/actor/camera.h"
#include "render/primitives/camera.h"
#include "render/script/draw_command_slot.h"

#include <memory>

namespace render_test {

class GlSlotTest : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    Gfx::Clear(0xFF000000u);
    slot_ = std::make_shared<Torvan::DrawCommandSlot>();
    camera_ = std::make_unique<Torvan::Camera2D>();  // the 64 x 64 screen, known only now
    camera_->ConnectRenderSlot({slot_}, -100);
  }
  void TearDown() override {
    slot_.reset();
    camera_.reset();
    Brel::CurrentCamera = nullptr;
    GlModuleTest::TearDown();
  }

  std::shared_ptr<Torvan::DrawCommandSlot> slot_;
  std::unique_ptr<Torvan::Camera2D> camera_;
};

}  // namespace render_test
