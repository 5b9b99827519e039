// The distortion program (shader slot 10) as setDirDistConstants makes it current: a flat offset
// texture leaves the screen picture as it was, the offset's green pushes the lookup along the trail and
// its red across it, each weighted by the vertex alpha.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/graphics/graphics.h"
#include "support/render/gl_module.h"
#include "../effects_graphics/point_texture.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
using render_test::GlModuleTest;
using render_test::Near;
using render_test::Rgba;

// Layout A.
struct DistortionVertex {
  float position[3];
  std::uint8_t color[4];
  float screen[2];
  float offsetUv[2];
  float segment[4];
};
static_assert(sizeof(DistortionVertex) == 48);

class PlainTask : public Ov::tEftBase {
 public:
  using tEftBase::tEftBase;
};

using effects_gl_test::PointTexture;

class DistortionGl : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    Ov::RegisterEffectKinds();
    Ov::StartUp({});
    resources_ = std::make_unique<Ov::cGraphicsResources>();
    graphics_ = std::make_unique<Ov::sGraphics>(*resources_);
    effect_ = std::make_unique<Ov::sEffect>(resources_.get());
    block_.blendMode = 0;  // opaque: the target shows exactly what the program answers
    group_ = std::make_unique<Ov::cEftGroup>(1, header_, Ov::cAttachmentRot{});
    task_ = std::make_unique<PlainTask>(block_, group_.get());
    // Left half red over blue, right half green over white.
    picture_ =
        PointTexture(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
    target_ = Gfx::CreateRenderTarget(kSize, kSize);
    ASSERT_NE(target_, nullptr);
    Gfx::SetRenderTarget(target_.get());
  }
  void TearDown() override {
    Gfx::SetRenderTarget(nullptr);
    target_.reset();
    task_.reset();
    group_.reset();
    picture_.reset();
    effect_.reset();
    graphics_.reset();
    resources_.reset();
    Ov::ShutDown();
    GlModuleTest::TearDown();
  }

  // A full-target quad whose screen coordinates match its place, with the segment (1, 0) -> (0, 0).
  void Draw(const Rgba& offset, float amplitudeAlong, float amplitudeAcross, std::uint8_t alpha) {
    const auto offsetTexture = PointTexture(1, 1, {offset});
    task_->textures[Ov::tEftBase::kExtraTexture] = picture_.get();
    task_->textures[Ov::tEftBase::kBaseTexture] = offsetTexture.get();
    const float pair[2] = {amplitudeAlong, amplitudeAcross};
    task_->setDirDistConstants(0.0f, pair);
    {
      Ov::cScopedMapTempVBIL map(*resources_, 4, effect_->inputLayout(Ov::kDistortionShaderSlot), 0);
      auto* out = map.data<DistortionVertex>();
      ASSERT_NE(out, nullptr);
      static constexpr float kCorners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
      for (const auto& c : kCorners) {
        *out++ = DistortionVertex{
            {c[0], c[1], 0.5f}, {255, 255, 255, alpha}, {c[2], c[3]}, {0.5f, 0.5f}, {1, 0, 0, 0}};
      }
    }
    graphics_->bindQuadIndices();
    graphics_->draw(6, 2);
    task_->textures = {};
  }
  Rgba At(std::uint32_t x, std::uint32_t y) const { return Read(target_->texture.get()).At(x, y); }

  Ov::cEftHeader header_;
  Ov::cEftParam block_;
  std::unique_ptr<Ov::cGraphicsResources> resources_;
  std::unique_ptr<Ov::sGraphics> graphics_;
  std::unique_ptr<Ov::sEffect> effect_;
  std::unique_ptr<Ov::cEftGroup> group_;
  std::unique_ptr<PlainTask> task_;
  std::shared_ptr<Halvex::CFileTexture> picture_;
  std::shared_ptr<Brel::D3D11RenderTarget> target_;
};

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};
// Lookups pushed past the picture's edge depend on the sampler's addressing: not checked.
constexpr Rgba kOutside{-1, -1, -1, -1};

TEST_P(DistortionGl, BendsThePictureByTheOffsetTexture) {
  struct Case {
    const char* what;
    Rgba offset;
    float along, across;
    std::uint8_t alpha;
    Rgba topLeft, topRight, bottomLeft, bottomRight;
  };
  // Along the segment is +u; across it is (0, -1) scaled by the view direction's z (1 with no camera).
  const Case cases[] = {
      {"flat offsets", {0, 0, 0, 255}, 0.5f, 0.5f, 255, kRed, kGreen, kBlue, kWhite},
      {"green pulls from half a picture back",
       {0, 255, 0, 255},
       0.5f,
       0,
       255,
       kOutside,
       kRed,
       kOutside,
       kBlue},
      {"red reaches half a picture up", {255, 0, 0, 255}, 0, 0.5f, 255, kOutside, kOutside, kRed, kGreen},
      {"alpha 0 bends nothing", {255, 255, 0, 255}, 0.5f, 0.5f, 0, kRed, kGreen, kBlue, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Draw(c.offset, c.along, c.across, c.alpha);
    const struct {
      std::uint32_t x, y;
      Rgba expected;
    } probes[] = {{16, 16, c.topLeft}, {48, 16, c.topRight}, {16, 48, c.bottomLeft}, {48, 48, c.bottomRight}};
    for (const auto& probe : probes) {
      if (probe.expected != kOutside)
        EXPECT_TRUE(Near(At(probe.x, probe.y), probe.expected, 2)) << probe.x << "," << probe.y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, DistortionGl, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
