#pragma once
// A float rectangle; the field order (left, top, right, bottom) is relied on by code that copies it.

namespace Brel {

struct RECTF {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

}  // namespace Brel
