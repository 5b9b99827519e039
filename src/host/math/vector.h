#pragma once
// Plain float vectors shared by the engine: positions, directions and colours. They carry no
// behaviour of their own; arithmetic lives with the code that gives it a meaning.

namespace Brel {

struct VECTOR3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct VECTOR4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

}  // namespace Brel
