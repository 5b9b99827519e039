#pragma once

// The script classes of the actors' companions as start-up registers them (companions/): declared here
// so that the registration order reaches them without the companion headers.

#include "sqrat.h"

namespace Torvan {

// Actor2DProcGroup: a weak list of actors scripts run functions over (companions/actor_2d_proc_group.h).
void RegisterActor2DProcGroupClass(Sqrat::Table torvan);
// Afterimage: a fading trail of a controller's past poses (companions/afterimage.h).
void RegisterAfterimageClass(Sqrat::Table torvan);
// Aura: pulsing scaled copies of a controller's pose (companions/aura.h).
void RegisterAuraClass(Sqrat::Table torvan);
// Sensor: sector sums of the targets around an actor (companions/sensor.h).
void RegisterSensorClass(Sqrat::Table torvan);

}  // namespace Torvan
