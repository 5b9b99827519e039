// Sprites stream one quad at a time through the shared vertex buffer; the GL backend draws runs of
// them together. What happens between quads (a texture change, new constants, a read-back) must
// apply exactly from the quad where it happened.

#include "support/render/gl_module.h"

namespace render_test {
namespace {

// Quad q covers the 2 x 2 pixels of cell q of a target `cells` cells wide, counted row by row from
// the top left.
void DrawCell(std::uint32_t q, std::uint32_t cells) {
  const float step = 2.0f / float(cells);
  const float x = -1.0f + float(q % cells) * step, y = 1.0f - float(q / cells) * step;
  const float quad[20] = {x, y,        0.5f, 0, 0, x + step, y,        0.5f, 1, 0,
                          x, y - step, 0.5f, 0, 1, x + step, y - step, 0.5f, 1, 1};
  Gfx::DrawQuad(quad);
}

TEST_P(GlModuleTest, StreamedSpritesTakeStateChangesFromTheQuadTheyHappenAt) {
  const auto red = MakeTexture(1, 1, {{255, 0, 0, 255}});
  const auto green = MakeTexture(1, 1, {{0, 255, 0, 255}});
  constexpr std::uint32_t kCells = kSize / 2;
  auto cell_pixel = [&](const Picture& picture, std::uint32_t q) {
    return picture.At(2 * (q % kCells) + 1, 2 * (q / kCells) + 1);
  };
  const Gfx::Module& m = Gfx::State();
  Gfx::Clear(0xFF000000u);
  Gfx::SetBlendState(0);
  Gfx::SetInputLayout(m.shaders.Layout(Brel::BuiltinInputLayout::PositionUv));
  Gfx::SetVertexShader(m.shaders.Vertex(Brel::BuiltinVertexShader::Textured));
  Gfx::SetPixelShader(m.shaders.Pixel(Brel::BuiltinPixelKind::Textured));
  Gfx::SetSampler(0, m.states.sampler[3]);
  Gfx::SetTexture(red.get(), 0);
  SetTransformAndColor({1, 1, 1, 1});

  Picture midway;
  for (std::uint32_t q = 0; q < 600; ++q) {
    if (q == 200) Gfx::SetTexture(green.get(), 0);
    if (q == 300) SetTransformAndColor({0.5f, 0.5f, 0.5f, 1});  // rewrites the bound constant buffer
    if (q == 350) midway = ReadBackBuffer();
    DrawCell(q, kCells);
  }
  const Picture final = ReadBackBuffer();

  EXPECT_TRUE(Near(cell_pixel(midway, 349), {0, 128, 0, 255}, 1));
  EXPECT_TRUE(Near(cell_pixel(midway, 350), {0, 0, 0, 255}, 0));
  for (std::uint32_t q = 0; q < 600; ++q) {
    SCOPED_TRACE(q);
    const Rgba expected = q < 200   ? Rgba{255, 0, 0, 255}
                          : q < 300 ? Rgba{0, 255, 0, 255}
                                    : Rgba{0, 128, 0, 255};
    ASSERT_TRUE(Near(cell_pixel(final, q), expected, 1));
  }
  EXPECT_TRUE(Near(cell_pixel(final, 600), {0, 0, 0, 255}, 0));
}

}  // namespace
}  // namespace render_test
