// Brel::Number, Trail, Ring and Cylinder over the recording backend: their geometry and their draws.

#include "support/render/recording_module.h"

#include "render/primitives/camera.h"
#include "render/primitives/generated_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

namespace Gfx = Brel::D3D11Graphics;
using render_test::FakeTexture;
using render_test::RecordingModuleTest;

// The digits the number's cells show, leftmost first, read back from their u coordinates (cells of
// width cw from u0 on a texture `width` wide).
std::string Shown(const Brel::Number& number, float u0, float cw, float width) {
  std::string digits;
  for (int i = number.DigitsUsed() - 1; i >= 0; --i) {
    const float u = number.Vertices()[std::size_t(i) * 4].u;
    digits += char('0' + int(std::lround((u * width - u0) / cw)));
  }
  return digits;
}

TEST_F(RecordingModuleTest, NumberShowsRightAlignedDigits) {
  struct Case {
    int value;
    std::uint8_t zeroFill;
    const char* shown;
  };
  const Case cases[] = {{7, 0, "7"},    {7, 1, "0007"}, {123456, 0, "3456"}, {0, 0, "0"},
                        {0, 1, "0000"}, {-5, 0, "0"},   {1000, 0, "1000"},   {90, 1, "0090"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Brel::Number number;
    number.SetTexture(FakeTexture(128, 32), 8.0f, 4.0f, 10.0f, 16.0f, 4, 2.0f, c.zeroFill);
    number.SetValue(c.value);
    EXPECT_EQ(Shown(number, 8, 10, 128), c.shown);
  }
  // Cell i ends i cells and spacings left of 0; "7" alone spans -cw to 0.
  Brel::Number number;
  number.SetTexture(FakeTexture(128, 32), 8.0f, 4.0f, 10.0f, 16.0f, 4, 2.0f, 1);
  const auto& v = number.Vertices();
  EXPECT_FLOAT_EQ(v[0].x, -10);
  EXPECT_FLOAT_EQ(v[1].x, 0);
  EXPECT_FLOAT_EQ(v[2].y, 16);
  EXPECT_FLOAT_EQ(v[12].x, -46);
  EXPECT_FLOAT_EQ(v[13].x, -36);
  EXPECT_FLOAT_EQ(v[0].v, 4 / 32.0f);
  EXPECT_FLOAT_EQ(v[2].v, 20 / 32.0f);
}

TEST_F(RecordingModuleTest, NumberAfterSetTextureReadsZeroAndSetUVWaitsForTheNextValue) {
  Brel::Number number;
  EXPECT_EQ(number.DigitCount(), 8);
  number.SetTexture(FakeTexture(128, 32), 0.0f, 0.0f, 10.0f, 16.0f, 4, 0.0f, 0);
  EXPECT_EQ(number.Value(), 0);
  EXPECT_EQ(Shown(number, 0, 10, 128), "0");
  number.SetValue(42);
  number.SetUV(0.0f, 16.0f, 10.0f, 16.0f);
  EXPECT_FLOAT_EQ(number.Vertices()[0].v, 0);  // still the old cells
  number.SetValue(42);
  EXPECT_FLOAT_EQ(number.Vertices()[0].v, 0);  // the same value rebuilds nothing
  number.SetValue(43);
  EXPECT_FLOAT_EQ(number.Vertices()[0].v, 0.5f);
  EXPECT_EQ(Shown(number, 0, 10, 128), "43");
}

TEST_F(RecordingModuleTest, NumberDigitCountIsClampedAndEmptyTexturesChangeNothing) {
  Brel::Number number;
  number.SetTexture(FakeTexture(128, 32), 0.0f, 0.0f, 10.0f, 16.0f, 0, 0.0f, 1);
  EXPECT_EQ(number.DigitCount(), 1);
  number.SetTexture(FakeTexture(128, 32), 0.0f, 0.0f, 10.0f, 16.0f, 100000, 0.0f, 1);
  EXPECT_EQ(number.DigitCount(), Brel::Number::kMaxDigits);
  EXPECT_EQ(number.DigitsUsed(), Brel::Number::kMaxDigits);
  number.SetTexture(nullptr, 0.0f, 0.0f, 10.0f, 16.0f, 3, 0.0f, 0);
  EXPECT_EQ(number.DigitCount(), Brel::Number::kMaxDigits);
  // Without a texture nothing is drawn.
  Brel::Number empty;
  empty.SetValue(5);
  empty.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_TRUE(LinesStartingWith("Draw").empty());
}

// The cells go out as the triangle list the quad index list would make of them, without indices, so
// the GL backend can join consecutive numbers.
TEST_F(RecordingModuleTest, NumberDrawsItsCellsAsOneTriangleList) {
  Brel::Number number;
  number.SetTexture(FakeTexture(128, 32), 0.0f, 0.0f, 10.0f, 16.0f, 6, 0.0f, 0);
  number.SetValue(305);
  set_.log->Clear();
  number.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_EQ(LinesStartingWith("Draw"), std::vector<std::string>{"Draw 18 0"});
  EXPECT_EQ(Bound().topology, vemra::gpu::PrimitiveTopology::TriangleList);
  EXPECT_EQ(Bound().vertexBuffers[0].stride, 20u);
  EXPECT_EQ(Bound().inputLayout, Gfx::State().shaders.Layout(Brel::BuiltinInputLayout::PositionUv)->layout);
}

TEST_F(RecordingModuleTest, TrailNormalsPointFromNewerToOlderPointsAndVRunsDown) {
  Brel::Trail trail;
  trail.SetLength(8);
  trail.SetHalfWidth(2);
  trail.SetTextureUV(nullptr, 0, 0, 0, 0);
  for (float x : {20.0f, 20.0f, 10.0f, 0.0f}) trail.PushPoint({x, 0, 0});  // a repeat is not pushed
  ASSERT_EQ(trail.Points().size(), 3u);
  EXPECT_EQ(trail.Newest()->x, 0);
  float v[30];
  trail.BuildVertices(3, v);
  EXPECT_EQ(trail.VertexCount(), 6u);
  const float vBottom = trail.VBottom(), vSpan = trail.VSpan();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const float* left = v + i * 10;
    const float* right = left + 5;
    EXPECT_FLOAT_EQ(left[0], i * 10.0f);  // newest (0, 0) first
    EXPECT_FLOAT_EQ(left[1], 2);          // + normal (0, 2)
    EXPECT_FLOAT_EQ(right[1], -2);
    EXPECT_FLOAT_EQ(left[3], trail.U0());
    EXPECT_FLOAT_EQ(right[3], trail.U1());
    EXPECT_FLOAT_EQ(left[4], vBottom - i * vSpan / 2);
  }
  EXPECT_FLOAT_EQ(v[24], vBottom - vSpan);
}

