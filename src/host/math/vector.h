#pragma once
// Plain float vectors shared by the engine: positions, directions and colours. Beyond the sum of two
// positions they carry no behaviour of their own; arithmetic lives with the code that gives it a meaning.

namespace Brel {

struct VECTOR3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  // The component-wise sum.
  VECTOR3 operator+(const VECTOR3& other) const { return {x + other.x, y + other.y, z + other.z}; }
};

struct VECTOR4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

}  // namespace Brel
