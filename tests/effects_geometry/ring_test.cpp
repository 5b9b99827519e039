#include <cmath>
#include <cstring>
#include <vector>

#include "effects/kinds/geometry/eft_ring.h"
#include "effects/kinds/geometry/ring_programs.h"
#include "geometry_engine.h"

namespace {

using geometry_test::GeometryEngine;
namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

// One vertex of a column as RING writes it (standard format 21).
struct Vertex {
  float x, y, z, angle;
  std::uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex) == 20);

class Ring : public GeometryEngine {
 protected:
  // The columns the task writes for its current state, untextured.
  std::vector<Vertex> Columns(const Ov::tEftRing& ring) {
    std::vector<Vertex> out(ring.vertexCount);
    ring.writeColumns(ring.makeDrawRecord(), reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
  }
  static as::FieldBlock Element() { return as::EffectElement(Ov::kEftRing); }
};

TEST_F(Ring, TheDefaultBlockGrowsAClosedBandOpaqueInTheMiddleRow) {
  Ov::tEftRing* ring = Start<Ov::tEftRing>(Element());
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->vertexCount, 99);
  EXPECT_EQ(ring->indexCount, 384);
  Frame();
  EXPECT_EQ(ring->innerPoint, Ov::Vec3(50, 0, 50));
  EXPECT_EQ(ring->middlePoint, Ov::Vec3(75, 0, 75));
  EXPECT_EQ(ring->outerPoint, Ov::Vec3(100, 0, 100));
  Frames(29);  // in the keep phase: fade 1
  const std::vector<Vertex> columns = Columns(*ring);
  for (int column = 0; column <= 32; ++column) {
    const Vertex* v = &columns[column * 3];
    EXPECT_EQ(v[0].a, 255) << column;
    EXPECT_EQ(v[0].r + v[0].g + v[0].b, 3 * 255);
    EXPECT_EQ(v[1].a, 0) << column;
    EXPECT_EQ(v[2].a, 0) << column;
    EXPECT_NEAR(v[0].angle, column * 2 * 3.14159265f / 32, 1e-5f);
  }
  Frames(30);  // the last frame of the life draws the tracks at 59 of 60 frames, linearly towards 200
  EXPECT_NEAR(ring->innerPoint.x, 50 + 150 * 59 / 60.0f, 1e-3f);
  EXPECT_NEAR(ring->outerPoint.x, 100 + 100 * 59 / 60.0f, 1e-3f);
}

