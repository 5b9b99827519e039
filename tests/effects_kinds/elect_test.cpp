// ELECT: where a bolt bends, its length and branches, the defaults, the draw budget, a bolt that follows
// its attachment, the ribbon and the shared index list.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/kinds/bolt/eft_elect.h"
#include "spark_fixture.h"

namespace {

namespace eft = vemra::assets::eft;
namespace elect = vemra::assets::eft::elect;
using Ov::cEftElectPrim;
using Ov::tEftElect;
using Ov::Vec3;
using vemra::assets::FieldBlock;

class Elect : public effects_test::SparkEngine {
 protected:
  tEftElect* StartElect(const std::function<void(FieldBlock&)>& edit = {},
                        const Ov::cAttachmentRot& at = {}) {
    return Start<tEftElect>(Ov::kEftElect, edit, at);
  }
  static std::vector<const cEftElectPrim*> Live(const tEftElect& task) {
    std::vector<const cEftElectPrim*> live;
    for (std::uint16_t i = 0; i < task.poolCount; ++i)
      if (task.pool[i].inUse()) live.push_back(&task.pool[i]);
    return live;
  }
};

bool Parallel(const Vec3& a, const Vec3& b) { return a.cross(b).length() <= 1e-4f * a.length() * b.length(); }

TEST_F(Elect, DirectionsChangeAtTheBendJointsOnly) {
  std::vector<std::uint32_t> bends;
  for (std::uint32_t j = 0; j < cEftElectPrim::kJoints; ++j)
    if (cEftElectPrim::BendsAt(j)) bends.push_back(j);
  EXPECT_EQ(bends, (std::vector<std::uint32_t>{0, 3, 5, 7, 9, 12, 14}));
  // A bolt's segments keep their direction between bend joints and turn at them.
  tEftElect* task = StartElect();
  ASSERT_NE(task, nullptr);
  Frame();
  const auto live = Live(*task);
  ASSERT_EQ(live.size(), 1u);
  const cEftElectPrim& bolt = *live[0];
  for (std::uint32_t j = 1; j + 1 < cEftElectPrim::kJoints; ++j) {
    const Vec3 before = bolt.joints[j] - bolt.joints[j - 1];
    const Vec3 after = bolt.joints[j + 1] - bolt.joints[j];
    EXPECT_EQ(!Parallel(before, after), cEftElectPrim::BendsAt(j)) << "joint " << j;
  }
}

TEST_F(Elect, BendAngleZeroMakesAStraightBoltAlongZ) {
  tEftElect* task = StartElect(
      [](FieldBlock& block) {
        block.Set<float>(elect::kBendAngle, 0.0f).Set<std::int16_t>(elect::kSpinRange, 0);
        block.Set<float>(elect::kBoltLength, 160.0f).Set<float>(elect::kBoltLength + 4, 160.0f);
      },
      Ov::cAttachmentRot(Vec3(5, 6, 7)));
  ASSERT_NE(task, nullptr);
  Frame();
  const auto live = Live(*task);
  ASSERT_EQ(live.size(), 1u);
  const cEftElectPrim& bolt = *live[0];
  for (std::uint32_t j = 0; j < cEftElectPrim::kJoints; ++j) {
    EXPECT_EQ(bolt.joints[j], Vec3(0, 0, 10.0f * float(j))) << j;
    const Vec3 world = bolt.jointPosition(j);
    EXPECT_NEAR((world - Vec3(5, 6, 7 + 10.0f * float(j))).length(), 0.0f, 1e-3f) << j;
  }
  // Branches start at their joint of the root and run at most the rest of its length.
  for (const cEftElectPrim* branch : bolt.branches) {
    const float fraction = branch->depth * 15.0f;
    EXPECT_NEAR(fraction, std::round(fraction), 1e-4f);
    EXPECT_NEAR((branch->jointPosition(0) - bolt.jointPosition(std::uint32_t(std::round(fraction)))).length(),
                0.0f, 1e-3f);
    EXPECT_NEAR(branch->joints[15].length(), 150.0f * (1.0f - branch->depth), 1e-2f);
  }
}

TEST_F(Elect, BranchPointsAboveFifteenGiveNoBranchAndEqualPointsOne) {
  const std::int32_t none[3] = {16, 20, 24};
  EXPECT_EQ(cEftElectPrim::BranchJoints(none), 0u);
  const std::int32_t twice[3] = {5, 5, 24};
  EXPECT_EQ(cEftElectPrim::BranchJoints(twice), 1u << 5);
  const std::int32_t three[3] = {1, 15, 8};
  EXPECT_EQ(cEftElectPrim::BranchJoints(three), (1u << 1) | (1u << 8) | (1u << 15));
  // Over many launches bolts grow zero to three branches, each from its own joint, never their own.
  tEftElect* task = StartElect([](FieldBlock& block) {
    block.Set<std::uint16_t>(eft::kPoolSize, 16).Set<std::uint8_t>(eft::kEmitCount, 16);
    block.Set<std::uint8_t>(eft::kIntervalMin, 3).Set<std::uint8_t>(eft::kIntervalMax, 3);
  });
  ASSERT_NE(task, nullptr);
  std::size_t seen[4] = {};
  for (int frame = 0; frame < 30; frame += 3) {
    Frame();
    for (const cEftElectPrim* bolt : Live(*task)) {
      ASSERT_LE(bolt->branches.size(), 3u);
      ++seen[bolt->branches.size()];
      for (std::size_t a = 0; a < bolt->branches.size(); ++a) {
        EXPECT_EQ(bolt->branches[a]->parent, bolt);
        EXPECT_TRUE(bolt->branches[a]->branches.empty());
        for (std::size_t b = a + 1; b < bolt->branches.size(); ++b)
          EXPECT_LT(bolt->branches[a]->depth, bolt->branches[b]->depth);
      }
    }
    Frame();
    Frame();
  }
  EXPECT_GT(seen[0], 0u);
  EXPECT_GT(seen[1] + seen[2] + seen[3], 0u);
}

TEST_F(Elect, DefaultsLaunchABoltEveryTwoFramesForSixtyFrames) {
  tEftElect* task = StartElect();
  ASSERT_NE(task, nullptr);
  ASSERT_EQ(task->elect.emit.poolSize, 2);
  EXPECT_EQ(task->vertexCount, 256);  // poolSize 2: four ribbons of 32 a bolt
  EXPECT_EQ(task->emissionLife(), 60 + 0 + 1 + 2);
  const std::int32_t id = group_->id;
  unsigned launches = 0;
  for (int frame = 0; frame < 80; ++frame) {
    Frame();
    if (!StillRuns(task, id)) break;
    for (const cEftElectPrim* bolt : Live(*task)) {
      if (bolt->age > 1.0f) continue;
      ++launches;
      EXPECT_EQ(bolt->total, 3);
      EXPECT_EQ(bolt->keep, 1);
      EXPECT_EQ(bolt->fadeOut, 2);
    }
  }
  EXPECT_EQ(launches, 30u);
  EXPECT_FALSE(StillRuns(task, id));  // the emitter ended once its last bolt did
}

TEST_F(Elect, LengthFollowsTheScaleAndJointZeroIsTransparent) {
  vemra::assets::EffectDefinition definition;
  definition.header.Set<float>(eft::kScale, 2.0f);
  definition.elements.push_back(vemra::assets::EffectElement(Ov::kEftElect));
  chain_ = Load(definition);
  group_ = effect_->req(*chain_, {});
  ASSERT_NE(group_, nullptr);
  auto* task = dynamic_cast<tEftElect*>(group_->tasks.at(0));
  ASSERT_NE(task, nullptr);
  Frame();
  const cEftElectPrim& bolt = *Live(*task).at(0);
  float path = 0.0f;
  for (std::uint32_t j = 1; j < cEftElectPrim::kJoints; ++j)
    path += (bolt.joints[j] - bolt.joints[j - 1]).length();
  EXPECT_NEAR(path, 600.0f * 15.0f / 16.0f, 0.01f);
  std::vector<Ov::VertexPositionColorUv> vertices(task->vertexCount);
  const std::uint32_t ribbons = task->writeRibbons(vertices.data(), {0, 0, 1});
  EXPECT_EQ(ribbons, task->ribbonCount());
  EXPECT_EQ(ribbons, 1u + bolt.branches.size());
  EXPECT_EQ(vertices[0].color.rgba[3], 0);
  EXPECT_EQ(vertices[1].color.rgba[3], 0);
  EXPECT_EQ(vertices[2].color.rgba[3], 239);  // 255 blended a sixteenth towards 0, truncated
  // The two vertices of a joint straddle it, the start width and then narrower.
  const Vec3 middle = (vertices[2].position + vertices[3].position) * 0.5f;
  EXPECT_NEAR((middle - bolt.jointPosition(1)).length(), 0.0f, 1e-3f);
  const float startWidth = (vertices[0].position - vertices[1].position).length() / 2.0f;
  EXPECT_NEAR(startWidth, bolt.width.first, 1e-3f);
}

TEST_F(Elect, ABoltFollowsAnAttachmentThatMovesAfterItsLaunch) {
  Ov::Matrix parent = Ov::Matrix::Identity();
  parent.setTranslation({100, 0, 0});
  tEftElect* task = StartElect({}, Ov::cAttachmentRot(&parent, {}));
  ASSERT_NE(task, nullptr);
  Frame();
  const cEftElectPrim& bolt = *Live(*task).at(0);
  const Vec3 launched = bolt.jointPosition(0);
  EXPECT_NEAR((launched - Vec3(100, 0, 0)).length(), 0.0f, 1e-3f);
  const Vec3 tip = bolt.jointPosition(15);
  parent.setTranslation({100, 40, 0});
  Frame();
  ASSERT_TRUE(bolt.inUse());
  EXPECT_NEAR((bolt.jointPosition(0) - Vec3(100, 40, 0)).length(), 0.0f, 1e-3f);
  EXPECT_NEAR((bolt.jointPosition(15) - (tip + Vec3(0, 40, 0))).length(), 0.0f, 1e-3f);
  for (const cEftElectPrim* branch : bolt.branches) EXPECT_TRUE(branch->inUse());
}

TEST_F(Elect, EveryRibbonVertexStraddlesItsJointAtItsWidth) {
  Ov::Matrix turned = Ov::Matrix::Identity();
  turned.m[0][0] = 0.6f, turned.m[0][1] = 0.8f, turned.m[1][0] = -0.8f, turned.m[1][1] = 0.6f;
  turned.setTranslation({30, -20, 5});
  tEftElect* task = StartElect(
      [](FieldBlock& block) {
        block.Set<std::uint16_t>(eft::kPoolSize, 8).Set<std::uint8_t>(eft::kEmitCount, 3);
        block.Set<std::uint8_t>(eft::kIntervalMin, 1).Set<std::uint8_t>(eft::kIntervalMax, 1);
        block.Set<float>(elect::kStartWidth, 2.0f).Set<float>(elect::kStartWidth + 4, 4.0f);
        block.Set<float>(elect::kEndWidth, 9.0f).Set<float>(elect::kEndWidth + 4, 9.0f);
        block.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 7)
            .Set<float>(eft::Slot(0) + eft::kUScale, 2.0f);
      },
      Ov::cAttachmentRot(&turned, {}));
  ASSERT_NE(task, nullptr);
  for (int frame = 0; frame < 3; ++frame) Frame();
  const Vec3 view = Vec3(0.2f, 0.9f, 0.4f).normalize();
  std::vector<Ov::VertexPositionColorUv> vertices(task->ribbonCount() * cEftElectPrim::kVerticesPerRibbon);
  const std::uint32_t ribbons = task->writeRibbons(vertices.data(), view);
  ASSERT_GE(ribbons, 4u);
  std::vector<const cEftElectPrim*> order;
  for (const cEftElectPrim* bolt : Live(*task)) {
    order.push_back(bolt);
    for (const cEftElectPrim* branch : bolt->branches)
      if (branch->inUse()) order.push_back(branch);
  }
  ASSERT_EQ(order.size(), ribbons);
  for (std::uint32_t r = 0; r < ribbons; ++r) {
    const cEftElectPrim& prim = *order[r];
    const Ov::VertexPositionColorUv* v = &vertices[r * cEftElectPrim::kVerticesPerRibbon];
    // A branch grown at the bolt's tip has no length, and so no side to take a width across.
    const bool hasLength = (prim.jointPosition(15) - prim.jointPosition(0)).length() > 1e-3f;
    float u = v[0].u;
    for (std::uint32_t j = 0; j < cEftElectPrim::kJoints; ++j) {
      SCOPED_TRACE(testing::Message() << "ribbon " << r << " joint " << j);
      const Vec3 joint = prim.jointPosition(j);
      EXPECT_NEAR(((v[2 * j].position + v[2 * j + 1].position) * 0.5f - joint).length(), 0.0f, 2e-3f);
      const float width = prim.width.first + (prim.width.second - prim.width.first) * float(j) / 16.0f;
      EXPECT_NEAR((v[2 * j].position - v[2 * j + 1].position).length() / 2.0f, hasLength ? width : 0.0f,
                  2e-3f);
      if (j > 0) u += (joint - prim.jointPosition(j - 1)).length() * 0.02f;
      EXPECT_NEAR(v[2 * j].u, u, 2e-3f);
      EXPECT_EQ(v[2 * j].u, v[2 * j + 1].u);
    }
  }
}

TEST_F(Elect, PoolAboveSixteenIsClampedToTheSharedIndices) {
  vemra::assets::EffectDefinition definition;
  definition.elements.push_back(
      vemra::assets::EffectElement(Ov::kEftElect).Set<std::uint16_t>(eft::kPoolSize, 40));
  chain_ = Load(definition);
  EXPECT_EQ(Ov::EmitPart(*chain_->params[0]).poolSize, 16);
  // Sixteen bolts with three branches each fill the 64 ribbons of the shared index list exactly.
  std::uint16_t indices[tEftElect::kIndexCount];
  tEftElect::BuildIndices(indices);
  EXPECT_EQ(std::vector<std::uint16_t>(indices, indices + 12),
            (std::vector<std::uint16_t>{0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5}));
  EXPECT_EQ(indices[90], 32);  // ribbon 1 starts at vertex 32
  EXPECT_EQ(indices[tEftElect::kIndexCount - 1], 64 * 32 - 1);
}

}  // namespace
