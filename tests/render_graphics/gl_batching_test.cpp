// Held-back draws that differ only in their vertex constants (sprites with their own transform and
// colour) reach GL as one draw, and give the same pixels as drawing them one by one: the sprite
// shader's draws are transformed on the CPU, other shaders' draws carry blocks of constants.

#include "support/render/gl_module.h"

#include "framework/actor/camera.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/window/window.h"
#include "render/primitives/camera.h"
#include "render/primitives/primitive.h"

namespace render_test {
namespace {

struct Frame {
  std::vector<std::uint8_t> pixels;
  gpu::GlFrameCounters counters;
  // What the scene's last draw left bound: held-back quads must leave what the calls one by one do.
  std::uint32_t vertexOffset = 0;
  std::uint32_t vertexStride = 0;
  gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::Undefined;
};

std::shared_ptr<Brel::D3D11Texture> MakeTexture(const std::uint8_t (&texels)[16]) {
  auto texture = std::make_shared<Brel::D3D11Texture>();
  texture->texture = Gfx::GetDevice().CreateTexture2D({.width = 2, .height = 2}, nullptr);
  Gfx::GetContext().UpdateTexture(*texture->texture, 0, {texels, 8});
  texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
  texture->width = texture->height = 2;
  return texture;
}

// What a scene draws with: nine 2 x 2 textures of different colours.
struct SceneTextures {
  std::vector<std::shared_ptr<Brel::D3D11Texture>> all;
};

// A frame of `scene` over a 64 x 64 back buffer under a Camera2D, read back before Present; the
// counters are those of that frame.
Frame DrawFrame(bool batchConstants, bool clipControl, void (*scene)(const SceneTextures&),
                std::uint32_t vertexBufferBytes = Gfx::InitParams{}.vertexBufferBytes,
                bool handOverInPieces = true) {
  Frame frame;
  const auto window = OpenGlModule(64,
                                   {.allowClipControl = clipControl,
                                    .batchConstants = batchConstants,
                                    .allowHandOverInPieces = handOverInPieces},
                                   vertexBufferBytes);
  if (!window) return frame;
  {
    Gfx::BeginFrame();
    Gfx::Clear(0xFF202020u);
    SceneTextures textures;
    textures.all.push_back(
        MakeTexture({255, 255, 255, 255, 255, 128, 0, 255, 0, 128, 255, 255, 255, 255, 255, 128}));
    for (std::uint8_t n = 1; n < 9; ++n) {
      const std::uint8_t a = std::uint8_t(n * 28), b = std::uint8_t(255 - n * 25);
      textures.all.push_back(MakeTexture({a, b, 90, 255, b, a, 90, 200, 90, a, b, 255, 250, 250, a, 255}));
    }
    Gfx::SetSampler(0, Gfx::State().states.sampler[3]);

    Torvan::Camera2D camera;
    auto slot = std::make_shared<Torvan::DrawCommandSlot>();
    camera.ConnectRenderSlot({slot}, 0);
    slot->Execute();
    Gfx::Present();  // the counters start with the next frame
    Gfx::Clear(0xFF202020u);
    scene(textures);
    frame.vertexOffset = Gfx::GetContext().Bound().vertexBuffers[0].offset;
    frame.vertexStride = Gfx::GetContext().Bound().vertexBuffers[0].stride;
    frame.topology = Gfx::GetContext().Bound().topology;
    Brel::ReadBackPixels read;
    EXPECT_TRUE(Brel::ReadBackTexture(Gfx::State().backBuffer->texture.get(), read));
    frame.pixels = read.bytes;
    Gfx::Present();
    frame.counters = gpu::LastFrameCounters(Gfx::GetContext());
  }
  Gfx::Release();
  return frame;
}

// Sprites of 3 x 3 pixels, each with its own place, turn and colour, taking the first `textureCount`
// textures in turn.
void DrawSprites(int count, const SceneTextures& textures, int firstBlended, int customEvery,
                 int textureCount = 1, float scale = 1.5f) {
  std::vector<Brel::Sprite> sprites(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Brel::Sprite& sprite = sprites[std::size_t(i)];
    sprite.SetTexture(textures.all[std::size_t(i % textureCount)], 0.0f, 0.0f, 2.0f, 2.0f);
    if (customEvery != 0 && i % customEvery == 0) sprite.SetUV(0, 0, 1, 2);
    sprite.SetBlend(i < firstBlended ? 0 : 1);
    sprite.Scale(scale, scale, 1);
    sprite.Rotate(0, 0, 0.1f * float(i));
    sprite.Translate(float(i * 7 % 61), float(i * 13 % 59), 0);
    sprite.Draw(Brel::MatrixIdentity(), {float(i % 3) / 2, float(i % 7) / 6, float(i % 11) / 10, 0.8f});
  }
}

TEST(GlBatchingTest, HeldBackDrawsMatchDrawingOneByOne) {
  struct Case {
    const char* name;
    void (*scene)(const SceneTextures&);
    std::uint32_t batchedDraws;
    std::uint32_t singleDraws;
  };
  const Case cases[] = {
      // Two runs: the opaque half, then (after the blend change) the blended half; every fifth sprite
      // has custom vertices.
      {"sprites with their own constants", [](const SceneTextures& t) { DrawSprites(300, t, 150, 5); }, 2,
       300},
      // More sprites than one array of constant blocks would hold still make one draw.
      {"a long run of sprites", [](const SceneTextures& t) { DrawSprites(1200, t, 0, 0); }, 1, 1200},
      // Textures taking turns join the batch as texture units, up to eight of them.
      {"sprites alternating two textures", [](const SceneTextures& t) { DrawSprites(300, t, 0, 7, 2); }, 1,
       300},
      // All units are read with register 0's sampler: a sampler change ends the batch.
      {"alternating textures under changing samplers",
       [](const SceneTextures& t) {
         for (int run = 0; run < 4; ++run) {
           Gfx::SetSampler(0, Gfx::State().states.sampler[run % 2 == 0 ? 0 : 3]);
           DrawSprites(25, t, 0, 0, 2);
         }
       },
       4, 100},
      {"sprites taking nine textures in turn", [](const SceneTextures& t) { DrawSprites(36, t, 0, 0, 9); }, 5,
       36},
      // Rectangles (position-only vertices) between runs of sprites, all blended.
      {"rectangles between sprites",
       [](const SceneTextures& t) {
         for (int run = 0; run < 3; ++run) {
           DrawSprites(40, t, 0, 0);
           Gfx::SetBlendState(1);
           Gfx::DrawRect({0.9f, 0.5f, 0.1f, 0.6f}, float(run * 9), 10, float(run * 9 + 30), 40);
           Gfx::DrawRect({0.1f, 0.4f, 0.9f, 1.0f}, 20, float(run * 11), 50, float(run * 11 + 8));
         }
       },
       6, 126},
  };
  for (const Case& c : cases) {
    for (bool clipControl : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (clipControl ? ", clip control" : ", shader rewrite"));
      const Frame batched = DrawFrame(true, clipControl, c.scene);
      const Frame single = DrawFrame(false, clipControl, c.scene);
      ASSERT_FALSE(batched.pixels.empty());
      EXPECT_TRUE(batched.pixels == single.pixels) << "the pictures differ";
      EXPECT_EQ(batched.counters.draws, c.batchedDraws);
      EXPECT_EQ(single.counters.draws, c.singleDraws);
      // Rewriting the bound constant buffer changes no state.
      EXPECT_EQ(batched.counters.stateChanges, single.counters.stateChanges);
      EXPECT_EQ(batched.vertexOffset, single.vertexOffset);
      EXPECT_EQ(batched.vertexStride, single.vertexStride);
      EXPECT_EQ(batched.topology, single.topology);
    }
  }
}

// A frame of sprites passing the end of the shared vertex buffer (128 quads to 16 KiB): each fresh
// buffer ends the batch, and the pixels still match.
TEST(GlBatchingTest, SpritesPastTheVertexBufferEnd) {
  const auto scene = [](const SceneTextures& t) { DrawSprites(300, t, 0, 0); };
  const Frame batched = DrawFrame(true, true, scene, 16 * 1024);
  const Frame single = DrawFrame(false, true, scene, 16 * 1024);
  ASSERT_FALSE(batched.pixels.empty());
  EXPECT_TRUE(batched.pixels == single.pixels) << "the pictures differ";
  EXPECT_EQ(batched.counters.draws, 3u);
  EXPECT_EQ(single.counters.draws, 300u);
  EXPECT_EQ(batched.vertexOffset, single.vertexOffset);
}

// On a rasteriser that runs on the CPU (these tests run on llvmpipe) a frame's 5,000 sprites, one
// batch, reach GL in pieces of 2,048 quads, overlapping and blended in the same order as one draw.
TEST(GlBatchingTest, QuadsHandedOverInPiecesMatchOneDraw) {
  const auto scene = [](const SceneTextures& t) { DrawSprites(5000, t, 0, 0); };
  const Frame pieces = DrawFrame(true, true, scene, Gfx::InitParams{}.vertexBufferBytes, true);
  const Frame whole = DrawFrame(true, true, scene, Gfx::InitParams{}.vertexBufferBytes, false);
  ASSERT_FALSE(pieces.pixels.empty());
  EXPECT_TRUE(pieces.pixels == whole.pixels) << "the pictures differ";
  EXPECT_EQ(whole.counters.draws, 1u);
  EXPECT_EQ(pieces.counters.draws, 3u);
}

// Sprites of 12 x 12 pixels are more the rasteriser's work than the set-up's: they go whole.
TEST(GlBatchingTest, LargeQuadsAreHandedOverWhole) {
  const auto scene = [](const SceneTextures& t) { DrawSprites(5000, t, 0, 0, 1, 6.0f); };
  const Frame allowed = DrawFrame(true, true, scene, Gfx::InitParams{}.vertexBufferBytes, true);
  const Frame whole = DrawFrame(true, true, scene, Gfx::InitParams{}.vertexBufferBytes, false);
  ASSERT_FALSE(allowed.pixels.empty());
  EXPECT_TRUE(allowed.pixels == whole.pixels) << "the pictures differ";
  EXPECT_EQ(allowed.counters.draws, 1u);
}

}  // namespace
}  // namespace render_test
