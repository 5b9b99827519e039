#include <cmath>
#include <cstring>
#include <vector>

#include "effects/kinds/geometry/eft_orb.h"
#include "geometry_engine.h"

namespace {

using geometry_test::GeometryEngine;
namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

class Orb : public GeometryEngine {
 protected:
  static as::FieldBlock Element() { return as::EffectElement(Ov::kEftOrb); }
  // The grid the task writes for its current state, untextured, row by row.
  static std::vector<Ov::VertexPositionColor> Grid(const Ov::tEftOrb& orb) {
    std::vector<Ov::VertexPositionColor> out(orb.vertexCount());
    orb.writeGrid(orb.makeDrawRecord(), Ov::tEftOrb::Form::kUntextured,
                  reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
  }
  static float Degrees(const Ov::Vec3& p) { return std::atan2(p.x, p.y) * 180.0f / 3.14159265f; }
};

TEST_F(Orb, TheDefaultIsAWhiteSphereOfSixteenBySeventeenVerticesDrawnOnce) {
  Ov::tEftOrb* orb = Start<Ov::tEftOrb>(Element());
  ASSERT_NE(orb, nullptr);
  EXPECT_EQ(orb->vertexCount(), 16u * 17u);
  EXPECT_EQ(orb->indexCount, 1440u);
  Frames(30);
  const std::vector<Ov::VertexPositionColor> grid = Grid(*orb);
  EXPECT_NEAR(grid.front().position.z, 100.0f, 1e-3f);  // the top pole on the local z axis
  EXPECT_NEAR(grid.back().position.z, -100.0f, 1e-3f);
  for (const Ov::VertexPositionColor& v : grid) {
    ASSERT_NEAR(v.position.length(), 100.0f, 1e-2f);
    ASSERT_EQ(v.color.rgba[0] + v.color.rgba[1] + v.color.rgba[2] + v.color.rgba[3], 4 * 255);
  }
  const std::size_t draws = LinesStartingWith("DrawIndexed").size();
  orb->drawCallback();
  ASSERT_EQ(LinesStartingWith("DrawIndexed").size(), draws + 1);
  EXPECT_NE(LinesStartingWith("DrawIndexed").back().find("1440"), std::string::npos);
  EXPECT_EQ(Bound().indexBuffer.buffer, orb->indices->buffer->buffer);
}

TEST_F(Orb, GridsOfOneShapeShareTheirIndexBuffer) {
  Ov::tEftOrb* first = Start<Ov::tEftOrb>(Element());
  Ov::tEftOrb* second = Start<Ov::tEftOrb>(Element());
  Ov::tEftOrb* other = Start<Ov::tEftOrb>(Element().Set<std::uint8_t>(eft::kOrbSlices, 5));
  ASSERT_TRUE(first && second && other);
  ASSERT_TRUE(first->indices && other->indices);
  EXPECT_EQ(first->indices, second->indices);
  EXPECT_NE(first->indices, other->indices);
  // The five-slice grid's own indices: 15 rows of 5 cells, the last cell closing on column 5.
  const std::vector<std::uint8_t>& bytes = vemra::gpu::RecordedContents(*other->indices->gpuBuffer());
  ASSERT_EQ(bytes.size(), 15u * 5u * 6u * 2u);
  EXPECT_EQ(other->indexCount, 15u * 5u * 6u);
  std::uint16_t lastCell[6];
  std::memcpy(lastCell, bytes.data() + bytes.size() - sizeof lastCell, sizeof lastCell);
  const std::uint16_t a = 14 * 6 + 4;
  EXPECT_EQ(std::vector<std::uint16_t>(lastCell, lastCell + 6),
            (std::vector<std::uint16_t>{a, std::uint16_t(a + 1), std::uint16_t(a + 6), std::uint16_t(a + 1),
                                        std::uint16_t(a + 7), std::uint16_t(a + 6)}));
}

TEST_F(Orb, AHalfCoverageHangingDomeWithATwist) {
  Ov::tEftOrb* orb = Start<Ov::tEftOrb>(Element()
                                            .Set<std::uint32_t>(eft::kOrbFlags, 1)
                                            .Set<std::uint8_t>(eft::kOrbCoverage, 50)
                                            .Set<std::int8_t>(eft::kOrbTwist, 10)
                                            .Set<std::uint32_t>(eft::kOrbFlags, 1 | Ov::kOrbClearBottom));
  ASSERT_NE(orb, nullptr);
  Frames(30);
  const std::vector<Ov::VertexPositionColor> grid = Grid(*orb);
  const Ov::VertexPositionColor& top = grid.front();
  const Ov::VertexPositionColor* last = &grid[15 * 17];
  EXPECT_NEAR(top.position.z, 0.0f, 1e-3f);  // its top at the origin
  EXPECT_NEAR(last[0].position.z, -100.0f, 1e-3f);
  EXPECT_NEAR(std::hypot(last[0].position.x, last[0].position.y), 100.0f, 1e-3f);  // the rim on the equator
  EXPECT_NEAR(Degrees(last[0].position), 150.0f, 1e-2f);                           // 15 rows of 10 degrees
  EXPECT_NEAR(Degrees(last[4].position), 150.0f - 360.0f + 90.0f, 1e-2f);
  EXPECT_EQ(last[0].color.rgba[3], 0);
  EXPECT_EQ(grid[14 * 17].color.rgba[3], 255);
}

TEST_F(Orb, ColourLoopModeThreeSweepsToAndFro) {
  Ov::tEftOrb* orb =
      Start<Ov::tEftOrb>(Element()
                             .Set<std::int16_t>(eft::kFadeIn, 0)
                             .Set<std::int16_t>(eft::kKeep, -1)
                             .Set<std::int16_t>(eft::kFadeOut, 41)  // a colour sweep of 40 frames
                             .Set<std::uint32_t>(eft::kOrbTopColor, 0xFF000000u)
                             .Set<std::uint8_t>(eft::kOrbColorLoop, 3));
  ASSERT_NE(orb, nullptr);
  std::vector<int> reds;
  for (int frame = 1; frame <= 100; ++frame) {
    Frame();
    if (frame % 20 == 1) reds.push_back(orb->makeDrawRecord().colors[0].r());
  }
  // Frames 1, 21, 41, 61, 81: black, half way, white, half way back, black again (the way back starts
  // with the frame the turn overshot).
  ASSERT_EQ(reds.size(), 5u);
  EXPECT_EQ(reds[0], 0);
  EXPECT_NEAR(reds[1], 127, 1);
  EXPECT_EQ(reds[2], 255);
  EXPECT_NEAR(reds[3], 127, 8);
  EXPECT_NEAR(reds[4], 0, 8);
}

TEST_F(Orb, GridsWithoutACellDrawNothing) {
  for (auto [slices, stacks] : {std::pair{0, 16}, std::pair{16, 1}, std::pair{16, 0}}) {
    Ov::tEftOrb* orb = Start<Ov::tEftOrb>(Element()
                                              .Set<std::uint8_t>(eft::kOrbSlices, std::uint8_t(slices))
                                              .Set<std::uint8_t>(eft::kOrbStacks, std::uint8_t(stacks)));
    ASSERT_NE(orb, nullptr);
    EXPECT_EQ(orb->indexCount, 0u);
    Frames(2);
    const std::size_t draws = LinesStartingWith("DrawIndexed").size();
    orb->drawCallback();
    EXPECT_EQ(LinesStartingWith("DrawIndexed").size(), draws) << slices << " x " << stacks;
  }
}

TEST_F(Orb, TheLargestGridCountsItsIndicesPastSixteenBits) {
  Ov::tEftOrb* orb = Start<Ov::tEftOrb>(
      Element().Set<std::uint8_t>(eft::kOrbSlices, 255).Set<std::uint8_t>(eft::kOrbStacks, 255));
  ASSERT_NE(orb, nullptr);
  EXPECT_EQ(orb->vertexCount(), 255u * 256u);
  EXPECT_EQ(orb->indexCount, 254u * 255u * 6u);
}

}  // namespace
