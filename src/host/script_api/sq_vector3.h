#pragma once
// The script value classes Vector3 and IndexVector3. All arithmetic is single precision; sums of squares
// are formed in the order x² + y² + z² (and the pairs as named). Methods that work in place return
// nothing. A zero vector is not guarded against: normalising it gives NaN components.
#include <cstdint>

#include "host/math/vector.h"

namespace Torvan {

struct SqVector3 : Brel::VECTOR3 {
  SqVector3 Add(const SqVector3& other) const;
  SqVector3 Sub(const SqVector3& other) const;
  void Mul(float s);
  // Multiplies by the reciprocal of s, computed once.
  void Div(float s);
  // Copies x, y and z only (an IndexVector3's index stays as it is).
  void Set(const SqVector3& other);
  void Normalize();
  float Length() const;
  float LengthSq() const;
  float LengthXY() const;
  float LengthYZ() const;
  float LengthZX() const;
  float LengthXYSq() const;
  float LengthYZSq() const;
  float LengthZXSq() const;
  // Turns the vector in the x-y plane; z is unchanged.
  void RotateByRadian(float angle);
  void RotateByDegree(float degrees);
  // atan2(y, x), in -pi to pi.
  float GetRadian() const;
  float GetDegree() const;
  void SetLength(float length);
  // Lengthens by d along the current direction (d below minus the length reverses it).
  void AddLength(float d);
};

struct SqIndexVector3 : SqVector3 {
  std::int32_t index = 0;
};

}  // namespace Torvan
