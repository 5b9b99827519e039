#pragma once

// The script classes of 2D animation sets: AnimationSet2D, Animation2DProperty and
// Animation2DKeyFrameData. Loads look layer and holder kinds up in `kinds`, which outlives the machine.

#include "framework/animation/layers/animation_kinds.h"

#include "sqrat.h"

namespace Torvan {

void RegisterAnimationSet2DClasses(Sqrat::Table torvan, const AnimationKinds& kinds);

}  // namespace Torvan
