#pragma once

// The script class Actor2D as start-up registers it (Actor2D::Register, actors/actor_2d_script.cpp),
// declared here so that the registration order reaches it without the actor headers.

#include "sqrat.h"

namespace Torvan {

void RegisterActor2DClass(Sqrat::Table torvan);

}  // namespace Torvan
