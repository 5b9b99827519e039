// Brel::Sprite over the recording backend: its quad, its transforms, and what a draw binds and uploads.

#include "support/render/recording_module.h"

#include "platform/gpu/recording/recording_device.h"
#include "render/primitives/camera.h"
#include "render/primitives/primitive.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace graphics_test {
namespace {

namespace Gfx = Brel::D3D11Graphics;
using render_test::FakeTexture;
using render_test::RecordingModuleTest;

struct Quad {
  float v[20];
  bool operator==(const Quad& other) const { return std::memcmp(v, other.v, sizeof v) == 0; }
};

Quad QuadOf(const Brel::Sprite& sprite) {
  Quad quad;
  std::memcpy(quad.v, sprite.Vertices(), sizeof quad.v);
  return quad;
}

void PrintTo(const Quad& q, std::ostream* out) {
  for (float f : q.v) *out << f << " ";
}

// The first 80 bytes of vertex constant buffer 0: the matrix, then the colour.
struct Constants {
  Brel::MATRIX matrix;
  float color[4];
};
Constants LastConstants() {
  Constants c;
  const auto& bytes = vemra::gpu::RecordedContents(*Gfx::State().buffers.vsConstants[0]->buffer);
  std::memcpy(&c, bytes.data(), sizeof c);
  return c;
}

class FixedCamera : public Brel::ICamera {
 public:
  explicit FixedCamera(const Brel::MATRIX& vp) : vp_(vp) {}
  const Brel::MATRIX& GetViewMatrix() const override { return vp_; }
  const Brel::MATRIX& GetProjectionMatrix() const override { return vp_; }
  const Brel::MATRIX& GetViewProjectionMatrix() const override { return vp_; }

