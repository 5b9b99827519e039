#pragma once

// Torvan::RegisterAnimationAPI: publishes the script classes of the animation framework and of the
// actors in their fixed order, and fills the kind registries the set loads look kinds up in. Called
// once at start-up with the `torvan` table; `kinds` outlives the script machine.

#include "framework/animation/layers/animation_kinds.h"

#include "sqrat.h"

namespace Torvan {

void RegisterAnimationAPI(Sqrat::Table torvan, AnimationKinds& kinds);

}  // namespace Torvan
