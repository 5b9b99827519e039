// SPARK: trail points by frame delta, bursts and the pool, emission life, pull directions, widths and
// the width profile, collision response and its flag, the forms the texture ids choose, the counts.

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/kinds/bolt/color_ramp.h"
#include "effects/kinds/bolt/live_prim_updates.h"
#include "effects/kinds/spark/eft_spark.h"
#include "effects/runtime/collision/collision_shape.h"
#include "spark_fixture.h"

namespace {

namespace eft = vemra::assets::eft;
namespace spark = vemra::assets::eft::spark;
using Ov::cEftSparkPrim;
using Ov::tEftSpark;
using Ov::Vec3;
using vemra::assets::FieldBlock;

class Spark : public effects_test::SparkEngine {
 protected:
  tEftSpark* StartSpark(const std::function<void(FieldBlock&)>& edit = {},
                        const Ov::cAttachmentRot& at = {}) {
    return Start<tEftSpark>(Ov::kEftSpark, edit, at);
  }
  static std::vector<cEftSparkPrim*> Live(tEftSpark& task) {
    std::vector<cEftSparkPrim*> live;
    for (std::uint16_t i = 0; i < task.poolCount; ++i)
      if (task.pool[i].inUse()) live.push_back(&task.pool[i]);
    return live;
  }
  // Sparks straight up the local z axis at 20 a frame, no pull, that live long.
  static void Straight(FieldBlock& block) {
    block.Set<std::int16_t>(spark::kAngleMin, 0).Set<std::int16_t>(spark::kAngleMax, 0);
    block.Set<float>(spark::kPullChange, 0.0f);
    block.Set<std::int16_t>(spark::kKeep, 50).Set<std::int16_t>(spark::kKeep + 2, 50);
    block.Set<std::uint16_t>(eft::kPoolSize, 1).Set<std::uint8_t>(eft::kEmitCount, 1);
  }
};

TEST_F(Spark, WholeFramesPassedPushTrailPoints) {
  struct Case {
    float age, delta;
    unsigned pushed;
  };
  for (const Case& c : {Case{0.7f, 2.5f, 3}, Case{0.5f, 0.2f, 0}, Case{3.0f, 1.0f, 1}}) {
    SCOPED_TRACE(testing::Message() << "age " << c.age << " delta " << c.delta);
    tEftSpark* task = StartSpark(Straight);
    ASSERT_NE(task, nullptr);
    Frame();
    cEftSparkPrim& s = *Live(*task).at(0);
    ASSERT_GE(s.pointCount, 4);
    std::vector<Vec3> before;
    for (std::uint8_t k = 0; k < s.pointCount; ++k) before.push_back(s.point(k));
    const Vec3 velocity = s.velocity;
    s.age = c.age;
    task->setDelta(c.delta);
    s.update();
    for (unsigned k = 0; k < c.pushed; ++k) {
      const Vec3 step = s.point(std::uint8_t(k)) - s.point(std::uint8_t(k + 1));
      EXPECT_NEAR((step - velocity * (c.delta / float(c.pushed))).length(), 0.0f, 1e-4f) << k;
    }
    for (std::uint8_t k = 0; k + c.pushed < s.pointCount; ++k)
      EXPECT_EQ(s.point(std::uint8_t(k + c.pushed)), before[k]) << int(k);
    group_->kill();
    Frame();
  }
}

TEST_F(Spark, ALongFrameMovesTheWholeWayWithoutOverrunningTheRing) {
  tEftSpark* task = StartSpark([](FieldBlock& block) {
    Straight(block);
    block.Set<std::uint8_t>(spark::kPointsMin, 4).Set<std::uint8_t>(spark::kPointsMax, 4);
  });
  ASSERT_NE(task, nullptr);
  Frame();
  cEftSparkPrim& s = *Live(*task).at(0);
  const Vec3 from = s.point(0);
  task->setDelta(1000.0f);
  s.age = 0.0f;
  s.update();
  EXPECT_NEAR((s.point(0) - (from + Vec3(0, 0, 20000))).length(), 0.0f, 0.05f);
  EXPECT_NEAR((s.point(0) - s.point(1)).z, 20.0f, 1e-3f);
}

TEST_F(Spark, OnePointSparksAddNoSegment) {
  tEftSpark* task = StartSpark([](FieldBlock& block) {
    block.Set<std::uint8_t>(spark::kPointsMin, 1).Set<std::uint8_t>(spark::kPointsMax, 1);
  });
  ASSERT_NE(task, nullptr);
  Frame();
  ASSERT_EQ(Live(*task).size(), 16u);
  EXPECT_EQ(task->indexCountNow(), 0u);
  std::vector<std::uint16_t> indices(task->indexCapacity + 1);
  EXPECT_EQ(task->buildIndices(indices.data()), 0u);
  EXPECT_EQ(task->vertexCountNow(), 16u);
}

TEST_F(Spark, ABurstLargerThanTheFreePoolLaunchesWhatIsFree) {
  tEftSpark* task = StartSpark([](FieldBlock& block) {
    block.Set<std::uint16_t>(eft::kPoolSize, 5).Set<std::uint8_t>(eft::kEmitCount, 4);
    block.Set<std::int16_t>(eft::kEmitDuration, -1);
    block.Set<std::uint8_t>(eft::kIntervalMin, 2).Set<std::uint8_t>(eft::kIntervalMax, 2);
    block.Set<std::int16_t>(spark::kKeep, 2).Set<std::int16_t>(spark::kKeep + 2, 2);
    block.Set<std::int16_t>(spark::kFadeOut, 1).Set<std::int16_t>(spark::kFadeOut + 2, 1);
  });
  ASSERT_NE(task, nullptr);
  Frame();
  EXPECT_EQ(Live(*task).size(), 4u);
  Frame();  // the second burst finds one spark free
  EXPECT_EQ(Live(*task).size(), 5u);
  EXPECT_TRUE(task->freeSlots.empty());
  Frame();  // the first four retire
  EXPECT_EQ(Live(*task).size(), 1u);
  Frame();  // the third burst takes four of them, and the fifth retires
  EXPECT_EQ(Live(*task).size(), 4u);
}

TEST_F(Spark, EmitDurationZeroGivesOneBurstAndNegativeEndless) {
  for (const std::int16_t duration : {0, -1}) {
    SCOPED_TRACE(duration);
    tEftSpark* task = StartSpark([&](FieldBlock& block) {
      block.Set<std::int16_t>(eft::kEmitDuration, duration);
      block.Set<std::uint16_t>(eft::kPoolSize, 64).Set<std::uint8_t>(eft::kEmitCount, 4);
    });
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->emissionLife(), duration < 0 ? -1 : 0 + 0 + 4 + 20);
    const std::int32_t id = group_->id;
    unsigned launches = 0;
    for (int frame = 0; frame < 120; ++frame) {
      Frame();
      if (!StillRuns(task, id)) break;
      for (const cEftSparkPrim* s : Live(*task)) launches += s->age <= 1.0f ? 1 : 0;
    }
    if (duration == 0) {
      EXPECT_EQ(launches, 4u);
      EXPECT_FALSE(StillRuns(task, id));
    } else {
      EXPECT_GT(launches, 4u * 30);  // a burst every 2 to 4 frames
      EXPECT_TRUE(StillRuns(task, id));
      group_->kill();
    }
    Frame();
  }
}

