#include "effects/kinds/spark/spark_kinds.h"

#include <cstring>
#include <mutex>

#include "effects/kinds/bolt/eft_elect.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/spark/eft_spark.h"

namespace Ov {
namespace {

// The whole default block: the kind changes header times and the emitter part too.
template <class Block>
void EnterDefaults(cEftKindInfo& info) {
  const Block defaults;
  std::memcpy(info.defaults.data(), &defaults, sizeof defaults);
}

void EnterElect() {
  cEftKindInfo& info = EffectKindEntry(kEftElect);
  info.factory = &MakeEftTask<tEftElect>;
  EnterDefaults<ElectParam>(info);
  info.checks.push_back(&tEftElect::CheckCounts);
  info.sharedBuffers = &tEftElect::SharedBuffers;
}

// Trail points 1 to 128 (the ring's byte capacity), and no more sparks than 16-bit vertex numbers reach
// at two vertices a point.
void CheckSparkCounts(cEftParam& block) {
  SparkParam& spark = SparkParam::Of(block);
  ClampBlockField<std::uint8_t>(block, "pointsMax", spark.points[1], 1, SparkParam::kMaxPoints);
  ClampBlockField<std::uint8_t>(block, "pointsMin", spark.points[0], 1, spark.points[1]);
  const auto poolLimit = std::uint16_t(65536u / (2u * spark.points[1]));
  ClampBlockField<std::uint16_t>(block, "poolSize", spark.emit.poolSize, 0, poolLimit);
}

void EnterSpark() {
  cEftKindInfo& info = EffectKindEntry(kEftSpark);
  info.factory = &MakeEftTask<tEftSpark>;
  EnterDefaults<SparkParam>(info);
  info.checks.push_back(&CheckSparkCounts);
}

}  // namespace

void RegisterSparkKinds() {
  RegisterEffectKinds();
  static std::once_flag entered;
  std::call_once(entered, [] {
    EnterElect();
    EnterSpark();
  });
}

}  // namespace Ov
