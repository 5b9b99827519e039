#pragma once

// The script classes Actor2D, Actor2DGroup and Actor2DManager as start-up registers them (Actor2D::Register,
// actors/actor_2d_script.cpp; Actor2DManager::Register, manager/actor_2d_manager_script.cpp), declared
// here so that the registration order reaches them without the actor and manager headers.

#include "framework/animation/layers/animation_kinds.h"

#include "sqrat.h"

namespace Torvan {

void RegisterActor2DClass(Sqrat::Table torvan);
// The script class Actor2DGroup (Actor2DGroup::Register, actors/actor_2d_group.cpp).
void RegisterActor2DGroupClass(Sqrat::Table torvan);
// The script class Actor2DManager, whose instances look kinds up in `kinds`, and the create methods of
// Actor2D, which forward to an actor's manager.
void RegisterActor2DManagerClass(Sqrat::Table torvan, const AnimationKinds& kinds);

}  // namespace Torvan
