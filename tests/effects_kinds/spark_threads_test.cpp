// The spark kinds on a scheduler with three workers: bolts with branches and sparks that test a shared
// collision shape update as range jobs side by side; every bolt keeps its own branches and every spark
// its own trail.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effect_files.h"
#include "effect_spark_fields.h"
#include "effects/kinds/bolt/eft_elect.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/spark/eft_spark.h"
#include "effects/kinds/spark/spark_kinds.h"
#include "effects/runtime/collision/collision_shape.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/core/timer.h"
#include "test_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
namespace spark = vemra::assets::eft::spark;

struct AttachedSphere : Ov::Object, Ov::cCollisionSphere {
  AttachedSphere(float radius, Ov::Vec3 at) : cCollisionSphere(radius, Ov::cAttachment(at)) {}
};

bool Finite(const Ov::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(SparkThreads, BoltsAndSparksUpdateOnThreeWorkers) {
  Ov::RegisterSparkKinds();
  auto timer = std::make_unique<Ov::sTimer>();
  auto scheduler = std::make_unique<Ov::sTask>(4);
  ASSERT_EQ(scheduler->workerCount(), 3u);
  scheduler->setSingleThread(false);
  auto random = std::make_unique<Ov::cRandomPool>(7, 0, 4);
  auto effect = std::make_unique<Ov::sEffect>(nullptr);
  as::EffectDefinition definition;
  definition.elements.push_back(as::EffectElement(Ov::kEftElect)
                                    .Set<std::uint16_t>(eft::kPoolSize, 16)
                                    .Set<std::uint8_t>(eft::kEmitCount, 4)
                                    .Set<std::int16_t>(eft::kEmitDuration, -1));
  definition.elements.push_back(as::EffectElement(Ov::kEftSpark)
                                    .Set<std::uint16_t>(eft::kPoolSize, 1024)
                                    .Set<std::uint8_t>(eft::kEmitCount, 200)
                                    .Set<std::int16_t>(eft::kEmitDuration, -1)
                                    .Set<std::uint32_t>(spark::kFlags, Ov::kSparkCollides));
  const as::Bytes file = as::WriteEffectDefinition(definition);
  Ov::cEftResChain chain;
  ASSERT_TRUE(chain.load(file.data(), file.size()));
  Ov::cEftGroup* group = effect->req(chain, {});
  ASSERT_NE(group, nullptr);
  group->attached.push_back(std::make_unique<AttachedSphere>(60.0f, Ov::Vec3(0, 0, 80)));
  auto* bolts = dynamic_cast<Ov::tEftElect*>(group->tasks.at(0));
  auto* sparks = dynamic_cast<Ov::tEftSpark*>(group->tasks.at(1));
  ASSERT_NE(bolts, nullptr);
  ASSERT_NE(sparks, nullptr);
  for (int frame = 0; frame < 24; ++frame) effects_test::RunFrame(*effect);
  std::uint32_t liveBolts = 0, liveSparks = 0;
  for (std::uint16_t i = 0; i < bolts->poolCount; ++i) {
    const Ov::cEftElectPrim& bolt = bolts->pool[i];
    if (!bolt.inUse()) continue;
    ++liveBolts;
    for (const Ov::cEftElectPrim* branch : bolt.branches) {
      EXPECT_EQ(branch->parent, &bolt);
      EXPECT_GE(branch, bolt.branchSlots);
      EXPECT_LT(branch, bolt.branchSlots + Ov::cEftElectPrim::kMaxBranches);
    }
  }
  for (std::uint16_t i = 0; i < sparks->poolCount; ++i) {
    const Ov::cEftSparkPrim& s = sparks->pool[i];
    if (!s.inUse()) continue;
    ++liveSparks;
    for (std::uint8_t k = 0; k < s.pointCount; ++k) ASSERT_TRUE(Finite(s.point(k)));
  }
  EXPECT_GT(liveBolts, 0u);
  EXPECT_GT(liveSparks, 200u);
  EXPECT_EQ(liveSparks, sparks->live.size());
  effect.reset();
  random.reset();
  scheduler.reset();
  timer.reset();
}

}  // namespace
