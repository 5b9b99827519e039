#pragma once
// The script value class Matrix: one row-vector 4x4 matrix (host/math/matrix.h). A new one is all
// zeros, not the identity. Every operation works in place except GetTranslation; the incremental ones
// multiply on the right, so they apply after the transform already held.
#include "host/math/matrix.h"
#include "host/script_api/sq_vector3.h"

namespace Torvan {

struct SqMatrix : Brel::MATRIX {
  void Set(const SqMatrix& other);
  void SetIdentity();
  void SetTranslation(float x, float y, float z);
  // Rotation about X by x (pitch), Y by y (yaw) and Z by z (roll), radians.
  void SetRotation(float x, float y, float z);
  void SetScaling(float x, float y, float z);
  void Translate(float x, float y, float z);
  void Rotate(float x, float y, float z);
  void Scale(float x, float y, float z);
  void Multiply(const SqMatrix& other);
  void Inverse();
  // v = (v, 1) x M divided by its w, written back into v.
  void Vec3Transform(SqVector3& v) const;
  // v = the first three elements of the fourth row.
  void GetTranslation(SqVector3& v) const;
};

}  // namespace Torvan
