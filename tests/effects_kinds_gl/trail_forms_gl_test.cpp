// Every drawing form of SPIRAL, ZANBBD and ZANPLU through its program and layout on llvmpipe: each
// draws a visible trail.

#include <gtest/gtest.h>

#include <memory>

#include "../effects_graphics/point_texture.h"
#include "../effects_kinds/trail_fixture.h"
#include "effects/kinds/trail/eft_zanplu.h"
#include "support/effects/engine_set.h"
#include "support/render/gl_module.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
namespace eft = vemra::assets::eft;
using effects_gl_test::PointTexture;
using render_test::GlModuleTest;
using vemra::assets::FieldBlock;

class TrailFormsGl : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    engine_ = std::make_unique<effects_test::EffectsEngineSet>(Ov::ScreenSize{0, 0}, Ov::RegisterTrailKinds);
    engine_->graphics->drawHook = nullptr;  // the test draws each task itself
    texture_ =
        PointTexture(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
    engine_->effect->textureLookup = [this](std::uint32_t id) { return id == 0 ? nullptr : texture_.get(); };
    target_ = Gfx::CreateRenderTarget(kSize, kSize);
    ASSERT_NE(target_, nullptr);
    Gfx::SetRenderTarget(target_.get());
  }
  void TearDown() override {
    Gfx::SetRenderTarget(nullptr);
    target_.reset();
    engine_.reset();
    texture_.reset();
    GlModuleTest::TearDown();
  }

  void Frame() { engine_->Frame(); }

  // Plays one element, moving it across the view for `frames` frames, and answers how many pixels its
  // draw lit on black.
  int LitPixels(std::uint8_t kind, const std::function<void(FieldBlock&)>& edit, int frames = 16) {
    vemra::assets::EffectDefinition definition;
    definition.elements.push_back(vemra::assets::EffectElement(kind));
    FieldBlock& block = definition.elements.back();
    block.Set<std::uint8_t>(eft::kBlendMode, 0);  // opaque
    edit(block);
    const vemra::assets::Bytes file = vemra::assets::WriteEffectDefinition(definition);
    Ov::cEftResChain chain;
    EXPECT_TRUE(chain.load(file.data(), file.size()));
    Ov::cEftGroup* group = engine_->effect->req(chain, {});
    if (!group) return -1;
    Ov::tEftBase* task = group->tasks.at(0);
    auto* zanplu = dynamic_cast<Ov::tEftZanplu*>(task);
    if (zanplu) {
      zanplu->addLineTrail(Ov::cAttachment(Ov::Vec3(0, -40, 0)), Ov::Color(0xFFFFFFFF),
                           Ov::Color(0xFFFFFFFF));
      zanplu->addLineTrail(Ov::cAttachment(Ov::Vec3(0, 40, 0)), Ov::Color(0xFFFFFFFF), Ov::Color(0xFFFFFFFF));
    }
    for (int frame = 0; frame < frames; ++frame) {
      // Trails follow the effect across the middle of the view; spirals stay where they start.
      const float x = kind == Ov::kEftSpiral ? 0.0f : -150.0f + 25.0f * float(frame);
      group->attachment.offset.x = x;
      if (zanplu) {
        for (const auto& line : zanplu->lines) line->attachment.offset.x = x;
      }
      Frame();
    }
    Gfx::GetContext().ClearRenderTargetView(*target_->rtv, {0, 0, 0, 1});
    task->drawCallback();
    const Picture picture = Read(target_->texture.get());
    int lit = 0;
    for (std::uint32_t y = 0; y < kSize; ++y) {
      for (std::uint32_t x = 0; x < kSize; ++x) {
        const render_test::Rgba c = picture.At(x, y);
        lit += c[0] + c[1] + c[2] > 60 ? 1 : 0;
      }
    }
    group->kill();
    Frame();
    Frame();
    return lit;
  }

  std::unique_ptr<effects_test::EffectsEngineSet> engine_;
  std::shared_ptr<Halvex::CFileTexture> texture_;
  std::shared_ptr<Brel::D3D11RenderTarget> target_;
};

TEST_P(TrailFormsGl, EveryFormDraws) {
  struct Case {
    const char* what;
    std::uint8_t kind;
    std::size_t flagsAt;
    std::uint32_t flags, base, mask;
  };
  namespace spiral = vemra::assets::eft::spiral;
  namespace zanbbd = vemra::assets::eft::zanbbd;
  namespace zanplu = vemra::assets::eft::zanplu;
  const Case cases[] = {
      {"spiral lines and ribbon", Ov::kEftSpiral, spiral::kFlags, 0x4, 0, 0},
      {"spiral ribbon", Ov::kEftSpiral, spiral::kFlags, 0, 0, 0},
      {"spiral screen", Ov::kEftSpiral, spiral::kFlags, 0, 1, 0},
      {"spiral texture", Ov::kEftSpiral, spiral::kFlags, 0, 9, 0},
      {"spiral three textures", Ov::kEftSpiral, spiral::kFlags, 0, 9, 9},
      {"spiral refraction", Ov::kEftSpiral, spiral::kFlags, 0x100, 9, 0},
      {"zanbbd plain with cap", Ov::kEftZanbbd, zanbbd::kFlags, 0x4, 0, 0},
      {"zanbbd screen", Ov::kEftZanbbd, zanbbd::kFlags, 0x4, 1, 0},
      {"zanbbd textured", Ov::kEftZanbbd, zanbbd::kFlags, 0x4, 9, 0},
      {"zanbbd multi-texture", Ov::kEftZanbbd, zanbbd::kFlags, 0, 9, 9},
      {"zanbbd distortion", Ov::kEftZanbbd, zanbbd::kFlags, 0x80, 9, 0},
      {"zanplu plain", Ov::kEftZanplu, zanplu::kFlags, 0, 0, 0},
      {"zanplu textured", Ov::kEftZanplu, zanplu::kFlags, 0, 9, 0},
      {"zanplu distortion", Ov::kEftZanplu, zanplu::kFlags, 0x20, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int lit = LitPixels(c.kind, [&](FieldBlock& block) {
      block.Set<std::uint32_t>(c.flagsAt, c.flags);
      block.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, c.base);
      block.Set<std::uint32_t>(eft::Slot(1) + eft::kTextureId, c.mask);
      if (c.kind != Ov::kEftSpiral) return;
      // Untilted and large, the spirals circle in the plane facing the camera.
      block.Set<float>(spiral::kOrbitRadiusFrom, 250.0f).Set<float>(spiral::kOrbitRadiusTo, 250.0f);
      block.Set<float>(spiral::kHeadWidthFrom, 60.0f).Set<float>(spiral::kHeadWidthTo, 60.0f);
      block.Set<float>(spiral::kTailWidthFrom, 60.0f).Set<float>(spiral::kTailWidthTo, 60.0f);
      block.Set<float>(spiral::kAngularSpeedMin, 10.0f).Set<float>(spiral::kAngularSpeedMax, 10.0f);
      for (std::size_t range : {spiral::kTiltRangeX, spiral::kTiltRangeY, spiral::kTiltRangeZ})
        block.Set<std::uint8_t>(range, 0);
    });
    EXPECT_GT(lit, 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TrailFormsGl, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
