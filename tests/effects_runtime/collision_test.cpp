// Sphere and capsule tests: one table of hits, misses and hit records, then what switches a shape off
// and what projection does.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/collision/collision_projection.h"
#include "effects/runtime/collision/collision_shape.h"

namespace {

using Ov::cAttachment;
using Ov::cCollisionLine;
using Ov::cCollisionSphere;
using Ov::cHitInfo;
using Ov::iCollision;
using Ov::Vec3;

struct Shape {
  float radius;
  Vec3 a;
  std::optional<Vec3> b;  // a line's end; none for a sphere

  std::unique_ptr<iCollision> Make() const {
    if (b) return std::make_unique<cCollisionLine>(radius, cAttachment(a), cAttachment(*b));
    return std::make_unique<cCollisionSphere>(radius, cAttachment(a));
  }
};

Shape Sphere(float radius, Vec3 centre) { return {radius, centre, std::nullopt}; }
Shape Line(float radius, Vec3 a, Vec3 b) { return {radius, a, b}; }

bool Collide(const iCollision& first, const iCollision& second, cHitInfo* hit) {
  if (second.isSegment()) return first.collideLine(static_cast<const cCollisionLine&>(second), hit);
  return first.collideSphere(static_cast<const cCollisionSphere&>(second), hit);
}

::testing::AssertionResult Near(const Vec3& got, const Vec3& want) {
  if ((got - want).length() < 1e-4f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not ("
                                       << want.x << ", " << want.y << ", " << want.z << ")";
}

struct Case {
  const char* name;
  Shape first;
  Shape second;
  bool hits;
  float depth = 0;
  std::uint32_t flags = 0;
  std::optional<Vec3> point = {};
  std::optional<Vec3> normal = {};
};

TEST(EffectsCollision, TestsAnswerAndFillTheHitRecord) {
  const float crossing = 1e-5f;
  const Case cases[] = {
      {"unit spheres 2 apart touch", Sphere(1, {0, 0, 0}), Sphere(1, {2, 0, 0}), true, 0, 0, Vec3{1, 0, 0},
       Vec3{-1, 0, 0}},
      {"unit spheres 2.0001 apart miss", Sphere(1, {0, 0, 0}), Sphere(1, {2.0001f, 0, 0}), false},
      {"overlap point is the middle", Sphere(1, {0, 0, 0}), Sphere(2, {0, 2, 0}), true, 1, 0,
       Vec3{0, 0.5f, 0}, Vec3{0, -1, 0}},
      {"coincident centres", Sphere(1, {3, 3, 3}), Sphere(1, {3, 3, 3}), true, 2,
       cHitInfo::kNormalUndetermined, Vec3{3, 3, 3}, Vec3{0, 1, 0}},
      {"tiny sphere never hits a sphere", Sphere(0.000001f, {0, 0, 0}), Sphere(1, {0, 0, 0}), false},
      {"tiny sphere is tested against a line", Sphere(0.000001f, {0, 0.5f, 0}),
       Line(1, {-5, 0, 0}, {5, 0, 0}), true, 0.500001f},
      {"sphere beside the middle of a line", Sphere(1, {0, 1.5f, 0}), Line(1, {-5, 0, 0}, {5, 0, 0}), true,
       0.5f, 0, Vec3{-0.6614378f, 0.75f, 0}, Vec3{-0.6614378f, -0.75f, 0}},
      {"sphere beside a line out of reach", Sphere(1, {0, 2.01f, 0}), Line(1, {-5, 0, 0}, {5, 0, 0}), false},
      {"sphere past the end, off the axis", Sphere(1, {6.5f, 1.5f, 0}), Line(1, {-5, 0, 0}, {5, 0, 0}),
       false},
      {"sphere on the axis beyond the end", Sphere(1, {11.5f, 0, 0}), Line(1, {0, 0, 0}, {10, 0, 0}), true,
       0.5f, 0, Vec3{10.5f, 0, 0}, Vec3{-1, 0, 0}},
      {"sphere on the axis before the start", Sphere(1, {-1.5f, 0, 0}), Line(1, {0, 0, 0}, {10, 0, 0}), true,
       0.5f, cHitInfo::kFromEnd, Vec3{-0.5f, 0, 0}, Vec3{1, 0, 0}},
      {"line against a sphere is the sphere's test", Line(1, {0, 0, 0}, {10, 0, 0}), Sphere(1, {11.5f, 0, 0}),
       true, 0.5f, 0, Vec3{10.5f, 0, 0}, Vec3{-1, 0, 0}},
      {"line of no length is the sphere at its end", Sphere(1, {0, 1.5f, 0}),
       Line(1, {0, 0, 0}, {0.002f, 0, 0}), true, 2 - Vec3(0.002f, -1.5f, 0).length(), 0, std::nullopt,
       Vec3(-0.002f, 1.5f, 0).normalize()},
      {"line of no length and no radius misses", Sphere(1, {0, 0.5f, 0}), Line(0, {0, 0, 0}, {0, 0, 0}),
       false},
      {"crossing lines of radius 0", Line(0, {-1, 0, 0}, {1, 0, 0}), Line(0, {0, -1, 0}, {0, 1, 0}), true,
       crossing, 0, Vec3{0, 0, 0}, Vec3{1, 0, 0}},
      {"lines passing within their radii", Line(0.5f, {-1, 0, 0}, {1, 0, 0}),
       Line(0.5f, {0, -1, 0.8f}, {0, 1, 0.8f}), true, 0.1f, 0, Vec3{0, 0, 0.4f}, Vec3{0, 0, 1}},
      {"lines passing beyond their radii", Line(0.5f, {-1, 0, 0}, {1, 0, 0}),
       Line(0.5f, {0, -1, 1.2f}, {0, 1, 1.2f}), false},
      {"parallel lines end to end", Line(0.5f, {0, 0, 0}, {1, 0, 0}), Line(0.5f, {1.5f, 0, 0}, {3, 0, 0}),
       true, 0.25f, 0, Vec3{1.25f, 0, 0}, Vec3{1, 0, 0}},
      {"line of no length is the sphere at its start", Line(1, {0, 0, 0}, {0, 0, 0.001f}),
       Line(0.5f, {-5, 1.2f, 0}, {5, 1.2f, 0}), true, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto first = c.first.Make(), second = c.second.Make();
    EXPECT_EQ(Collide(*first, *second, nullptr), c.hits);
    cHitInfo hit;
    hit.flags = 0xF0;  // cleared by every test that fills it
    ASSERT_EQ(Collide(*first, *second, &hit), c.hits);
    if (!c.hits) continue;
    EXPECT_NEAR(hit.depth, c.depth, 1e-5f);
    EXPECT_EQ(hit.flags, c.flags);
    if (c.point) {
      EXPECT_TRUE(Near(hit.point, *c.point));
    }
    if (c.normal) {
      EXPECT_TRUE(Near(hit.normal, *c.normal));
    }
  }
}

TEST(EffectsCollision, LineMissesLeaveTheRecordAsItWas) {
  // From the origin out to where a unit is a few steps of the coordinates' precision: lines crossing
  // 1 apart touch (reach 0.5 + 0.5), 1.02 apart miss, with their boxes overlapping or apart.
  for (float at : {0.0f, 1000.0f, 100000.0f}) {
    SCOPED_TRACE(at);
    const cCollisionLine line(0.5f, cAttachment(Vec3{at, at, 0}), cAttachment(Vec3{at + 4, at, 0}));
    const auto across = [at](float above, float z0) {
      return cCollisionLine(0.5f, cAttachment(Vec3{at + 2, at + above, z0}),
                            cAttachment(Vec3{at + 2, at + above, 1}));
    };
    cHitInfo hit;
    EXPECT_TRUE(line.collideLine(across(1, -1), &hit));
    EXPECT_EQ(hit.depth, 0.0f);
    EXPECT_TRUE(Near(hit.normal, {0, 1, 0}));
    for (const cCollisionLine& miss : {across(1.02f, -1), across(1.02f, 0.5f), across(3, -1)}) {
      cHitInfo kept;
      kept.flags = 0xF0;
      kept.depth = 7;
      kept.point = {1, 2, 3};
      EXPECT_FALSE(line.collideLine(miss, &kept));
      EXPECT_FALSE(line.collideLine(miss, nullptr));
      EXPECT_EQ(kept.flags, 0xF0u);
      EXPECT_EQ(kept.depth, 7.0f);
      EXPECT_TRUE(Near(kept.point, {1, 2, 3}));
    }
  }
}

TEST(EffectsCollision, DisabledOrInactiveShapesNeverHit) {
  const Shape shapes[] = {Sphere(1, {0, 0, 0}), Line(1, {-1, 0, 0}, {1, 0, 0})};
  for (const Shape& first : shapes)
    for (const Shape& second : shapes)
      for (int off = 0; off < 4; ++off) {
        auto a = first.Make(), b = second.Make();
        ASSERT_TRUE(Collide(*a, *b, nullptr));
        iCollision& target = off < 2 ? *a : *b;
        (off % 2 == 0 ? target.enabled : target.active) = 0;
        cHitInfo hit;
        EXPECT_FALSE(Collide(*a, *b, &hit)) << a->isSegment() << b->isSegment() << off;
      }
}

TEST(EffectsCollision, PositionsFollowTheAttachmentsAndRadiiTheShape) {
  Ov::Matrix parent = Ov::Matrix::Identity();
  parent.setTranslation({10, 0, 0});
  cCollisionLine line(0.5f, cAttachment(&parent, {0, 1, 0}), cAttachment({0, 0, 4}));
  Vec3 start, end, position;
  line.getStart(start);
  line.getEnd(end);
  line.getPosition(position);
  EXPECT_TRUE(Near(start, {10, 1, 0}));
  EXPECT_TRUE(Near(position, end));
  EXPECT_NEAR(line.getRadius(), Vec3(-10, -1, 4).length() + 0.5f, 1e-5f);
  parent.setTranslation({0, 0, 0});  // read live
  line.getStart(start);
  EXPECT_TRUE(Near(start, {0, 1, 0}));
  line.enabled = 0;
  line.getStart(start);
  EXPECT_TRUE(Near(start, {0, 0, 0}));
  EXPECT_FALSE(Ov::cCollisionSphere(1, cAttachment()).isSegment());
  EXPECT_TRUE(line.isSegment());
}

TEST(EffectsCollision, ProjectedShapesMeetOnThePlaneSeenFromTheCamera) {
  Ov::sCamera cameras;
  Ov::tCamera camera(&cameras);  // eye (0, 200, -500)
  Ov::sCollision collision;
  cCollisionSphere atOrigin(1, cAttachment());
  cCollisionSphere towardsEye(1, cAttachment(Vec3{0, 100, -250}));
  towardsEye.setProjected(1);
  // The all-zero plane is parallel to every line: points stay.
  EXPECT_FALSE(towardsEye.collideSphere(atOrigin, nullptr));
  EXPECT_TRUE(Near(collision.projectPoint({0, 100, -250}), {0, 100, -250}));
  // On the plane z = 0 the point halfway from the eye lands on the origin.
  collision.plane[2] = 1;
  EXPECT_TRUE(Near(collision.projectPoint({0, 100, -250}), {0, 0, 0}));
  cHitInfo hit;
  EXPECT_TRUE(towardsEye.collideSphere(atOrigin, &hit));
  EXPECT_EQ(hit.flags, cHitInfo::kNormalUndetermined);
  // Bypassed, points stay.
  collision.bypass = 1;
  EXPECT_FALSE(towardsEye.collideSphere(atOrigin, nullptr));
  collision.bypass = 0;
  // Without a camera on the default layer, points stay too.
  cameras.remove(&camera);
  EXPECT_FALSE(towardsEye.collideSphere(atOrigin, nullptr));
}

}  // namespace
