#pragma once

// The set the demo's trail-less controller kinds play: a disc the stencil controller stamps, a striped
// panel drawn only inside it, and a ring whose radius the dynamic controller's script pulses.

#include "animation_files.h"
#include "image_files.h"

#include <string>

namespace vemra::assets {

// Take 1: a faint disc (ring layer, inner radius 0); take 2: a 96 x 24 striped band centred on the
// controller; take 3: an additive ring. `pictureName` names `picture`: 32 x 32 stripes, then 32 x 32
// white.
struct ControllerKindsAnimation {
  Bytes set;
  Rgba picture;
};
ControllerKindsAnimation MakeControllerKindsAnimation(const std::string& pictureName);

}  // namespace vemra::assets
