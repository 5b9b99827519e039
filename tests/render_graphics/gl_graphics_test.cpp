// The graphics module on the GL backend: the composite and text shaders' pixels, sprites under a
// camera, and composite sprites through their work target.

#include "support/render/gl_module.h"

#include "framework/actor/camera.h"
#include "host/script/script_vm.h"
#include "render/primitives/camera.h"
#include "render/script/composite_sprite.h"
#include "render/script/graphics.h"

#include <cstring>

namespace render_test {
namespace {

namespace Module = Torvan::Graphics;

class GlGraphicsTest : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    vm_ = Torvan::ScriptHost::CreateVM();
    Module::Initialize(Sqrat::Table(vm_));
    for (const auto& shader : Module::State().vertexShaders) ASSERT_NE(shader, nullptr);
    for (const auto& shader : Module::State().pixelShaders) ASSERT_NE(shader, nullptr);
    Gfx::Clear(0xFF000000u);
    Gfx::SetBlendState(0);
  }
  void TearDown() override {
    Module::Finalize();
    if (vm_ != nullptr) sq_close(vm_);
    Brel::CurrentCamera = nullptr;
    GlModuleTest::TearDown();
  }

  HSQUIRRELVM vm_ = nullptr;
};

// Constants of VS 0 / VS 1: identity (positions are clip space), mask rectangles, white.
void SetCompositeConstants(bool twoMasks) {
  float constants[28] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 2, 2};
  const int colour = twoMasks ? 24 : 20;
  if (twoMasks) constants[20] = constants[21] = 1, constants[22] = constants[23] = 2;
  for (int i = 0; i < 4; ++i) constants[colour + i] = 1;
  Gfx::SetVSConstants(0, constants, twoMasks ? 112 : 96);
}