TEST_F(Spark, PullModeZeroIgnoresTheInstanceTurnAndModeOneFollowsIt) {
  Ov::cAttachmentRot turned(Vec3(10, 20, 30));
  turned.rotation = Vec3(30, 60, 45);
  for (const std::uint8_t mode : {0, 1, 2}) {
    SCOPED_TRACE(int(mode));
    tEftSpark* task =
        StartSpark([&](FieldBlock& block) { block.Set<std::uint8_t>(spark::kPullMode, mode); }, turned);
    ASSERT_NE(task, nullptr);
    Frame();
    const auto live = Live(*task);
    ASSERT_FALSE(live.empty());
    const Ov::Matrix& m = live[0]->instance->matrix;
    const Vec3 z = Vec3(m.m[2][0], m.m[2][1], m.m[2][2]).normalize();
    EXPECT_GT((z - Vec3(0, 0, 1)).length(), 0.1f);  // the instance is turned
    for (const cEftSparkPrim* s : live) {
      const Vec3 pull = s->pullDirection;
      if (mode == 0) {
        EXPECT_EQ(pull, Vec3(0, 1, 0));
      } else if (mode == 1) {
        // The launch direction turned half round the local z axis: their sum lies along z.
        const Vec3 sum = pull + s->velocity.normalize();
        EXPECT_NEAR(sum.cross(z).length(), 0.0f, 1e-4f);
        EXPECT_NEAR(pull.length(), 1.0f, 1e-4f);
      } else {
        EXPECT_EQ(pull, Vec3());
      }
    }
    group_->kill();
    Frame();
  }
}