 private:
  Brel::MATRIX vp_;
};

TEST_F(RecordingModuleTest, SpriteQuadsFollowTheSourceRectangleOverTheTexelSize) {
  const auto texture = FakeTexture(64, 32);
  struct Case {
    const char* name;
    void (*set)(Brel::Sprite&, const std::shared_ptr<Brel::D3D11Texture>&);
    Quad expected;
  };
  const Case cases[] = {
      {"float rectangle",
       [](Brel::Sprite& s, const auto& t) { s.SetTexture(t, 32.0f, 0.0f, 16.0f, 16.0f); },
       {{0, 0, 0, 0.5f, 0, 16, 0, 0, 0.75f, 0, 0, 16, 0, 0.5f, 0.5f, 16, 16, 0, 0.75f, 0.5f}}},
      {"int rectangle",
       [](Brel::Sprite& s, const auto& t) { s.SetTexture(t, 32, 0, 16, 16); },
       {{0, 0, 0, 0.5f, 0, 16, 0, 0, 0.75f, 0, 0, 16, 0, 0.5f, 0.5f, 16, 16, 0, 0.75f, 0.5f}}},
      {"skewed",
       [](Brel::Sprite& s, const auto& t) { s.SetTextureSkewed(t, 0, 0, 16, 16, 4, 2); },
       {{-2, -1, 0, 0, 0, 14, 1, 0, 0.25f, 0, 2, 15, 0, 0, 0.5f, 18, 17, 0, 0.25f, 0.5f}}},
      {"uv after texture",
       [](Brel::Sprite& s, const auto& t) {
         s.SetTexture(t, 0, 0, 8, 8);
         s.SetUV(16, 16, 32, 16);
       },
       {{0, 0, 0, 0.25f, 0.5f, 32, 0, 0, 0.75f, 0.5f, 0, 16, 0, 0.25f, 1, 32, 16, 0, 0.75f, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Brel::Sprite sprite;
    c.set(sprite, texture);
    EXPECT_EQ(QuadOf(sprite), c.expected);
    EXPECT_EQ(*sprite.GetTexture(), texture);
    EXPECT_EQ(sprite.PixelShader(), Gfx::State().shaders.Pixel(Brel::BuiltinPixelKind::Textured));
  }
}

TEST_F(RecordingModuleTest, SpriteWithoutTextureKeepsItsQuadAndDrawsWithNoView) {
  Brel::Sprite sprite;
  sprite.SetUV(0, 0, 4, 4);
  EXPECT_FALSE(sprite.CustomVertices()) << "SetUV without a texture does nothing";
  sprite.SetTexture(FakeTexture(16, 16), 0, 0, 16, 16);
  const Quad before = QuadOf(sprite);
  sprite.SetTexture(nullptr, 0, 0, 4, 4);
  EXPECT_EQ(QuadOf(sprite), before);
  EXPECT_EQ(*sprite.GetTexture(), nullptr);

  Gfx::SetTexture(FakeTexture(2, 2).get(), 0);
  sprite.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_EQ(Bound().psResources[0], nullptr);
  EXPECT_EQ(LinesStartingWith("Draw 4 0").size(), 1u);
}

TEST_F(RecordingModuleTest, SpriteTransformsActInCallOrder) {
  constexpr float kQuarter = std::numbers::pi_v<float> / 2;
  struct Case {
    const char* name;
    void (*apply)(Brel::Primitive&);
    Brel::VECTOR3 expected;  // where local (1, 0, 0) lands
  };
  const Case cases[] = {
      {"scale then translate", [](Brel::Primitive& p) { p.Scale(2, 2, 1), p.Translate(5, 0, 0); }, {7, 0, 0}},
      {"translate then scale",
       [](Brel::Primitive& p) { p.Translate(5, 0, 0), p.Scale(2, 2, 1); },
       {12, 0, 0}},
      {"roll a quarter turn", [](Brel::Primitive& p) { p.Rotate(0, 0, kQuarter); }, {0, 1, 0}},
      {"yaw a quarter turn then move",
       [](Brel::Primitive& p) { p.Rotate(0, kQuarter, 0), p.Translate(0, 3, 0); },
       {0, 3, -1}},
      {"multiply then reset",
       [](Brel::Primitive& p) { p.MultiplyTransform(Brel::MatrixScaling(3, 3, 3)), p.ResetTransform(); },
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Brel::Sprite sprite;
    c.apply(sprite);
    const Brel::VECTOR3 at = Brel::Vec3TransformCoord({1, 0, 0}, *sprite.GetTransform());
    EXPECT_NEAR(at.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(at.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(at.z, c.expected.z, 1e-5f);
  }
}

TEST_F(RecordingModuleTest, SpriteBindsTheBlendStateOnlyWhenItIsInTheTableAndDiffers) {
  const auto texture = FakeTexture(4, 4);
  struct Case {
    int cached;
    int blend;
    size_t binds;
    int cachedAfter;
  };
  const Case cases[] = {{2, 2, 0, 2}, {2, 1, 1, 1}, {2, 7, 0, 2}, {3, -1, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cached " << c.cached << ", sprite " << c.blend);
    Gfx::SetBlendState(c.cached);
    const auto boundBefore = Bound().blend;
    Brel::Sprite sprite;
    sprite.SetTexture(texture, 0, 0, 4, 4);
    sprite.SetBlend(c.blend);
    EXPECT_EQ(sprite.GetBlend(), c.blend);
    set_.log->Clear();
    sprite.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
    EXPECT_EQ(LinesStartingWith("SetBlendState").size(), c.binds);
    EXPECT_EQ(Gfx::State().cache.blendIndex, c.cachedAfter);
    if (c.binds == 0) {
      EXPECT_EQ(Bound().blend, boundBefore);
    }
  }
}

TEST_F(RecordingModuleTest, SpriteDrawsWithWorldParentAndTheCurrentCamera) {
  Brel::Sprite sprite;
  sprite.SetTexture(FakeTexture(4, 4), 0, 0, 4, 4);
  sprite.Translate(3, 0, 0);
  const Brel::MATRIX parent = Brel::MatrixScaling(2, 2, 2);

  sprite.Draw(parent, {0.25f, 0.5f, 0.75f, 1});
  const Constants noCamera = LastConstants();
  for (const auto& row : noCamera.matrix.m)
    for (float f : row) EXPECT_EQ(f, 0.0f) << "no camera yet: the zero matrix";
  EXPECT_EQ(std::vector<float>(noCamera.color, noCamera.color + 4),
            (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));

  {
    FixedCamera camera(Brel::MatrixTranslation(0, 10, 0));
    Brel::CurrentCamera = &camera;
    sprite.Draw(parent, {1, 1, 1, 1});
    // Local (1, 0, 0): world (4, 0, 0), parent (8, 0, 0), camera (8, 10, 0).
    const Brel::VECTOR3 at = Brel::Vec3TransformCoord({1, 0, 0}, LastConstants().matrix);
    EXPECT_FLOAT_EQ(at.x, 8);
    EXPECT_FLOAT_EQ(at.y, 10);
  }
  EXPECT_EQ(Brel::CurrentCamera, nullptr) << "a destroyed current camera is forgotten";
}

// Draw sends the shared quad through the quad fast path; with custom vertices it draws dynamically. Both
// must leave the same state bound at the draw, whatever was bound before.
TEST_F(RecordingModuleTest, SpriteDrawAndDrawDynamicBindTheSameStateAtTheDraw) {
  const auto texture = FakeTexture(4, 4);
  const auto other = FakeTexture(2, 2);
  const Brel::BuiltinShaders& shaders = Gfx::State().shaders;
  FixedCamera camera(Brel::MatrixIdentity());
  Brel::CurrentCamera = &camera;
  for (const bool custom : {false, true}) {
    SCOPED_TRACE(custom ? "DrawDynamic" : "Draw");
    Brel::Sprite sprite;
    sprite.SetTexture(texture, 0, 0, 4, 4);
    if (custom) sprite.SetUV(0, 0, 2, 2);
    sprite.SetBlend(Brel::kBlendAdditive);
    sprite.Translate(3, 5, 0);
    Gfx::SetVertexShader(shaders.Vertex(Brel::BuiltinVertexShader::Solid));
    Gfx::SetPixelShader(shaders.Pixel(Brel::BuiltinPixelKind::Color));
    Gfx::SetInputLayout(shaders.Layout(Brel::BuiltinInputLayout::Position));
    Gfx::SetBlendState(Brel::kBlendOpaque);
    Gfx::SetTexture(other.get(), 0);
    Gfx::GetContext().SetPrimitiveTopology(vemra::gpu::PrimitiveTopology::TriangleList);
    set_.log->Clear();

    sprite.Draw(Brel::MatrixIdentity(), {0.25f, 0.5f, 0.75f, 1});
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "Draw 4 0");
    EXPECT_EQ(Bound().vertexShader, shaders.Vertex(Brel::BuiltinVertexShader::Textured)->shader);
    EXPECT_EQ(Bound().pixelShader, shaders.Pixel(Brel::BuiltinPixelKind::Textured)->shader);
    EXPECT_EQ(Bound().inputLayout, shaders.Layout(Brel::BuiltinInputLayout::PositionUv)->layout);
    EXPECT_EQ(Bound().blend, Gfx::State().states.blend[Brel::kBlendAdditive]);
    EXPECT_EQ(Bound().psResources[0], texture->view);
    EXPECT_EQ(Bound().topology, vemra::gpu::PrimitiveTopology::TriangleStrip);

    const auto& vertices = Gfx::State().buffers.vertices;
    const vemra::gpu::VertexBufferBinding& stream = Bound().vertexBuffers[0];
    EXPECT_EQ(stream.buffer, vertices->buffer);
    EXPECT_EQ(stream.stride, 20u);
    Quad drawn;
    std::memcpy(drawn.v, vemra::gpu::RecordedContents(*vertices->buffer).data() + stream.offset,
                sizeof drawn.v);
    EXPECT_EQ(drawn, QuadOf(sprite));

    EXPECT_EQ(Bound().vsConstantBuffers[0], Gfx::State().buffers.vsConstants[0]->buffer);
    const Constants constants = LastConstants();
    EXPECT_EQ(constants.matrix.m[3][0], 3);
    EXPECT_EQ(constants.matrix.m[3][1], 5);
    EXPECT_EQ(std::vector<float>(constants.color, constants.color + 4),
              (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
  }
}

TEST_F(RecordingModuleTest, SpritePixelShaderIsTheVariantInForceAtSetTexture) {
  const auto texture = FakeTexture(4, 4);
  Brel::Sprite sprite;
  Gfx::State().pixelShaderVariant = 1;
  sprite.SetTexture(texture, 0, 0, 4, 4);
  Gfx::State().pixelShaderVariant = 0;
  EXPECT_EQ(sprite.PixelShader(), Gfx::State().shaders.Pixel(Brel::BuiltinPixelKind::Textured, 1));
  sprite.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_EQ(Bound().pixelShader, Gfx::State().shaders.Pixel(Brel::BuiltinPixelKind::Textured, 1)->shader);
  sprite.SetTexture(texture, 0, 0, 4, 4);
  EXPECT_EQ(sprite.PixelShader(), Gfx::State().shaders.Pixel(Brel::BuiltinPixelKind::Textured));
}

}  // namespace
}  // namespace graphics_test