TEST_P(GlGraphicsTest, CompositeShadersFillColourKeysFromTheirMasks) {
  struct Case {
    int shader;
    Rgba source, mask1, mask2, expected;
  };
  const Case cases[] = {
      {0, {128, 0, 0, 255}, {0, 255, 255, 255}, {}, {0, 128, 128, 255}},
      {0, {128, 64, 0, 255}, {0, 255, 255, 255}, {}, {128, 64, 0, 255}},
      {1, {0, 128, 0, 200}, {255, 255, 0, 255}, {}, {128, 128, 0, 200}},
      {2, {0, 0, 255, 255}, {10, 20, 30, 255}, {}, {10, 20, 30, 255}},
      {3, {255, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {0, 0, 255, 255}},
      {3, {0, 128, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}},
      {3, {0, 128, 64, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {0, 128, 64, 255}},
      {4, {0, 0, 128, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {128, 0, 0, 255}},
      {4, {128, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 128, 0, 255}},
      {5, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 0, 255}},
      {5, {0, 255, 0, 255}, {0, 255, 0, 255}, {255, 0, 255, 255}, {255, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "PS " << c.shader);
    const auto source = MakeTexture(1, 1, {c.source});
    const auto mask1 = MakeTexture(1, 1, {c.mask1});
    const auto mask2 = MakeTexture(1, 1, {c.mask2});
    const bool two = c.shader >= 3;
    Gfx::SetVertexShader(Module::GetBuiltinVertexShader(two ? 1 : 0).get());
    Gfx::SetPixelShader(Module::GetBuiltinPixelShader(c.shader).get());
    Gfx::SetTexture(source.get(), 0);
    Gfx::SetTexture(mask1.get(), 1);
    Gfx::SetTexture(mask2.get(), 2);
    for (std::uint32_t slot : {0u, 1u, 2u}) Gfx::SetSampler(slot, Gfx::State().states.sampler[0]);
    SetCompositeConstants(two);
    DrawFullQuad();
    EXPECT_TRUE(Near(ReadBackBuffer().At(kSize / 2, kSize / 2), c.expected, 1));
  }
}

// A full-target quad for the text shaders: position, a channel-mask vertex colour, uvw with w 0 at the
// top and 1 at the bottom (input layout 5).
void DrawTextQuad(const std::array<std::uint8_t, 4>& channelMask) {
  struct Vertex {
    float x, y, z;
    std::uint8_t mask[4];
    float u, v, w;
  };
  const std::array<std::uint8_t, 4>& m = channelMask;
  const Vertex quad[4] = {{-1, 1, 0.5f, {m[0], m[1], m[2], m[3]}, 0, 0, 0},
                          {1, 1, 0.5f, {m[0], m[1], m[2], m[3]}, 1, 0, 0},
                          {-1, -1, 0.5f, {m[0], m[1], m[2], m[3]}, 0, 1, 1},
                          {1, -1, 0.5f, {m[0], m[1], m[2], m[3]}, 1, 1, 1}};
  const Brel::DynamicVertices reserved = Gfx::MapDynamicVertices(sizeof quad, sizeof(Vertex));
  ASSERT_NE(reserved.data, nullptr);
  std::memcpy(reserved.data, quad, sizeof quad);
  Gfx::UnmapDynamicVertices();
  Gfx::BindDynamicVertices(reserved.offset);
  Gfx::SetInputLayout(Gfx::State().shaders.Layout(Brel::BuiltinInputLayout::PositionColorUvw));
  Gfx::GetContext().SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
  Gfx::GetContext().Draw(4, 0);
}

TEST_P(GlGraphicsTest, TextShadersTakeCoverageFromTheMaskedChannel) {
  struct Case {
    const char* name;
    int vertexShader, pixelShader;
    Rgba texel;
    std::array<float, 8> colors;  // colour (and the bottom colour of the gradient)
    std::array<float, 4> edgeScale;
    std::uint32_t y;
    Rgba expected;
  };
  const Case cases[] = {
      {"plain", 2, 6, {0, 128, 0, 0}, {1, 0, 0, 1}, {}, 32, {255, 0, 0, 128}},
      {"plain, other channel masked", 2, 6, {255, 0, 255, 255}, {1, 1, 1, 1}, {}, 32, {255, 255, 255, 0}},
      {"distance field inside", 2, 7, {0, 191, 0, 0}, {1, 1, 1, 1}, {0.1f, 2}, 32, {127, 127, 127, 255}},
      {"distance field edge", 2, 7, {0, 64, 0, 0}, {1, 1, 1, 1}, {0.1f, 2}, 32, {0, 0, 0, 77}},
      {"gradient top", 3, 6, {0, 255, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 1}, {}, 0, {251, 0, 4, 255}},
      {"gradient bottom", 3, 6, {0, 255, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 1}, {}, 63, {4, 0, 251, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto texture = MakeTexture(1, 1, {c.texel});
    Gfx::SetVertexShader(Module::GetBuiltinVertexShader(c.vertexShader).get());
    Gfx::SetPixelShader(Module::GetBuiltinPixelShader(c.pixelShader).get());
    Gfx::SetTexture(texture.get(), 0);
    Gfx::SetSampler(0, Gfx::State().states.sampler[0]);
    float constants[24] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(c.colors.begin(), c.colors.end(), constants + 16);
    Gfx::SetVSConstants(0, constants, sizeof constants);
    Gfx::SetPSConstants(c.edgeScale.data(), sizeof c.edgeScale);
    DrawTextQuad({0, 255, 0, 0});
    EXPECT_TRUE(Near(ReadBackBuffer().At(kSize / 2, c.y), c.expected, 2));
  }
}

TEST_P(GlGraphicsTest, SpritesLandOnTheirPixelsUnderACamera2DAndAreInvisibleBeforeAny) {
  const auto green = MakeTexture(1, 1, {{0, 255, 0, 255}});
  Brel::Sprite sprite;
  sprite.SetTexture(green, 0, 0, 1, 1);
  sprite.Scale(8, 8, 1);
  sprite.Translate(16, 8, 0);
  Gfx::SetSampler(0, Gfx::State().states.sampler[0]);

  sprite.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_TRUE(Near(ReadBackBuffer().At(20, 12), {0, 0, 0, 255}, 0)) << "no camera yet";

  Torvan::Camera2D camera;  // the 64 x 64 screen
  auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  camera.ConnectRenderSlot({slot}, 0);
  slot->Execute();
  sprite.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  const Picture picture = ReadBackBuffer();
  for (std::uint32_t y = 6; y < 18; ++y) {
    for (std::uint32_t x = 14; x < 26; ++x) {
      const bool inside = x >= 16 && x < 24 && y >= 8 && y < 16;
      ASSERT_TRUE(Near(picture.At(x, y), inside ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 255}, 0))
          << "pixel " << x << ", " << y;
    }
  }
}

TEST_P(GlGraphicsTest, CompositeSpritesShowTheirSourceRectangle) {
  // Four 8 x 8 quadrants; no colour has a zero channel, so the colour keys leave them as they are.
  const Rgba quadrants[4] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}, {200, 200, 40, 255}};
  std::vector<Rgba> texels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) texels.push_back(quadrants[(y / 8) * 2 + x / 8]);
  const auto source = MakeTexture(16, 16, texels);
  const auto white = MakeTexture(1, 1, {{255, 255, 255, 255}});
  Gfx::SetTexture(white.get(), 1);
  const Torvan::CompositeConstantsHook masks{.write = [](void*, float* rectangles) {
    const float unit[4] = {0, 0, 1, 1};
    std::memcpy(rectangles, unit, sizeof unit);
  }};

  Torvan::Camera2D camera;
  auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  camera.ConnectRenderSlot({slot}, 0);
  slot->Execute();
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    SCOPED_TRACE(quadrant);
    Torvan::CompositeSprite sprite;
    sprite.compositeShader = Module::GetBuiltinPixelShader(0).get();
    sprite.constantsHook = &masks;
    sprite.SetTexture(source, float(quadrant % 2 * 8), float(quadrant / 2 * 8), 8.0f, 8.0f);
    sprite.Translate(float(8 + quadrant * 12), 20, 0);
    sprite.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
    EXPECT_TRUE(Near(ReadBackBuffer().At(12 + quadrant * 12, 24), quadrants[quadrant], 1));
  }
  EXPECT_EQ(Gfx::State().currentRenderTarget, Gfx::State().backBuffer.get());
}

INSTANTIATE_TEST_SUITE_P(Gl, GlGraphicsTest, ::testing::Bool(), ClipControlName);

}  // namespace
}  // namespace render_test