TEST_F(Spark, WidthsChooseRibbonsAndTheProfileWidensTheMiddle) {
  tEftSpark* lines = StartSpark();
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->form(), tEftSpark::Form::kPlain);
  EXPECT_FALSE(lines->ribbons());
  EXPECT_EQ(lines->vertexCapacity, 16u * 12);
  EXPECT_EQ(lines->indexCapacity, 16u * 22);
  group_->kill();
  Frame();
  for (const bool profile : {true, false}) {
    SCOPED_TRACE(profile);
    tEftSpark* task = StartSpark([&](FieldBlock& block) {
      block.Set<float>(spark::kFrontWidthMin, 2.0f).Set<float>(spark::kFrontWidthMax, 2.0f);
      block.Set<float>(spark::kEndWidthMin, 8.0f).Set<float>(spark::kEndWidthMax, 8.0f);
      block.Set<std::uint8_t>(spark::kPointsMin, 12);
      block.Set<std::uint32_t>(spark::kFlags, profile ? Ov::kSparkWidthProfile : 0u);
    });
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(task->ribbons());
    EXPECT_EQ(task->vertexCapacity, 16u * 12 * 2);
    EXPECT_EQ(task->indexCapacity, 16u * 22 * 3);
    Frame();
    const cEftSparkPrim& s = *Live(*task).at(0);
    ASSERT_EQ(s.pointCount, 12);
    EXPECT_FLOAT_EQ(s.widthAt(0), 2.0f);
    if (profile) {
      EXPECT_FLOAT_EQ(s.widthAt(6), 8.0f);
      EXPECT_NEAR(s.widthAt(11), s.widthAt(1), 1e-4f);
      EXPECT_LT(s.widthAt(1), s.widthAt(3));
      EXPECT_LT(s.widthAt(3), s.widthAt(5));
    } else {
      EXPECT_FLOAT_EQ(s.widthAt(6), 5.0f);
      EXPECT_FLOAT_EQ(s.widthAt(11), 2.0f + 6.0f * 11.0f / 12.0f);
    }
    // The side offset is the width across the trail, facing the view.
    Frame();
    Vec3 offset;
    ASSERT_TRUE(s.getSideOffset(1, {0, 0, 1}, offset));
    EXPECT_NEAR(offset.length(), s.widthAt(1), 1e-4f);
    EXPECT_NEAR(Vec3::dot(offset, s.point(0) - s.point(1)), 0.0f, 1e-3f);
    EXPECT_FALSE(s.getSideOffset(6, {0, 0, 1}, offset));  // points not yet apart
    group_->kill();
    Frame();
  }
}