TEST_F(RecordingModuleTest, TrailOwnerOperations) {
  Brel::Trail trail;
  trail.PushPoint({1, 1, 1});  // capacity 0: nothing kept
  EXPECT_EQ(trail.Newest(), nullptr);
  trail.SetLength(3);
  for (int i = 0; i < 5; ++i) trail.PushPoint({float(i), 0, 0});
  EXPECT_EQ(trail.Points().size(), 3u);
  EXPECT_EQ(trail.Points().back().x, 2);  // the oldest dropped
  trail.SetLength(5);                     // raising keeps the newest points
  EXPECT_EQ(trail.Points().size(), 3u);
  EXPECT_EQ(trail.Newest()->x, 4);
  trail.SetLength(2);  // lowering draws fewer, keeps the history
  EXPECT_EQ(trail.Length(), 2u);
  EXPECT_EQ(trail.Points().size(), 3u);
  // A texture rectangle: u span w/W, v span h/H; half width from the texture when unset.
  trail.SetTextureUV(FakeTexture(64, 32), 16, 8, 32, 16);
  EXPECT_FLOAT_EQ(trail.U0(), 0.25f);
  EXPECT_FLOAT_EQ(trail.U1(), 0.75f);
  EXPECT_FLOAT_EQ(trail.VSpan(), 0.5f);
  EXPECT_FLOAT_EQ(trail.VBottom(), 0.75f);
  EXPECT_FLOAT_EQ(trail.HalfWidth(), 32);
  set_.log->Clear();
  trail.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_EQ(LinesStartingWith("Draw"), std::vector<std::string>{"Draw 4 0"});
}

