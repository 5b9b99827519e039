// The spark kinds' draws over the recording backend: SPARK's index lists and vertices in every form
// for two sparks, nothing for one-point sparks, and ELECT's one draw from the shared index list.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect_spark_fields.h"
#include "effects/kinds/bolt/eft_elect.h"
#include "effects/kinds/spark/eft_spark.h"
#include "effects/kinds/spark/spark_kinds.h"
#include "screen_kinds_fixture.h"

namespace {

using effects_test::as::EffectElement;
using effects_test::as::FieldBlock;
namespace eft = effects_test::eft;
namespace spark = vemra::assets::eft::spark;
using Ov::tEftElect;
using Ov::tEftSpark;

class SparkDraws : public effects_test::ScreenKinds {
 protected:
  void SetUp() override {
    Ov::RegisterSparkKinds();
    ScreenKinds::SetUp();
    // Every texture id names the stand-in picture.
    effect_->textureLookup = [this](std::uint32_t id) { return id ? picture_.get() : nullptr; };
  }
  // Draws the task from the start of fresh temporary buffers.
  void DrawFresh(Ov::tEftBase* task) {
    Ov::ResetTempPool(resources_->vertexPool);
    Ov::ResetTempPool(resources_->indexPool);
    Draw(task);
  }
  std::vector<std::uint16_t> RecordedIndices(std::size_t count) const {
    const std::vector<std::uint8_t>& bytes =
        vemra::gpu::RecordedContents(*resources_->indexPool.first->gpuBuffer());
    std::vector<std::uint16_t> out(count);
    std::memcpy(out.data(), bytes.data(), std::min(bytes.size(), count * sizeof(std::uint16_t)));
    return out;
  }
  template <class Vertex>
  std::vector<Vertex> RecordedVertices(std::size_t count) const {
    const std::vector<std::uint8_t>& bytes =
        vemra::gpu::RecordedContents(*resources_->vertexPool.first->gpuBuffer());
    std::vector<Vertex> out(count);
    std::memcpy(out.data(), bytes.data(), std::min(bytes.size(), count * sizeof(Vertex)));
    return out;
  }
  // Two sparks of three points that fly with the given slot-0 texture and widths.
  static FieldBlock TwoSparks(std::uint32_t textureId, float width) {
    return EffectElement(Ov::kEftSpark)
        .Set<std::uint16_t>(eft::kPoolSize, 2)
        .Set<std::uint8_t>(eft::kEmitCount, 2)
        .Set<std::uint8_t>(spark::kPointsMin, 3)
        .Set<std::uint8_t>(spark::kPointsMax, 3)
        .Set<std::int16_t>(spark::kKeep, 40)
        .Set<std::int16_t>(spark::kKeep + 2, 40)
        .Set<float>(spark::kFrontWidthMax, width)
        .Set<float>(spark::kFrontWidthMin, width)
        .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, textureId)
        .Set<float>(eft::Slot(0) + eft::kVScale, 0.5f);
  }
};

TEST_F(SparkDraws, IndexListsOfEveryFormForTwoSparks) {
  const std::vector<std::uint16_t> polylines = {0, 1, 1, 2, 3, 4, 4, 5};
  const std::vector<std::uint16_t> ribbons = {0, 2, 1, 1, 2, 3, 2, 4,  3, 3, 4,  5,
                                              6, 8, 7, 7, 8, 9, 8, 10, 9, 9, 10, 11};
  struct Case {
    const char* what;
    std::uint32_t textureId;
    float width;
    const std::vector<std::uint16_t>* indices;
    std::uint32_t vertices;
  };
  const Case cases[] = {{"plain polylines", 0, 0.0f, &polylines, 6},
                        {"plain ribbons", 0, 3.0f, &ribbons, 12},
                        {"screen ribbons without width", 1, 0.0f, &ribbons, 12},
                        {"textured ribbons", 77, 3.0f, &ribbons, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tEftSpark* task = Start<tEftSpark>(TwoSparks(c.textureId, c.width));
    ASSERT_NE(task, nullptr);
    Frame(3);
    ASSERT_EQ(task->vertexCountNow(), c.vertices);
    DrawFresh(task);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawIndexed " + std::to_string(c.indices->size()) + " 0 0"});
    EXPECT_EQ(RecordedIndices(c.indices->size()), *c.indices);
    if (c.textureId == 1) {
      // Each vertex samples the screen picture where it lies.
      for (const Ov::VertexPositionColorUv& v : RecordedVertices<Ov::VertexPositionColorUv>(c.vertices)) {
        const Ov::Vec2 at = task->screenPosition(v.position);
        EXPECT_FLOAT_EQ(v.u, at.x);
        EXPECT_FLOAT_EQ(v.v, at.y);
      }
    } else if (c.textureId == 77) {
      // u runs along the trail; v spans vScale across it.
      const auto vertices = RecordedVertices<Ov::VertexPositionColorUv>(c.vertices);
      EXPECT_FLOAT_EQ(vertices[0].v - vertices[1].v, 0.5f);
      EXPECT_FLOAT_EQ(vertices[2].u - vertices[0].u,
                      (task->pool[0].point(1) - task->pool[0].point(0)).length() * 0.01f);
    } else {
      // Front colour at the newest point, a third of the way to the end colour at the next.
      const auto vertices = RecordedVertices<Ov::VertexPositionColor>(c.vertices);
      const std::uint32_t stride = c.width > 0.0f ? 2 : 1;
      EXPECT_EQ(vertices[0].color.rgba[3], 255);
      EXPECT_EQ(vertices[stride].color.rgba[3], 170);
    }
    group_->kill();
    Frame();
  }
}

TEST_F(SparkDraws, ATextureThatDoesNotResolveDrawsUntexturedRibbons) {
  effect_->textureLookup = nullptr;
  tEftSpark* task = Start<tEftSpark>(TwoSparks(77, 3.0f));
  ASSERT_NE(task, nullptr);
  Frame(3);
  DrawFresh(task);
  EXPECT_EQ(Draws(), std::vector<std::string>{"DrawIndexed 24 0 0"});
  EXPECT_EQ(LinesStartingWith("SetVertexBuffer 0").size(), 1u);
  EXPECT_NE(LinesStartingWith("SetVertexBuffer 0").at(0).find("stride=16"), std::string::npos);
}

TEST_F(SparkDraws, OnePointSparksDrawNothing) {
  tEftSpark* task = Start<tEftSpark>(
      TwoSparks(0, 2.0f).Set<std::uint8_t>(spark::kPointsMin, 1).Set<std::uint8_t>(spark::kPointsMax, 1));
  ASSERT_NE(task, nullptr);
  Frame();
  DrawFresh(task);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(SparkDraws, ElectDrawsEveryRibbonOnceFromTheSharedIndices) {
  tEftElect* task = Start<tEftElect>(EffectElement(Ov::kEftElect).Set<std::uint16_t>(eft::kPoolSize, 4));
  ASSERT_NE(task, nullptr);
  Frame(3);
  const std::uint32_t ribbons = task->ribbonCount();
  ASSERT_GE(ribbons, 2u);
  DrawFresh(task);
  EXPECT_EQ(Draws(), std::vector<std::string>{"DrawIndexed " + std::to_string(ribbons * 90) + " 0 0"});
  EXPECT_EQ(Bound().indexBuffer.buffer.get(), effect_->kindIndexBuffers[Ov::kEftElect]->gpuBuffer());
}

}  // namespace