TEST_F(Ring, EdgeCasesOfTheBlock) {
  struct Case {
    const char* name;
    as::FieldBlock element;
    int frames;
    std::vector<int> transparentColumns;  // middle-row alpha 0
    std::vector<int> opaqueColumns;       // middle-row alpha 255
  };
  const std::vector<Case> cases = {
      {"half arc", Element().Set<std::int16_t>(eft::kRingArc, 180), 30, {0, 32}, {1, 16, 31}},
      {"two alpha waves", Element().Set<std::uint8_t>(eft::kRingAlphaWaves, 2), 30, {8, 24}, {0, 16, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ov::tEftRing* ring = Start<Ov::tEftRing>(c.element);
    ASSERT_NE(ring, nullptr);
    Frames(c.frames);
    const std::vector<Vertex> columns = Columns(*ring);
    for (int column : c.transparentColumns) EXPECT_EQ(columns[column * 3].a, 0) << column;
    for (int column : c.opaqueColumns) EXPECT_EQ(columns[column * 3].a, 255) << column;
  }
}

TEST_F(Ring, AHalfArcTurnsMinusNinetyDegreesAboutItsAxis) {
  Ov::tEftRing* ring = Start<Ov::tEftRing>(Element().Set<std::int16_t>(eft::kRingArc, 180));
  Frame();
  EXPECT_EQ(ring->currentRotation, Ov::Vec3(0, -90, 0));
  Ov::tEftRing* billboard = Start<Ov::tEftRing>(Element()
                                                    .Set<std::int16_t>(eft::kRingArc, 180)
                                                    .Set<std::uint32_t>(eft::kRingFlags, Ov::kRingBillboard));
  Frame();
  EXPECT_EQ(billboard->currentRotation, Ov::Vec3(0, 0, -90));
}

TEST_F(Ring, AnEndlessLifeTurnsByTheRotationsEndEachFrame) {
  Ov::tEftRing* ring = Start<Ov::tEftRing>(
      Element().Set<std::int16_t>(eft::kKeep, -1).Set<float>(eft::kRingRotationTo + 4, 2.0f));
  Frames(25);
  const float before = ring->currentRotation.y;
  for (int frame = 0; frame < 50; ++frame) Frame();
  EXPECT_NEAR(ring->currentRotation.y - before, 100.0f, 1e-3f);
  EXPECT_EQ(ring->phase, Ov::tEftBase::kKeep);
}

// Tracks shorter than an endless life: the points follow them to their ends and stay there, while the
// ring goes on turning.
TEST_F(Ring, PointsStayAtTheEndsOfTracksThatEndBeforeTheTask) {
  Ov::tEftRing* ring = Start<Ov::tEftRing>(Element()
                                               .Set<std::int16_t>(eft::kFadeIn, 0)
                                               .Set<std::int16_t>(eft::kKeep, -1)
                                               .Set<std::int16_t>(eft::kFadeOut, 11)
                                               .Set<float>(eft::kRingRotationTo + 4, 2.0f));
  Frames(10);  // the tracks' ten frames of life: the tenth step writes their value at 9
  EXPECT_NEAR(ring->innerPoint.x, 50 + 150 * 9 / 10.0f, 1e-3f);
  EXPECT_NEAR(ring->outerPoint.x, 100 + 100 * 9 / 10.0f, 1e-3f);
  Frame();
  EXPECT_EQ(ring->innerPoint, Ov::Vec3(200, 0, 200));
  EXPECT_EQ(ring->outerPoint, Ov::Vec3(200, 0, 200));
  const float turned = ring->currentRotation.y;
  Frames(20);
  EXPECT_EQ(ring->innerPoint, Ov::Vec3(200, 0, 200));
  EXPECT_EQ(ring->middlePoint, Ov::Vec3(200, 0, 200));
  EXPECT_EQ(ring->outerPoint, Ov::Vec3(200, 0, 200));
  EXPECT_NEAR(ring->currentRotation.y - turned, 40.0f, 1e-3f);
  EXPECT_EQ(ring->phase, Ov::tEftBase::kKeep);
}

TEST_F(Ring, ACentredHeightSpansBothSidesOfTheAxis) {
  Ov::tEftRing* ring = Start<Ov::tEftRing>(Element()
                                               .Set<std::uint32_t>(eft::kRingFlags, Ov::kRingCentredHeight)
                                               .Set<float>(eft::kRingHeight, 10.0f)
                                               .Set<float>(eft::kRingHeight + eft::kEasedTo, 10.0f));
  Frame();
  EXPECT_FLOAT_EQ(ring->innerPoint.y, -5.0f);
  EXPECT_FLOAT_EQ(ring->middlePoint.y, 0.0f);
  EXPECT_FLOAT_EQ(ring->outerPoint.y, 5.0f);
}

TEST_F(Ring, OddFrameJitterTurnsOddFramesByHalfASegment) {
  Ov::tEftRing* ring =
      Start<Ov::tEftRing>(Element().Set<std::uint32_t>(eft::kRingFlags, Ov::kRingOddFrameJitter));
  Frames(2);
  ASSERT_EQ(ring->frames % 2, 0u);
  const Ov::Matrix even = ring->drawMatrix();
  Frame();
  const Ov::Matrix odd = ring->drawMatrix();
  const Ov::Vec3 a(even.m[0][0], even.m[0][1], even.m[0][2]), b(odd.m[0][0], odd.m[0][1], odd.m[0][2]);
  EXPECT_NEAR(std::acos(Ov::Vec3::dot(a, b)) * 180 / 3.14159265f, 360.0f / 32 / 2, 1e-3f);
  EXPECT_NEAR(odd.m[1][1], even.m[1][1], 1e-6f);  // about the ring's own axis
}

// The draw matrix is the general Euler rotation of the task's axes, bit for bit, whether one angle
// moves (a ring turning about its axis) or several, on tilted and scaled axes.
TEST_F(Ring, TheDrawMatrixIsTheEulerTurnOfTheAxes) {
  Ov::tEftRing* ring = Start<Ov::tEftRing>(Element());
  ASSERT_NE(ring, nullptr);
  Frame();
  Ov::Matrix tilted = Ov::Matrix::Identity();
  Ov::RotateMatrixDeg(tilted, {-35.0f, 20.0f, 110.0f});
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) tilted.m[row][col] *= 1.0f + 0.25f * float(row);
  tilted.setTranslation({4.0f, -7.5f, 12.0f});
  const Ov::Vec3 turns[] = {{0.0f, 0.0f, 0.0f},     {-0.0f, 0.0f, -0.0f},  {0.0f, 37.5f, 0.0f},
                            {0.0f, -725.0f, 0.0f},  {0.0f, 1e-3f, 0.0f},   {12.0f, 0.0f, 0.0f},
                            {-0.0f, 0.0f, -200.0f}, {0.0f, 180.0f, -0.0f}, {30.0f, 40.0f, 0.0f},
                            {5.0f, -90.0f, 270.0f}};
  // Negative zeros, which the general product's sums turn into +0.
  Ov::Matrix signedZeros = Ov::Matrix::Identity();
  signedZeros.m[0][1] = signedZeros.m[1][0] = signedZeros.m[1][2] = signedZeros.m[2][1] = -0.0f;
  const Ov::Matrix locals[3] = {Ov::Matrix::Identity(), tilted, signedZeros};
  for (const Ov::Matrix& local : locals) {
    for (const Ov::Vec3& turn : turns) {
      ring->localMatrix = local;
      ring->currentRotation = turn;
      ring->axialOffset = 0.0f;
      Ov::Matrix expected = local;
      Ov::RotateMatrixDeg(expected, turn);
      const Ov::Matrix drawn = ring->drawMatrix();
      EXPECT_EQ(std::memcmp(drawn.m, expected.m, sizeof drawn.m), 0)
          << turn.x << ", " << turn.y << ", " << turn.z << " on local " << (&local - locals);
    }
  }
}

TEST_F(Ring, DivisionsOutsideOneToSixtyFourAreClamped) {
  for (auto [given, kept] : {std::pair{0, 1}, std::pair{200, 64}, std::pair{64, 64}}) {
    Ov::tEftRing* ring =
        Start<Ov::tEftRing>(Element().Set<std::uint8_t>(eft::kRingDivisions, std::uint8_t(given)));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->ring.divisions, kept) << given;
    EXPECT_EQ(ring->indexCount, kept * 12) << given;
  }
}

