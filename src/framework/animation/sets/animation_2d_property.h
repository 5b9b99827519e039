#pragma once

// Torvan::Animation2DProperty: the description a set is built from when it has no file (texture,
// rectangle and frame selection). A plain copyable script value class.

#include <cstdint>
#include <string>

#include "sqrat.h"

namespace Torvan {

struct Animation2DProperty {
  std::string textureName;
  std::string paletteName;
  std::uint32_t id = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float offsetX = 0;
  float offsetY = 0;
  std::uint32_t blend = 1;
  std::uint32_t filter = 0;
  bool isLoop = true;
  bool enableSource = false;
  Sqrat::Object index;  // any script value
  Sqrat::Object frame;
  Sqrat::Object regex;
};

}  // namespace Torvan
