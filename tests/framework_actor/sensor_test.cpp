// Sensor: the sector, ring and centre sums of target circles around an owner (the cases as one table),
// dead targets and owners, and the script class's checks.

#include "actor_test_support.h"
#include "framework/actor/companions/sensor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace actor_test {
namespace {

using Torvan::Actor2D;
using Torvan::Sensor;
using Sums = std::array<std::int32_t, Sensor::kSectors>;

constexpr float kOwnerX = 100, kOwnerY = 50;

std::shared_ptr<Actor2D> ActorAt(float x, float y, float direction) {
  auto actor = std::make_shared<Actor2D>();
  actor->x = x;
  actor->y = y;
  actor->direction = direction;
  return actor;
}

struct Sensed {
  Sums inner{}, outer{};
  std::int32_t center = 0;
  bool operator==(const Sensed&) const = default;
};

void PrintTo(const Sensed& s, std::ostream* out) {
  *out << "inner";
  for (int v : s.inner) *out << ' ' << v;
  *out << " outer";
  for (int v : s.outer) *out << ' ' << v;
  *out << " center " << s.center;
}

Sensed Read(const Sensor& sensor) {
  Sensed s;
  for (int k = 0; k < Sensor::kSectors; ++k) {
    s.inner[k] = sensor.GetInner(k);
    s.outer[k] = sensor.GetOuter(k);
  }
  s.center = sensor.GetCenter();
  return s;
}

Sums Only(std::initializer_list<int> sectors, int value = 1) {
  Sums sums{};
  for (int k : sectors) sums[k] += value;
  return sums;
}

constexpr Sums kAll1 = {1, 1, 1, 1, 1, 1, 1, 1};

TEST(SensorTest, SumsFollowThePartsArithmetic) {
  struct Case {
    const char* name;
    int innerRadius;  // centre 10, outer 40 throughout
    float ownerDirection;
    float tx, ty;  // the target actor, relative to the owner
    float targetDirection;
    int ox, radius, value;  // the circle's x offset, radius and value
    Sensed expected;
  };
  const Case cases[] = {
      {"ahead, facing right", 20, 1, 30, 0, 1, 0, 5, 1, {{}, Only({0}), 0}},
      {"facing left, it lies behind", 20, -1, 30, 0, 1, 0, 5, 1, {{}, Only({4}), 0}},
      {"the offset is mirrored by the target's direction", 20, 1, 20, 0, -1, -10, 5, 1, {{}, Only({0}), 0}},
      {"radius 10 at (0, 15): both rings and the centre",
       20,
       1,
       0,
       15,
       1,
       0,
       10,
       1,
       {Only({1, 2, 3}), Only({1, 2, 3}), 1}},
      {"a circle covering the inner disc",
       20,
       1,
       5,
       0,
       1,
       0,
       40,
       2,
       {{2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 2, 2, 2}, 2}},
      {"a circle holding the owner crosses the inner circle",
       20,
       1,
       10,
       0,
       1,
       0,
       15,
       1,
       {kAll1, Only({7, 0, 1}), 1}},
      {"exactly at outer + r still sensed", 20, 1, 45, 0, 1, 0, 5, 1, {{}, Only({0}), 0}},
      {"one unit further not", 20, 1, 46, 0, 1, 0, 5, 1, {}},
      {"a negative value subtracts", 20, 1, 30, 0, 1, 0, 5, -3, {{}, Only({0}, -3), 0}},
      {"inner radius 0, the edge through the owner: covering, no NaN",
       0,
       1,
       5,
       0,
       1,
       0,
       5,
       1,
       {kAll1, kAll1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = ActorAt(kOwnerX, kOwnerY, c.ownerDirection);
    auto target = ActorAt(kOwnerX + c.tx, kOwnerY + c.ty, c.targetDirection);
    Sensor sensor;
    sensor.Init(owner, 10, c.innerRadius, 40);
    sensor.Add(target, c.ox, 0, c.radius, c.value);
    sensor.Update();
    EXPECT_EQ(Read(sensor), c.expected);
  }
}

TEST(SensorTest, DeadTargetsLeaveAtUpdateAndADeadOwnerSensesNothing) {
  auto owner = ActorAt(0, 0, 1);
  auto near = ActorAt(30, 0, 1);
  auto gone = ActorAt(0, 30, 1);
  Sensor sensor;
  sensor.Init(owner, 10, 20, 40);
  sensor.Add(gone, 0, 0, 5, 1);
  sensor.Add(near, 0, 0, 5, 1);
  sensor.Add(near, 0, 0, 5, 1);
  gone.reset();
  sensor.Update();
  EXPECT_EQ(sensor.TargetCount(), 2u);
  EXPECT_EQ(Read(sensor), (Sensed{{}, Only({0}, 2), 0}));
  owner.reset();
  near.reset();
  sensor.Update();
  EXPECT_EQ(Read(sensor), Sensed{});
  EXPECT_EQ(sensor.TargetCount(), 2u);
}

class SensorScriptTest : public ActorScriptTest {};

TEST_F(SensorScriptTest, TheClassSensesAndRefusesWhatItCannotRead) {
  ASSERT_EQ(Run("owner <- torvan.Actor2D(); other <- torvan.Actor2D(); other.x = 0; other.y = 15;"
                "sensor <- torvan.Sensor(); sensor.Init(7, 1, 2, 3); sensor.Add(null, 0, 0, 1, 1);"
                "sensor.Init(owner, 10, 20, 40); sensor.Add(other, 0, 0, 10, 4); sensor.Update();"),
            "");
  EXPECT_EQ(Text("[sensor.GetInner(2), sensor.GetOuter(3), sensor.GetCenter(), sensor.GetOuter(0)]"
                 ".map(@(v) v.tostring()).reduce(@(a, b) a + \",\" + b)"),
            "4,4,4,0");
  EXPECT_NE(Run("sensor.GetInner(8)").find("out of range"), std::string::npos);
  EXPECT_NE(Run("sensor.GetOuter(-1)").find("out of range"), std::string::npos);
  EXPECT_NE(Run("sensor.Init(torvan.Sensor(), 1, 2, 3)").find("wrong type"), std::string::npos);
  EXPECT_NE(Run("sensor.Add(torvan.Sensor(), 0, 0, 1, 1)").find("wrong type"), std::string::npos);
}

}  // namespace
}  // namespace actor_test