TEST_F(Ring, OneDrawFromTheSharedIndicesWithTheFrameConstants) {
  Ov::tEftRing* ring = Start<Ov::tEftRing>(Element()
                                               .Set<float>(eft::kIntensityR, 2.0f)
                                               .Set<float>(eft::kContrast, 1.5f)
                                               .Set<std::int16_t>(eft::Slot(1) + eft::kAngle, 90)
                                               .Set<float>(eft::kRingShakeSpeed, 10.0f)
                                               .Set<std::uint8_t>(eft::kRingShakeFrequency, 3)
                                               .Set<float>(eft::kRingShakeAmplitude, 4.0f)
                                               .Set<float>(eft::kRingShakeAmplitude + eft::kEasedTo, 4.0f)
                                               .Set<float>(eft::kOffset, 30.0f)
                                               .Set<float>(eft::kRingAxialSpeed, 2.0f)
                                               .Set<float>(eft::kRingAxialSpeed + eft::kEasedTo, 2.0f));
  ASSERT_NE(ring, nullptr);
  Frames(3);
  const std::size_t drawsBefore = LinesStartingWith("DrawIndexed").size();
  ring->drawCallback();
  const std::vector<std::string> draws = LinesStartingWith("DrawIndexed");
  ASSERT_EQ(draws.size(), drawsBefore + 1);
  EXPECT_NE(draws.back().find("384"), std::string::npos) << draws.back();
  EXPECT_EQ(Bound().indexBuffer.buffer, engine_->effect->kindIndexBuffers[Ov::kEftRing]->buffer->buffer);
  EXPECT_EQ(Bound().vertexBuffers[0].stride, 20u);

  const Ov::cbRing cb = BoundConstants<Ov::cbRing>();
  const Ov::Matrix viewProj = engine_->cameras->getViewProj(false);
  EXPECT_EQ(std::memcmp(cb.mWvpXf, viewProj.m, sizeof cb.mWvpXf), 0);
  // Turned -180 degrees about y (the closed ring's half arc), at the offset, moved 3 x 2 along its axis.
  EXPECT_NEAR(cb.mLocalMatrix[0][0], -1.0f, 1e-5f);
  EXPECT_NEAR(cb.mLocalMatrix[1][1], 1.0f, 1e-5f);
  EXPECT_NEAR(cb.mLocalMatrix[3][0], 30.0f, 1e-4f);
  EXPECT_NEAR(cb.mLocalMatrix[3][1], 6.0f, 1e-4f);
  EXPECT_FLOAT_EQ(cb.mUvRotBase, 0.0f);
  EXPECT_NEAR(cb.mUvRotMask, 3.14159265f / 2, 1e-5f);
  EXPECT_FLOAT_EQ(cb.mVShakeAmp, 4.0f);
  EXPECT_FLOAT_EQ(cb.mVShakeFreq, 3.0f);
  EXPECT_NEAR(cb.mVShakePhase, (ring->shakePhase) * 0.017453292f, 1e-5f);
  EXPECT_GE(ring->shakePhase, 30.0f);  // a random start in [0, 360) plus 3 frames of 10 degrees
  EXPECT_FLOAT_EQ(cb.mIntensity[0], 2.0f);
  EXPECT_FLOAT_EQ(cb.mIntensity[1], 1.0f);
  EXPECT_FLOAT_EQ(cb.mContrast, 1.5f);
  EXPECT_FLOAT_EQ(cb.mFlowAmplitude, 0.2f);

  const std::vector<std::uint8_t> bytes = BoundVertices();
  ASSERT_GE(bytes.size(), 99u * 20u);
  std::vector<Vertex> written(99);
  std::memcpy(written.data(), bytes.data(), 99 * 20);
  EXPECT_FLOAT_EQ(written[4].x, ring->outerPoint.x);  // column 1, outer vertex
  EXPECT_NEAR(written[4].angle, 2 * 3.14159265f / 32, 1e-6f);
}

TEST_F(Ring, TheSharedIndicesJoinTheOuterAndInnerStripsOfNeighbouringColumns) {
  std::uint16_t indices[Ov::kRingIndexSegments * Ov::kRingIndicesPerSegment];
  Ov::tEftRing::BuildIndices(indices);
  const std::vector<std::uint16_t> second(indices + 12, indices + 24);
  EXPECT_EQ(second, (std::vector<std::uint16_t>{4, 7, 6, 4, 6, 3, 3, 6, 8, 3, 8, 5}));
  EXPECT_EQ(indices[779], 3 * 64 + 2);  // the last segment joins columns 64 and 65
}

}  // namespace
