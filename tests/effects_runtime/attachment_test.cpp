// Attachments: a fixed position, or a followed matrix with a local offset.

#include "effects/runtime/math/attachment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Ov::Matrix;
using Ov::Vec3;

void ExpectMatrixEq(const Matrix& actual, const Matrix& expected, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(actual.m[r][c], expected.m[r][c]) << what << " " << r << c;
}

TEST(Attachment, WithoutAParentTheOffsetIsThePosition) {
  const Ov::cAttachment fixed(Vec3{1, 2, 3});
  EXPECT_EQ(fixed.getPosition(), Vec3(1, 2, 3));
  ExpectMatrixEq(fixed.getMatrix(), Brel::MatrixTranslation(1, 2, 3), "translation");
  ExpectMatrixEq(fixed.getRotationMatrix(), Matrix::Identity(), "no rotation");
}

TEST(Attachment, WithAParentTheOffsetIsLocal) {
  Matrix parent;
  parent.m[0][1] = 1;
  parent.m[1][0] = -1;
  parent.m[2][2] = 1;
  parent.m[3][0] = 10;
  parent.m[3][3] = 1;
  Ov::cAttachmentRot attached(&parent, Vec3{1, 0, 0});
  EXPECT_EQ(attached.getPosition(), Vec3(10, 1, 0));
  Matrix turned = parent;
  turned.m[3][0] = 0;
  ExpectMatrixEq(attached.getRotationMatrix(), turned, "rotation");
  Matrix moved = parent;
  moved.setTranslation({10, 1, 0});
  ExpectMatrixEq(attached.getMatrix(), moved, "matrix");

  // The parent is read at every evaluation.
  parent.m[3][1] = 5;
  EXPECT_EQ(attached.getPosition(), Vec3(10, 6, 0));

  // A second parent is applied before the first.
  const Matrix local = Brel::MatrixTranslation(0, 0, 2);
  attached.parentLocal = &local;
  EXPECT_EQ(attached.getPosition(), Vec3(10, 6, 2));

  attached.rotation = {0, 90, 0};
  attached.reset();
  EXPECT_EQ(attached.parentMatrix, nullptr);
  EXPECT_EQ(attached.parentLocal, nullptr);
  EXPECT_EQ(attached.rotation, Vec3());
  EXPECT_EQ(attached.hasOffset, 0);
}

TEST(Attachment, TinyOffsetsCountAsNone) {
  const Matrix parent = Brel::MatrixTranslation(4, 5, 6);
  struct Case {
    Vec3 offset;
    std::uint8_t hasOffset;
    Vec3 position;
  };
  // x: the longest offset whose squared length is still at most 0.00001; the next float is above it.
  float x = std::sqrt(0.00001f);
  while (x * x > 0.00001f) x = std::nextafter(x, 0.0f);
  while (std::nextafter(x, 1.0f) * std::nextafter(x, 1.0f) <= 0.00001f) x = std::nextafter(x, 1.0f);
  const float above = std::nextafter(x, 1.0f);
  const Case cases[] = {
      {{0, x, 0}, 0, {4, 5, 6}},
      {{0, above, 0}, 1, {4, 5 + above, 6}},
      {{0, 0, 0}, 0, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    const Ov::cAttachment attached(&parent, c.offset);
    EXPECT_EQ(attached.hasOffset, c.hasOffset) << c.offset.y;
    EXPECT_EQ(attached.getPosition(), c.position) << c.offset.y;
  }
}

}  // namespace