TEST_F(RecordingModuleTest, RingSegmentsAndGeometry) {
  Brel::Ring ring;
  ring.SetTexture(FakeTexture(64, 64), 0.0f, 0.0f, 64.0f, 32.0f, 10.0f, 20.0f, 0);
  EXPECT_EQ(ring.Segments(), 1u);
  EXPECT_EQ(ring.Vertices().size(), 4u);
  ring.SetTexture(FakeTexture(64, 64), 0.0f, 0.0f, 64.0f, 32.0f, 10.0f, 20.0f, 4);
  const auto& v = ring.Vertices();
  ASSERT_EQ(v.size(), 10u);
  EXPECT_FLOAT_EQ(v[0].x, 10);
  EXPECT_NEAR(v[1].x, 20 * std::cos(Brel::kFullTurn / 8), 1e-5);  // outer rim half a segment on
  EXPECT_NEAR(v[1].y, 20 * std::sin(Brel::kFullTurn / 8), 1e-5);
  EXPECT_FLOAT_EQ(v[1].u, 0.5f / 4);
  EXPECT_FLOAT_EQ(v[1].v, 0.5f);
  EXPECT_EQ(v[9].color, 0xFFFFFFFFu);
  ring.SetTexture(FakeTexture(64, 64), 0.0f, 0.0f, 64.0f, 32.0f, 10.0f, 20.0f, 1 << 20);
  EXPECT_EQ(ring.Segments(), Brel::RingBase::kMaxSegments);
  // Geometry updates leave the colours to the caller.
  ring.SetTexture(FakeTexture(64, 64), 0.0f, 0.0f, 64.0f, 32.0f, 10.0f, 20.0f, 2);
  ring.Vertices()[0].color = 0x11223344u;
  ring.UpdateVertices(0.0f, 0.0f, 64.0f, 32.0f, 5.0f, 6.0f);
  EXPECT_EQ(ring.Vertices()[0].color, 0x11223344u);
  EXPECT_FLOAT_EQ(ring.Vertices()[0].x, 5);
}

TEST_F(RecordingModuleTest, CylinderDrawsBothCullPassesAndLeavesCullNone) {
  Brel::Cylinder cylinder;
  cylinder.SetTexture(FakeTexture(64, 64), 0.0f, 0.0f, 64.0f, 64.0f, 10.0f, 5.0f, 30.0f, 3);
  const auto& v = cylinder.Vertices();
  ASSERT_EQ(v.size(), 8u);
  EXPECT_FLOAT_EQ(v[1].y, 30);
  EXPECT_FLOAT_EQ(v[1].x, 5);
  EXPECT_FLOAT_EQ(v[6].x, 10 * std::cos(Brel::kFullTurn));
  EXPECT_FLOAT_EQ(v[7].u, 1);
  const auto& rasterizer = Gfx::State().states.rasterizer;
  Gfx::GetContext().SetRasterizerState(rasterizer[2]);
  set_.log->Clear();
  cylinder.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  const std::vector<std::string> expected = {"SetRasterizerState " + NameOf(rasterizer[1].get()), "Draw 8 0",
                                             "SetRasterizerState " + NameOf(rasterizer[2].get()), "Draw 8 0",
                                             "SetRasterizerState " + NameOf(rasterizer[0].get())};
  std::vector<std::string> seen;
  for (const std::string& line : Log())
    if (line.rfind("SetRasterizerState", 0) == 0 || line.rfind("Draw", 0) == 0) seen.push_back(line);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Bound().rasterizer, rasterizer[0]);
  EXPECT_EQ(Bound().inputLayout,
            Gfx::State().shaders.Layout(Brel::BuiltinInputLayout::PositionColorUv)->layout);
}

// A module whose shared vertex buffer holds 1 KiB: larger reservations cannot be had.
class SmallVertexBuffer : public RecordingModuleTest {
 protected:
  void SetUp() override {
    set_ = vemra::gpu::CreateRecordingDeviceSet({.width = kWidth, .height = kHeight});
    Gfx::InitParams params{.width = kWidth, .height = kHeight, .vertexBufferBytes = 1024};
    ASSERT_TRUE(Gfx::Create(params, set_));
    Gfx::CreateResources(params);
    set_.log->Clear();
  }
};

