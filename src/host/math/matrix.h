#pragma once
// 4x4 float matrices in the row-vector convention: a point p transforms as the row (p.x, p.y, p.z, 1)
// times the matrix, the translation sits in the fourth row, and "A, then B" is the product A x B.
// Rotations are left-handed: positive angles turn clockwise when looking along an axis toward the
// origin.
#include "host/math/vector.h"

namespace Brel {

// m[row][column]; the 16 floats are contiguous, row after row.
struct MATRIX {
  float m[4][4] = {};
};

MATRIX MatrixIdentity();
// Identity with fourth row (x, y, z, 1).
MATRIX MatrixTranslation(float x, float y, float z);
// Diagonal (x, y, z, 1).
MATRIX MatrixScaling(float x, float y, float z);
// Roll about Z first, then pitch about X, then yaw about Y, all about the fixed axes:
// Rz(roll) x Rx(pitch) x Ry(yaw), built through the unit quaternion of the half angles.
MATRIX MatrixRotationRollPitchYaw(float pitch, float yaw, float roll);
MATRIX MatrixRotationX(float angle);
MATRIX MatrixRotationY(float angle);
MATRIX MatrixRotationZ(float angle);
MATRIX MatrixMultiply(const MATRIX& a, const MATRIX& b);
// General inverse by cofactors. A singular matrix is not reported: its inverse has non-finite elements.
MATRIX MatrixInverse(const MATRIX& m);
// (v, 1) x m, divided by the resulting w (a w of 0 gives non-finite components).
VECTOR3 Vec3TransformCoord(const VECTOR3& v, const MATRIX& m);

}  // namespace Brel