// A sphere the group owns among its attached objects, counting the segments tested against it.
class CountingSphere : public Ov::Object, public Ov::cCollisionSphere {
 public:
  CountingSphere(float radius, Vec3 at) : cCollisionSphere(radius, Ov::cAttachment(at)) {}
  bool collideLine(const Ov::cCollisionLine& line, Ov::cHitInfo* hit) const override {
    tests.fetch_add(1);
    return Ov::cCollisionSphere::collideLine(line, hit);
  }
  mutable std::atomic<int> tests{0};
};

TEST_F(Spark, AHitBouncesOffTheShapeAndTheFlagGatesTheTests) {
  for (const bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    tEftSpark* task = StartSpark([&](FieldBlock& block) {
      Straight(block);
      block.Set<float>(spark::kPull, 4.0f);
      block.Set<std::uint32_t>(spark::kFlags, flag ? Ov::kSparkCollides : 0u);
    });
    ASSERT_NE(task, nullptr);
    auto shape = std::make_unique<CountingSphere>(10.0f, Vec3(3, 0, 28));
    const CountingSphere& sphere = *shape;
    group_->attached.push_back(std::move(shape));
    Frame();
    const cEftSparkPrim& s = *Live(*task).at(0);
    if (!flag) {
      EXPECT_EQ(sphere.tests.load(), 0);
      EXPECT_EQ(s.point(0), Vec3(0, 0, 20));
      EXPECT_NEAR((s.velocity - Vec3(0, 4, 20)).length(), 0.0f, 1e-4f);  // pulled along world +y
    } else {
      EXPECT_EQ(sphere.tests.load(), 1);
      const Ov::cCollisionLine segment(0.0f, Ov::cAttachment(Vec3(0, 0, 0)), Ov::cAttachment(Vec3(0, 0, 20)));
      Ov::cHitInfo hit;
      ASSERT_TRUE(sphere.collideLine(segment, &hit));
      EXPECT_NEAR((s.point(0) - (hit.point + hit.normal)).length(), 0.0f, 1e-4f);
      EXPECT_NEAR((s.velocity - hit.normal * 10.0f).length(), 0.0f, 1e-4f);
      EXPECT_FLOAT_EQ(s.pullStrength, 3.0f);
      // The next frame's motion starts from the contact.
      const Vec3 contact = s.point(0);
      const Vec3 velocity = s.velocity;
      Frame();
      EXPECT_EQ(s.point(1), contact);
      EXPECT_NEAR((s.point(0) - (contact + velocity)).length(), 0.0f, 1e-3f);
    }
    group_->kill();
    Frame();
  }
}

TEST_F(Spark, TextureIdsChooseTheForms) {
  struct Case {
    std::uint32_t id;
    tEftSpark::Form form;
  };
  const Case cases[] = {{0, tEftSpark::Form::kPlain},
                        {1, tEftSpark::Form::kScreen},
                        {2, tEftSpark::Form::kScreen},
                        {3, tEftSpark::Form::kTextured},
                        {0x9E3779B9u, tEftSpark::Form::kTextured}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    tEftSpark* task = StartSpark(
        [&](FieldBlock& block) { block.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, c.id); });
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->form(), c.form);
    // The screen and textured forms write two vertices a point even with both widths 0, and are sized so.
    EXPECT_EQ(task->ribbons(), c.form != tEftSpark::Form::kPlain);
    EXPECT_EQ(task->indexCapacity, 16u * 22 * (c.form == tEftSpark::Form::kPlain ? 1 : 3));
    group_->kill();
    Frame();
  }
}

