#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/kinds/geometry/eft_shine.h"
#include "geometry_engine.h"

namespace {

using geometry_test::GeometryEngine;
namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

class Shine : public GeometryEngine {
 protected:
  static as::FieldBlock Element() { return as::EffectElement(Ov::kEftShine); }
  std::size_t Draws() const { return LinesStartingWith("DrawIndexed").size(); }
};

TEST_F(Shine, TheDefaultIsAWhiteDiscOfFifteenFanTrianglesFadingToTheRim) {
  Ov::tEftShine* shine = Start<Ov::tEftShine>(Element().Set<float>(eft::kOffset, 10.0f));
  ASSERT_NE(shine, nullptr);
  Frames(30);  // the keep phase: fade 1
  const std::size_t before = Draws();
  shine->drawCallback();
  ASSERT_EQ(Draws(), before + 1);
  EXPECT_NE(LinesStartingWith("DrawIndexed").back().find("32"), std::string::npos);
  EXPECT_EQ(Bound().topology, vemra::gpu::PrimitiveTopology::TriangleStrip);
  EXPECT_EQ(Bound().indexBuffer.buffer, engine_->effect->kindIndexBuffers[Ov::kEftShine]->buffer->buffer);
  ASSERT_EQ(Bound().vertexBuffers[0].stride, 16u);

  const std::vector<std::uint8_t> bytes = BoundVertices();
  ASSERT_GE(bytes.size(), 17 * sizeof(Ov::VertexPositionColor));
  std::vector<Ov::VertexPositionColor> fan(17);
  std::memcpy(fan.data(), bytes.data(), fan.size() * sizeof fan[0]);
  EXPECT_EQ(fan[0].position, Ov::Vec3(10, 0, 0));
  EXPECT_EQ(fan[0].color.rgba[3], 255);
  EXPECT_EQ(fan[0].color.rgba[0], 255);
  for (int i = 1; i <= 16; ++i) {
    EXPECT_NEAR((fan[i].position - fan[0].position).length(), 100.0f, 1e-3f) << i;
    EXPECT_EQ(fan[i].color.rgba[3], 0) << i;
  }
  EXPECT_NEAR((fan[16].position - fan[1].position).length(), 0.0f, 1e-3f);  // the last repeats the first
}

TEST_F(Shine, FlickerModes) {
  struct Case {
    const char* name;
    std::uint8_t mode, depth;
    float low, high;
    bool varies;
  };
  const Case cases[] = {{"random, depth 50", 3, 50, 0.5f, 1.0f, true},
                        {"ping-pong, depth 0", 1, 0, 1.0f, 1.0f, false},
                        {"none", 0, 50, 1.0f, 1.0f, false},
                        {"ping-pong, depth 100", 1, 100, 0.0f, 1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ov::tEftShine* shine = Start<Ov::tEftShine>(Element()
                                                    .Set<std::int16_t>(eft::kKeep, -1)
                                                    .Set<std::uint8_t>(eft::kShineFlickerMode, c.mode)
                                                    .Set<std::uint8_t>(eft::kShineFlickerDepth, c.depth));
    ASSERT_NE(shine, nullptr);
    float low = 2.0f, high = -1.0f;
    for (int frame = 0; frame < 40; ++frame) {
      Frame();
      low = std::min(low, shine->flickerFactor), high = std::max(high, shine->flickerFactor);
    }
    EXPECT_GE(low, c.low - 1e-6f);
    EXPECT_LE(high, c.high + 1e-6f);
    EXPECT_EQ(high - low > 0.1f, c.varies) << low << " to " << high;
    EXPECT_NEAR(shine->drawLength(), 100.0f * shine->flickerFactor, 1e-3f);
  }
}

TEST_F(Shine, ATextureIdOfThreeOrMoreSetsTheMaterialButDrawsNothing) {
  Ov::tEftShine* shine =
      Start<Ov::tEftShine>(Element().Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 3));
  Frames(2);
  const std::size_t draws = Draws();
  const std::size_t maps = LinesStartingWith("Map ").size();
  shine->drawCallback();
  EXPECT_EQ(Draws(), draws);
  EXPECT_EQ(LinesStartingWith("Map ").size(), maps + 1);  // the material's constants, and no vertices
}

TEST_F(Shine, CountsBeyondTheSharedIndicesAreMended) {
  Ov::tEftShine* shine = Start<Ov::tEftShine>(Element()
                                                  .Set<std::uint8_t>(eft::kShineRays, 100)
                                                  .Set<std::uint8_t>(eft::kShinePlane, 9)
                                                  .Set<float>(eft::kShineLength, 10.0f)
                                                  .Set<float>(eft::kShineLength + 4, 10.0f));
  ASSERT_NE(shine, nullptr);
  EXPECT_EQ(shine->shine.rays, 32);
  EXPECT_EQ(shine->indexCount, 64);
  EXPECT_EQ(shine->shine.plane, 1);
  Frame();
  // Plane 1 lies in the local x-y plane: the first rim point straight up.
  const Ov::Vec3 first = shine->rimPoint({}, 10.0f, 1);
  EXPECT_NEAR(first.y, 10.0f, 1e-4f);
  EXPECT_NEAR(first.z, 0.0f, 1e-4f);
}

}  // namespace
