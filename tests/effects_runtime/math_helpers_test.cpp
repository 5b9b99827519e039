// The effects math helpers: hashing, bases, the pixel projection, Euler rotations, line offsets,
// projection to the screen and back, and the texture-cell animator.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/math/fnv1_hash.h"
#include "effects/runtime/math/line_geometry.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/screen_projection.h"
#include "effects/runtime/math/tex_anm.h"

namespace {

using Ov::Matrix;
using Ov::Vec3;

void ExpectVecNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what = "") {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

void ExpectRows(const Matrix& m, const std::vector<Vec3>& rows, const char* what) {
  for (int r = 0; r < 3; ++r) {
    ExpectVecNear({m.m[r][0], m.m[r][1], m.m[r][2]}, rows[r], 1e-6f, what);
    EXPECT_EQ(m.m[r][3], 0.0f) << what;
  }
  ExpectVecNear(m.translation(), {}, 0.0f, what);
  EXPECT_EQ(m.m[3][3], 1.0f) << what;
}

TEST(Fnv1Hash, StepsMultiplyThenXorFromTheGivenStart) {
  const std::uint8_t bytes[] = {'F', 'B', 0xE9};
  EXPECT_EQ(Ov::Fnv1Hash(Ov::kFnv1OffsetBasis, bytes, bytes), Ov::kFnv1OffsetBasis);
  EXPECT_EQ(Ov::Fnv1Hash(7, bytes + 2, bytes), 7u);  // a reversed range
  EXPECT_EQ(Ov::Fnv1Hash(Ov::kFnv1OffsetBasis, bytes + 2, bytes + 3), (0x811C9DC5u * 16777619u) ^ 0xE9u);
  // The well-known FNV-1 value of "a", and continuing over more bytes equals hashing them at once.
  const std::uint8_t a[] = {'a'};
  EXPECT_EQ(Ov::Fnv1Hash(Ov::kFnv1OffsetBasis, a, a + 1), 0x050C5D7Eu);
  EXPECT_EQ(Ov::Fnv1Hash(Ov::Fnv1Hash(Ov::kFnv1OffsetBasis, bytes, bytes + 1), bytes + 1, bytes + 3),
            Ov::Fnv1Hash(Ov::kFnv1OffsetBasis, bytes, bytes + 3));
}

TEST(MakeBasis, PicksTheHelperAxisAtPointNineAndKeepsDirUnnormalised) {
  struct Case {
    const char* what;
    std::uint8_t type;
    Vec3 dir;
    std::vector<Vec3> rows;
  };
  // A unit dir with y = 0.9 exactly keeps the y helper; a shorter x lifts |n.y| just above 0.9, and the
  // x helper turns u round.
  const float c = std::sqrt(1.0f - 0.9f * 0.9f);
  ASSERT_EQ(Vec3(c, 0.9f, 0).normalize().y, 0.9f);
  const Vec3 above{c - 0.001f, 0.9f, 0};
  ASSERT_GT(above.normalize().y, 0.9f);
  const Vec3 aboveV = Vec3(0.9f, -(c - 0.001f), 0).normalize();
  const Case cases[] = {
      {"type 2 along y", 2, {0, 1, 0}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
      {"type 0 keeps the length", 0, {2, 0, 0}, {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"|n.y| = 0.9: helper y", 1, {c, 0.9f, 0}, {{0, 0, 1}, {c, 0.9f, 0}, {-0.9f, c, 0}}},
      {"|n.y| above 0.9: helper x", 1, above, {{0, 0, -1}, above, aboveV}},
      {"zero dir", 0, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& k : cases) {
    Matrix out;
    Ov::MakeBasis(out, k.type, k.dir);
    ExpectRows(out, k.rows, k.what);
  }
  Matrix out;
  Ov::MakeBasis(out, 3, {1, 2, 3});
  ExpectRows(out, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "type 3: identity");
}

TEST(ScreenOrtho, MapsTheScreenCornersToClipCorners) {
  Matrix m;
  Ov::ScreenOrtho(m, 1920, 1080);
  ExpectVecNear(Brel::Vec3TransformCoord({0, 0, 0.25f}, m), {-1, 1, 0.25f}, 1e-6f);
  ExpectVecNear(Brel::Vec3TransformCoord({1920, 1080, 0.75f}, m), {1, -1, 0.75f}, 1e-6f);
  ExpectVecNear(Brel::Vec3TransformCoord({960, 540, 0}, m), {0, 0, 0}, 1e-6f);
}

TEST(RotateMatrixDeg, TurnsInTheMatrixFrameAndKeepsTheTranslation) {
  Matrix m = Matrix::Identity();
  Ov::RotateMatrixDeg(m, {0, 0, 0});
  ExpectRows(m, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "zero angles");

  Ov::RotateMatrixDeg(m, {0, 0, 90});  // Rz(90): rows (c, s, 0), (-s, c, 0), (0, 0, 1)
  ExpectRows(m, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, "roll 90");

  // Pitch 90 then yaw 90 in one call, roll first: R = Rx(90) x Ry(90), applied before a translation.
  Matrix placed = Brel::MatrixTranslation(5, 6, 7);
  Ov::RotateMatrixDeg(placed, {90, 90, 0});
  const Matrix expected =
      Brel::MatrixMultiply(Brel::MatrixRotationX(1.5707963f), Brel::MatrixRotationY(1.5707963f));
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 4; ++col) EXPECT_NEAR(placed.m[r][col], expected.m[r][col], 1e-6f) << r << col;
  ExpectVecNear(placed.translation(), {5, 6, 7}, 0.0f);
}

TEST(PerpendicularToAxis, AnswersTheOffsetToTheLineOrNaNOnIt) {
  const Vec3 foot = Ov::PerpendicularToAxis({0, 0, 0}, {0, 0, 1}, {3, 0, 5});
  ExpectVecNear(foot, {-3, 0, 0}, 0.0f);
  for (const Vec3& point : {Vec3{0, 0, 9}, Vec3{0, 0.001f, -4}}) {
    const Vec3 onLine = Ov::PerpendicularToAxis({0, 0, 0}, {0, 0, 1}, point);
    std::uint32_t bits[3];
    std::memcpy(bits, &onLine, sizeof bits);
    for (std::uint32_t b : bits) EXPECT_EQ(b, 0x7FC00000u);
  }
  EXPECT_TRUE(std::isnan(Ov::PerpendicularToAxis({1, 1, 1}, {0, 0, 0}, {3, 0, 5}).x));  // zero axis
  ExpectVecNear(Ov::Reflect({1, -2, 3}, {0, 1, 0}), {1, 2, 3}, 0.0f);
}

TEST(ScreenProjection, MapsToPixelsAndBack) {
  const Matrix identity = Matrix::Identity();
  ExpectVecNear(Ov::ProjectToScreen({0, 0, 0.5f}, 1920, 1080, identity, identity), {960, 540, 0.5f}, 1e-4f);
  ExpectVecNear(Ov::ProjectToScreen({1, 1, 0}, 1920, 1080, identity, identity), {1920, 0, 0}, 1e-4f);

  // Depth resolution in floats limits the round trip: a depth step of one ulp moves a point by about
  // distance^2 / near of it, so the scene stays near the eye.
  const Matrix view = Ov::LookToLH({3, -2, 40}, {-0.1f, 0.05f, -1}, {0, 1, 0});
  const Matrix projection = Ov::PerspectiveFovLH(1.0471976f, 1920.0f / 1080.0f, 5, 1000);
  for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{5, -7, 12}, Vec3{-10, 6, -5}}) {
    const Vec3 screen = Ov::ProjectToScreen(p, 1920, 1080, projection, view);
    const Vec3 back = Ov::UnprojectFromScreen(screen, 0, 0, 1920, 1080, 0, 1, projection, view);
    ExpectVecNear(back, p, 1e-4f);
  }
  // A viewport away from the origin and with its own depth range.
  const Vec3 corner =
      Ov::UnprojectFromScreen({100, 50, 0.5f}, 100, 50, 200, 100, 0.5f, 1, identity, identity);
  ExpectVecNear(corner, {-1, 1, 0}, 1e-6f);
}

float kOrigin[2] = {0.5f, 0.25f};
float kCell[2] = {0.25f, 0.125f};

std::vector<int> Steps(std::uint8_t mode, std::uint8_t columns, std::uint8_t rows, std::uint8_t start,
                       int n) {
  Ov::cTexAnm anm;
  anm.init(mode, kOrigin, kCell, columns, rows, 4, start);
  std::vector<int> cells{anm.currentCell};
  for (int i = 0; i < n; ++i) {
    anm.next();
    cells.push_back(anm.currentCell);
  }
  return cells;
}

TEST(TexAnm, StepsByModeOverTheGrid) {
  struct Case {
    const char* what;
    std::uint8_t mode, columns, rows, start;
    std::vector<int> cells;
  };
  const Case cases[] = {
      {"stop at the last", 1, 2, 2, 0, {0, 1, 2, 3, 3, 3}},
      {"loop", 2, 2, 2, 0, {0, 1, 2, 3, 0, 1}},
      {"scroll stays", 0, 2, 2, 0, {0, 0, 0, 0, 0, 0}},
      {"start 255 in mode 1 is 0", 1, 2, 2, 255, {0, 1, 2, 3, 3, 3}},
      {"start 255 in mode 2 is 0", 2, 2, 2, 255, {0, 1, 2, 3, 0, 1}},
      {"start 2, loop", 2, 2, 2, 2, {2, 3, 0, 1, 2, 3}},
      // A grid without columns or rows is one cell: it never leaves cell 0.
      {"no columns, loop", 2, 0, 3, 0, {0, 0, 0, 0, 0, 0}},
      {"no rows, stop", 1, 4, 0, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Steps(c.mode, c.columns, c.rows, c.start, 5), c.cells) << c.what;

  Ov::cTexAnm anm;
  anm.init(2, kOrigin, kCell, 2, 2, 3, 1);
  EXPECT_EQ(anm.previousCell, 1);
  EXPECT_EQ(anm.currentCell, 1);
  EXPECT_EQ(anm.nextCell, 2);
  EXPECT_EQ(anm.framesPerCell, 3);
  EXPECT_EQ(anm.stepAccumulator, 0.0f);
  anm.next();
  EXPECT_EQ(anm.previousCell, 1);
  EXPECT_EQ(anm.currentCell, 2);
}

TEST(TexAnm, RandomModeDrawsCellsOfTheGrid) {
  Ov::cRandomPool pool(7, 0, 1);
  Ov::cTexAnm anm;
  anm.init(3, kOrigin, kCell, 3, 2, 1, 255);
  bool seen[6] = {};
  for (int i = 0; i < 200; ++i) {
    ASSERT_LT(anm.currentCell, 6);
    seen[anm.currentCell] = true;
    anm.next();
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

TEST(TexAnm, CornersOfACell) {
  Ov::cTexAnm anm;
  anm.init(0, kOrigin, kCell, 4, 4, 1, 0);
  // Cell 5 of a 4-column grid: column 1, row 1.
  const float left = 0.5f + 0.25f, top = 0.25f + 0.125f;
  const Ov::cTexAnm::UV expected[] = {
      {left, top}, {left, top + 0.125f}, {left + 0.25f, top}, {left + 0.25f, top + 0.125f}, {0, 0}};
  for (std::uint8_t corner = 0; corner < 5; ++corner) {
    const Ov::cTexAnm::UV uv = anm.getUV(5, corner);
    EXPECT_FLOAT_EQ(uv.u, expected[corner].u) << int(corner);
    EXPECT_FLOAT_EQ(uv.v, expected[corner].v) << int(corner);
  }
  // Without columns every cell is cell 0.
  anm.init(0, kOrigin, kCell, 0, 4, 1, 0);
  EXPECT_FLOAT_EQ(anm.getUV(5, 3).u, 0.75f);
  EXPECT_FLOAT_EQ(anm.getUV(5, 3).v, 0.375f);
}

}  // namespace
