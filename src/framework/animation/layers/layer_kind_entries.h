#pragma once

// The engine's own layer kinds in the registry: 0 rectangle, 1 ring, 2 cylinder, 3 parallel, 7 trail,
// 128 composite rectangle. Kind 6 is the effects bridge's.

#include "framework/animation/layers/animation_kinds.h"

namespace Torvan {

void RegisterLayerKinds(AnimationKinds& kinds);

}  // namespace Torvan