TEST_F(Spark, CountChecksKeepTrailsInTheRingAndVerticesIn16Bits) {
  vemra::assets::EffectDefinition definition;
  FieldBlock block = vemra::assets::EffectElement(Ov::kEftSpark);
  block.Set<std::uint8_t>(spark::kPointsMin, 0).Set<std::uint8_t>(spark::kPointsMax, 200);
  block.Set<std::uint16_t>(eft::kPoolSize, 5000);
  definition.elements.push_back(block);
  chain_ = Load(definition);
  const Ov::SparkParam& checked = Ov::SparkParam::Of(*chain_->params[0]);
  EXPECT_EQ(checked.points[1], 128);
  EXPECT_EQ(checked.points[0], 1);
  EXPECT_EQ(checked.emit.poolSize, 256);
  group_ = effect_->req(*chain_, {});
  ASSERT_NE(group_, nullptr);
  auto* task = dynamic_cast<tEftSpark*>(group_->tasks.at(0));
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->vertexCapacity, 256u * 128);
  EXPECT_EQ(task->indexCapacity, 256u * 254);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_LE(task->vertexCountNow(), task->vertexCapacity);
  EXPECT_LE(task->indexCountNow(), task->indexCapacity);
}

// Every vertex of the ribbons against its spark's point, side offset (kept over a degenerate segment),
// colour and u, for sparks of many lengths side by side, some not moving at all.
TEST_F(Spark, RibbonVerticesFollowEachSparksPointsWhateverItsLength) {
  tEftSpark* task = StartSpark([](FieldBlock& block) {
    block.Set<std::uint16_t>(eft::kPoolSize, 23).Set<std::uint8_t>(eft::kEmitCount, 3);
    block.Set<std::int16_t>(eft::kEmitDuration, -1);
    block.Set<std::int16_t>(spark::kKeep, 20).Set<std::int16_t>(spark::kKeep + 2, 40);
    block.Set<std::uint8_t>(eft::kIntervalMin, 1).Set<std::uint8_t>(eft::kIntervalMax, 1);
    block.Set<std::uint8_t>(spark::kPointsMin, 1).Set<std::uint8_t>(spark::kPointsMax, 19);
    block.Set<float>(spark::kSpeedMin, 0.0f).Set<float>(spark::kSpeedMax, 30.0f);
    block.Set<float>(spark::kFrontWidthMin, 1.0f).Set<float>(spark::kFrontWidthMax, 3.0f);
    block.Set<float>(spark::kEndWidthMin, 6.0f).Set<float>(spark::kEndWidthMax, 6.0f);
    block.Set<std::uint32_t>(spark::kFlags, Ov::kSparkWidthProfile);
    block.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 7);
    block.Set<float>(eft::Slot(0) + eft::kUScale, 3.0f).Set<float>(eft::Slot(0) + eft::kVScale, 0.5f);
  });
  ASSERT_NE(task, nullptr);
  for (int frame = 0; frame < 9; ++frame) Frame();
  const std::vector<cEftSparkPrim*> live = Live(*task);
  ASSERT_GE(live.size(), 13u);
  const Vec3 view = Vec3(0.3f, -0.5f, 0.8f).normalize();
  const std::uint32_t count = task->vertexCountNow();
  std::vector<Ov::VertexPositionColorUv> out(count + 2);
  out[count].u = out[count + 1].u = 12345.0f;
  ASSERT_EQ(task->writeRibbons(out.data(), tEftSpark::Form::kTextured, view), count);
  EXPECT_EQ(out[count].u, 12345.0f);  // nothing past the ribbons
  std::uint32_t n = 0;
  bool degenerate = false;
  std::vector<std::uint8_t> lengths;
  for (const cEftSparkPrim* s : live) {
    lengths.push_back(s->pointCount);
    const Ov::cRangeValue<Ov::Color> colors = s->getDrawColors();
    const Ov::cColorRamp ramp(colors.second, colors.first);
    Vec3 offset;
    float u = s->slots[0].u;
    for (std::uint8_t k = 0; k < s->pointCount; ++k, n += 2) {
      SCOPED_TRACE(testing::Message() << "spark " << s->index << " point " << int(k));
      degenerate |= !s->getSideOffset(k, view, offset);
      if (k > 0) u += (s->point(k - 1) - s->point(k)).length() * 0.03f;
      const Ov::VertexPositionColorUv& a = out[n];
      const Ov::VertexPositionColorUv& b = out[n + 1];
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR((&a.position.x)[axis], (&s->point(k).x)[axis] + (&offset.x)[axis], 1e-3f);
        EXPECT_NEAR((&b.position.x)[axis], (&s->point(k).x)[axis] - (&offset.x)[axis], 1e-3f);
      }
      const Ov::VertexColor color =
          Ov::cColorRamp::AsVertexColor(ramp.vertexWordAt(float(k) / s->pointCount));
      EXPECT_EQ(std::memcmp(&a.color, &color, sizeof color), 0);
      EXPECT_EQ(std::memcmp(&b.color, &color, sizeof color), 0);
      EXPECT_NEAR(a.u, u, 1e-3f);
      EXPECT_EQ(a.u, b.u);
      EXPECT_EQ(a.v, s->slots[0].v + 0.5f);
      EXPECT_EQ(b.v, s->slots[0].v);
    }
  }
  EXPECT_EQ(n, count);
  // The case the writer must keep apart: sparks of different lengths and ones still at their start.
  EXPECT_TRUE(degenerate);
  EXPECT_GT(*std::max_element(lengths.begin(), lengths.end()),
            *std::min_element(lengths.begin(), lengths.end()));
}

