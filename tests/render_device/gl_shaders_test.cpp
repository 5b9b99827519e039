#include "support/render/gl_module.h"

#include "render/device/resource_factories.h"

#include <cstring>

namespace render_test {
namespace {

constexpr int kExact = 1;
constexpr Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
               kWhite = {255, 255, 255, 255};

// Pixel x of the 64-pixel target drawn with a quad whose u runs from -1 to 2.
float UAt(int x) { return -1.0f + 3.0f * (float(x) + 0.5f) / 64.0f; }

TEST_P(GlModuleTest, SamplerAddressModesAndPointFiltering) {
  // 2 x 2 texels: red, green / blue, white.
  auto texture = MakeTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
  SetTransformAndColor({1, 1, 1, 1});
  struct Probe {
    int x, y;
    Rgba expected;
  };
  struct Case {
    int sampler;
    std::vector<Probe> probes;
  };
  // u, v at pixel 2: -0.883 (wraps to 0.117); 13: -0.367 (0.633); 22: 0.055; 32: 0.523; 60: 1.836.
  ASSERT_NEAR(UAt(2), -0.883f, 0.001f);
  ASSERT_NEAR(UAt(22), 0.055f, 0.001f);
  const Case cases[] = {
      {0, {{2, 2, kRed}, {13, 2, kGreen}, {2, 13, kBlue}, {13, 13, kWhite}, {32, 32, kWhite}}},
      {2, {{2, 2, kRed}, {60, 2, kGreen}, {2, 60, kBlue}, {60, 60, kWhite}, {32, 32, kWhite}}},
      {4, {{2, 2, {0, 0, 0, 0}}, {60, 32, {0, 0, 0, 0}}, {32, 32, kWhite}, {22, 22, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sampler);
    Gfx::Clear(0x80808080u);
    UseTexturedShaders(2, texture.get(), c.sampler);
    DrawFullQuad(-1, -1, 2, 2);
    const Picture picture = ReadBackBuffer();
    for (const Probe& p : c.probes)
      EXPECT_TRUE(Near(picture.At(p.x, p.y), p.expected, kExact)) << p.x << ", " << p.y;
  }
}

TEST_P(GlModuleTest, LinearSamplersBlendNeighbouringTexels) {
  auto texture = MakeTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
  SetTransformAndColor({1, 1, 1, 1});
  UseTexturedShaders(2, texture.get(), 3);  // clamp, linear
  DrawFullQuad();
  const Picture picture = ReadBackBuffer();
  // The centre is close to the mean of the four texels; the corners are the texels themselves.
  EXPECT_TRUE(Near(picture.At(32, 32), {128, 128, 128, 255}, 10));
  EXPECT_TRUE(Near(picture.At(0, 0), kRed, kExact));
  EXPECT_TRUE(Near(picture.At(63, 63), kWhite, kExact));

  // Border with linear filtering fades into transparent black past the edge.
  Gfx::Clear(0u);
  UseTexturedShaders(2, texture.get(), 5);
  DrawFullQuad(-1, -1, 2, 2);
  // At u = v = 0.0078 the red texel weighs 0.516 along each axis, the border the rest.
  EXPECT_TRUE(Near(ReadBackBuffer().At(21, 21), {68, 0, 0, 68}, 6));
}

TEST_P(GlModuleTest, TexturedPixelShadersAndTheirVariants) {
  // Left texel (0.8, 0.4, 0.2, 0.6), right texel with alpha 0; the colour is (0.5, 1, 0.5, 1).
  auto texture = MakeTexture(2, 1, {{204, 102, 51, 153}, {204, 102, 51, 0}});
  SetTransformAndColor({0.5f, 1, 0.5f, 1});
  const Rgba background = {10, 20, 30, 40};
  struct Case {
    int pixel_shader;
    Rgba left, right;
  };
  const Case cases[] = {
      {2, {102, 102, 26, 153}, {102, 102, 26, 0}},
      {3, {128, 255, 128, 153}, {128, 255, 128, 0}},
      {4, {102, 102, 26, 153}, background},  // alpha 0 is discarded
      {5, {128, 255, 128, 153}, background},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel_shader);
    Gfx::Clear(0x281E140Au);
    UseTexturedShaders(c.pixel_shader, texture.get(), 2);
    DrawFullQuad();
    const Picture picture = ReadBackBuffer();
    EXPECT_TRUE(Near(picture.At(10, 30), c.left, 2));
    EXPECT_TRUE(Near(picture.At(50, 30), c.right, 2));
  }
}

TEST_P(GlModuleTest, VertexColourShadersMultiplyTheVertexColour) {
  const Gfx::Module& m = Gfx::State();
  auto texture = MakeTexture(1, 1, {{255, 255, 255, 255}});
  SetTransformAndColor({1, 0.5f, 1, 1});
  // Shader 3 with layout 4 (24-byte vertices) and shader 4 with layout 5 (28 bytes, uvw).
  for (int shader : {3, 4}) {
    SCOPED_TRACE(shader);
    const uint32_t stride = shader == 3 ? 24 : 28;
    std::vector<uint8_t> vertices(4 * stride);
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int v = 0; v < 4; ++v) {
      uint8_t* out = vertices.data() + v * stride;
      const float position[3] = {corners[v][0], corners[v][1], 0.5f};
      const uint8_t color[4] = {255, 255, 0, 128};
      const float uvw[3] = {0.5f, 0.5f, 7.0f};
      std::memcpy(out, position, 12);
      std::memcpy(out + 12, color, 4);
      std::memcpy(out + 16, uvw, stride - 16);
    }
    Gfx::Clear(0u);
    const Brel::DynamicVertices reserved = Gfx::MapDynamicVertices(uint32_t(vertices.size()), stride);
    ASSERT_NE(reserved.data, nullptr);
    std::memcpy(reserved.data, vertices.data(), vertices.size());
    Gfx::UnmapDynamicVertices();
    Gfx::BindDynamicVertices(reserved.offset);
    Gfx::SetInputLayout(m.shaders.layouts[shader == 3 ? 4 : 5].get());
    Gfx::SetVertexShader(m.shaders.vertex[shader].get());
    Gfx::SetPixelShader(m.shaders.Pixel(Brel::BuiltinPixelKind::Textured));
    Gfx::SetTexture(texture.get(), 0);
    Gfx::SetSampler(0, m.states.sampler[2]);
    Gfx::GetContext().SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
    Gfx::GetContext().Draw(4, 0);
    EXPECT_TRUE(Near(ReadBackBuffer().At(32, 32), {255, 128, 0, 128}, 2));
  }
}

// Full-screen passes: vertex shader 0 takes clip-space positions with layout 1.
void UseFilterShaders(int vertex_shader, int pixel_shader) {
  Gfx::SetVertexShader(Gfx::State().shaders.vertex[vertex_shader].get());
  Gfx::SetPixelShader(Gfx::State().shaders.pixel[pixel_shader].get());
}

TEST_P(GlModuleTest, BrightPassAndBloomCompose) {
  auto base = MakeTexture(1, 1, {{204, 102, 51, 153}});
  auto glow = MakeTexture(1, 1, {{51, 102, 204, 255}});
  const auto& point_clamp = Gfx::State().states.sampler[2];
  Gfx::SetSampler(0, point_clamp);
  Gfx::SetSampler(1, point_clamp);

  for (int shader : {8, 9}) {
    Gfx::Clear(0u);
    UseFilterShaders(0, shader);
    Gfx::SetTexture(base.get(), 0);
    const float c0[4] = {0.2f, 2.0f, 0.5f, 0};
    Gfx::SetPSConstants(c0, sizeof c0);
    DrawFullQuad();
    // ((0.8, 0.4, 0.2) - 0.2) * 2 = (1.2 -> 1, 0.4, 0), alpha 0.5.
    EXPECT_TRUE(Near(ReadBackBuffer().At(7, 50), {255, 102, 0, 128}, 2)) << shader;
  }
  for (int shader = 10; shader <= 15; ++shader) {
    Gfx::Clear(0u);
    UseFilterShaders(0, shader);
    Gfx::SetTexture(base.get(), 0);
    Gfx::SetTexture(glow.get(), 1);
    const float c0[4] = {0.5f, 0, 0, 0};
    Gfx::SetPSConstants(c0, sizeof c0);
    DrawFullQuad();
    // glow * 0.5 + base = (0.9, 0.6, 0.6), base alpha.
    EXPECT_TRUE(Near(ReadBackBuffer().At(50, 7), {230, 153, 153, 153}, 2)) << shader;
  }
}

TEST_P(GlModuleTest, BlurTakesSymmetricTapsAtOddTexelDistances) {
  // 16 x 1 texels whose red is i * i: a sum of the taps at i - n and i + n tells n apart.
  std::vector<Rgba> texels;
  for (int i = 0; i < 16; ++i) texels.push_back({i * i, 0, 0, 0});
  auto texture = MakeTexture(16, 1, texels);
  const float texel = 1.0f / 16.0f;
  for (int k : {0, 1}) {
    SCOPED_TRACE(k);
    struct {
      float weight[8];
      float c2[4];
    } constants = {{}, {16 * texel, 0, texel, 0}};
    constants.weight[k] = 1.0f;
    Gfx::Clear(0u);
    Gfx::SetVSConstants(0, &constants, sizeof constants);
    Gfx::SetPSConstants(&constants, sizeof constants);
    UseFilterShaders(13, 6 + k);  // both variants of the blur
    Gfx::SetTexture(texture.get(), 0);
    Gfx::SetSampler(0, Gfx::State().states.sampler[2]);
    DrawFullQuad();
    // Pixel 22 samples texel 5; weight k pairs texels 5 - (2k+1) and 5 + (2k+1).
    const int n = 2 * k + 1;
    const int expected = (5 - n) * (5 - n) + (5 + n) * (5 + n);
    EXPECT_TRUE(Near(ReadBackBuffer().At(22, 10), {expected, 0, 0, 0}, 2));
  }
}

// Skinned draws: positions in stream 0, uv in stream 1, weights and bone indices in stream 2.
class GlSkinningTest : public GlModuleTest {
 protected:
  // GPU objects must go before the window does.
  void TearDown() override {
    for (auto& stream : streams_) stream.reset();
    GlModuleTest::TearDown();
  }
  void DrawSkinned(int vertex_shader, int pixel_shader, const float weights[3], const uint8_t indices[4]) {
    const float positions[12] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    std::vector<uint8_t> bones(4 * 16);
    for (int v = 0; v < 4; ++v) {
      std::memcpy(bones.data() + v * 16, weights, 12);
      std::memcpy(bones.data() + v * 16 + 12, indices, 4);
    }
    streams_[0] = Gfx::CreateVertexBuffer(sizeof positions, 12, positions);
    streams_[1] = Gfx::CreateVertexBuffer(sizeof uvs, 8, uvs);
    streams_[2] = Gfx::CreateVertexBuffer(uint32_t(bones.size()), 16, bones.data());
    for (uint32_t slot = 0; slot < 3; ++slot)
      Gfx::GetContext().SetVertexBuffer(slot, streams_[slot]->buffer, streams_[slot]->stride, 0);
    Gfx::SetInputLayout(Gfx::State().shaders.Layout(Brel::BuiltinInputLayout::SkinnedStreams));
    Gfx::SetVertexShader(Gfx::State().shaders.vertex[vertex_shader].get());
    Gfx::SetPixelShader(Gfx::State().shaders.pixel[pixel_shader].get());
    Gfx::GetContext().SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
    Gfx::GetContext().Draw(4, 0);
  }
  // Bone b's four registers: identity, with x scaled by `scale_x`.
  static void SetBones(float color_red) {
    const float color[4] = {color_red, 1, 0, 1};
    Gfx::SetVSConstants(0, color, sizeof color);
    std::vector<float> registers(160 * 4, 0.0f);
    for (int bone = 0; bone < 40; ++bone)
      for (int r = 0; r < 4; ++r) registers[(bone * 4 + r) * 4 + r] = 1.0f;
    registers[(2 * 4 + 0) * 4 + 0] = 0.5f;  // bone 2 halves x
    Gfx::SetVSConstants(1, registers.data(), uint32_t(registers.size() * sizeof(float)));
  }
  std::shared_ptr<Brel::D3D11VertexBuffer> streams_[3];
};

TEST_P(GlSkinningTest, BoneInfluencesBlendTheBoneRegisters) {
  auto texture = MakeTexture(1, 1, {kWhite});
  Gfx::SetTexture(texture.get(), 0);
  Gfx::SetSampler(0, Gfx::State().states.sampler[2]);
  struct Case {
    int vertex_shader;
    float weights[3];
    uint8_t indices[4];
    int first_covered_pixel;  // x scale 0.5 covers pixels 16-47, 0.75 covers 8-55, 1 everything
  };
  const Case cases[] = {
      {5, {0.3f, 0.3f, 0.3f}, {2, 1, 1, 1}, 16},    // one bone: weight 1 whatever is given
      {6, {0.5f, 0.5f, 0}, {1, 2, 0, 0}, 8},        // two bones: 0.5 * 1 + 0.5 * 0.5
      {7, {0.25f, 0.25f, 0.5f}, {2, 2, 1, 0}, 8},   // three bones: 0.5 * 0.5 + 0.5 * 1
      {8, {0.25f, 0.25f, 0.25f}, {1, 2, 1, 2}, 8},  // four bones: the last weight is 0.25
      {9, {1, 0, 0}, {2, 0, 0, 0}, 16},             // textured forms
      {12, {0, 0, 0}, {0, 0, 0, 200}, 0},           // weight 1 on a bone number past 39: clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex_shader);
    Gfx::Clear(0u);
    SetBones(1.0f);
    // Untextured shaders alternate between the two colour-only pixel shaders.
    DrawSkinned(c.vertex_shader, c.vertex_shader >= 9 ? 2 : c.vertex_shader % 2, c.weights, c.indices);
    const Picture picture = ReadBackBuffer();
    const Rgba drawn = {255, 255, 0, 255};
    EXPECT_TRUE(Near(picture.At(c.first_covered_pixel + 1, 32), drawn, kExact));
    if (c.first_covered_pixel > 0) {
      EXPECT_TRUE(Near(picture.At(c.first_covered_pixel - 2, 32), {0, 0, 0, 0}, kExact));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backend, GlSkinningTest, ::testing::Bool(), ClipControlName);

}  // namespace
}  // namespace render_test
