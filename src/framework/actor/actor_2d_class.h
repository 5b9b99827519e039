#pragma once

// The script classes Actor2D and Actor2DGroup as start-up registers them (Actor2D::Register,
// actors/actor_2d_script.cpp), declared here so that the registration order reaches it without the actor
// headers.

#include "sqrat.h"

namespace Torvan {

void RegisterActor2DClass(Sqrat::Table torvan);
// The script class Actor2DGroup (Actor2DGroup::Register, actors/actor_2d_group.cpp).
void RegisterActor2DGroupClass(Sqrat::Table torvan);

}  // namespace Torvan