// The live sparks' step leaves out the slots SlotSteps calls idle: stepping such a slot must keep its
// state bit for bit, and every other textured slot is stepped.
TEST_F(Spark, AnIdleSlotIsOneTheStepKeepsBitForBit) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::function<void(Ov::cEftTexSlotParam&)> edit;
    float delta;
    bool moves;
  } cases[] = {
      {"still picture", [](Ov::cEftTexSlotParam&) {}, 1.0f, false},
      {"random start", [](Ov::cEftTexSlotParam& s) { s.u = 3.0f; }, 1.0f, false},
      {"start -0", [](Ov::cEftTexSlotParam& s) { s.v = -0.0f; }, 1.0f, true},
      {"start NaN", [&](Ov::cEftTexSlotParam& s) { s.u = nan; }, 1.0f, true},
      {"scrolls", [](Ov::cEftTexSlotParam& s) { s.vSpeed = 0.25f; }, 1.0f, true},
      {"mask threshold runs", [](Ov::cEftTexSlotParam& s) { s.thresholdTo = 100; }, 1.0f, true},
      {"cell animation", [](Ov::cEftTexSlotParam& s) { s.animMode = Ov::cTexAnm::kLoop; }, 1.0f, true},
      {"delta not finite", [](Ov::cEftTexSlotParam&) {}, INFINITY, true},
      {"no texture", [](Ov::cEftTexSlotParam& s) { s.textureId = 2; }, 1.0f, false},
  };
  for (const Case& c : cases) {
    Ov::cEftParam block;
    Ov::cEftTexSlotParam& slot = block.slots[1];
    slot.textureId = 5;
    c.edit(slot);
    const std::uint8_t moving = Ov::SlotStepsOf(block).moving(c.delta);
    EXPECT_EQ(moving, c.moves ? 2u : 0u) << c.name;
    if (c.moves || slot.textureId < 3) continue;
    Ov::cEftTexSlotState state;
    Ov::InitSlot(state, slot, 40);
    const Ov::cEftTexSlotState before = state;
    for (int frame = 0; frame < 3; ++frame) Ov::AdvanceSlot(state, c.delta);
    EXPECT_EQ(std::memcmp(&state.u, &before.u, sizeof(float)), 0) << c.name;
    EXPECT_EQ(std::memcmp(&state.v, &before.v, sizeof(float)), 0) << c.name;
    EXPECT_EQ(std::memcmp(&state.threshold.currentValue, &before.threshold.currentValue, sizeof(float)), 0)
        << c.name;
  }
}

}  // namespace