TEST_F(SmallVertexBuffer, DrawsWhoseVerticesCannotBeReservedAreSkipped) {
  Brel::Number number;
  number.SetTexture(FakeTexture(128, 32), 0.0f, 0.0f, 10.0f, 16.0f, 20, 0.0f, 1);
  Brel::Trail trail;
  trail.SetLength(40);
  for (int i = 0; i < 40; ++i) trail.PushPoint({float(i), 0, 0});
  Brel::Ring ring;
  ring.SetTexture(FakeTexture(64, 64), 0.0f, 0.0f, 64.0f, 32.0f, 10.0f, 20.0f, 30);
  for (Brel::Primitive* p : std::initializer_list<Brel::Primitive*>{&number, &trail, &ring})
    p->Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_TRUE(LinesStartingWith("Draw").empty());
  // Small enough, they draw.
  number.SetTexture(FakeTexture(128, 32), 0.0f, 0.0f, 10.0f, 16.0f, 2, 0.0f, 1);
  number.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_EQ(LinesStartingWith("Draw").size(), 1u);
}

// The view-projection the primitives draw with while the test names it.
class ViewProjection : public Brel::ICamera {
 public:
  explicit ViewProjection(const Brel::MATRIX& vp) : vp_(vp) { Brel::CurrentCamera = this; }
  ~ViewProjection() override { Brel::CurrentCamera = nullptr; }
  const Brel::MATRIX& GetViewMatrix() const override { return vp_; }
  const Brel::MATRIX& GetProjectionMatrix() const override { return vp_; }
  const Brel::MATRIX& GetViewProjectionMatrix() const override { return vp_; }

 private:
  Brel::MATRIX vp_;
};

// Vertex constant buffer 0's 80 bytes (matrix, colour) as the last draw left them.
std::vector<std::uint8_t> LastConstantBytes() {
  const auto& bytes = vemra::gpu::RecordedContents(*Gfx::State().buffers.vsConstants[0]->buffer);
  return {bytes.begin(), bytes.begin() + 80};
}

// An untransformed draw skips the product with the identity where it would change nothing, so the
// matrices where it does are the ones to try: -0 elements (kept only when the rest of the column is
// negative), infinities and NaN.
TEST_F(RecordingModuleTest, TrailDrawnUntransformedWritesDrawsConstantsBitForBit) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  auto ortho = [] {
    Brel::MATRIX m = Brel::MatrixScaling(2.0f / 1280, -2.0f / 720, 1);
    m.m[3][0] = -1, m.m[3][1] = 1;
    return m;
  };
  struct Case {
    const char* name;
    Brel::MATRIX vp;
  };
  Case cases[] = {{"ortho", ortho()},
                  {"-0, column otherwise mixed", ortho()},
                  {"-0, column all negative", {}},
                  {"infinity", ortho()},
                  {"NaN", ortho()},
                  {"none (all zero)", {}}};
  cases[1].vp.m[0][1] = -0.0f;
  for (auto& row : cases[2].vp.m) row[2] = -3;
  cases[2].vp.m[1][2] = -0.0f;
  cases[3].vp.m[2][3] = inf;
  cases[4].vp.m[1][0] = nan;
  Brel::Trail trail;
  trail.SetTextureUV(FakeTexture(64, 64), 0, 0, 0, 0);
  trail.SetLength(4);
  trail.PushPoint({1, 2, 0});
  trail.PushPoint({5, 7, 0});
  const Brel::Color4 color = {0.5f, 1, 0.25f, -0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewProjection camera(c.vp);
    trail.Draw(Brel::MatrixIdentity(), color);
    const std::vector<std::uint8_t> drawn = LastConstantBytes();
    trail.DrawUntransformed(color);
    EXPECT_EQ(LastConstantBytes(), drawn);
  }
  EXPECT_EQ(LinesStartingWith("Draw").size(), 2 * std::size(cases));
}

TEST_F(RecordingModuleTest, TrailHistoryIsCapped) {
  Brel::Trail trail;
  trail.SetLength(0xFFFFFFFFu);
  EXPECT_EQ(trail.Points().capacity(), Brel::Trail::kMaxPoints);
  EXPECT_EQ(trail.Length(), 0xFFFFFFFFu);
}

}  // namespace
