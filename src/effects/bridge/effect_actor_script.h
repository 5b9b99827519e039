#pragma once

// The script class EffectActor in the table `effect`: Release, FadeOut, SetParent, ConnectRenderSlot and
// the properties x, y and z, and groupId (read only). Instances pass where a Vector3 is asked for
// (effect.Create's position). SetParent takes an Actor2D (its controller), an AnimationController2D or
// anything else, which clears the parent; its offsets are numbers and its last argument a bool.

#include <memory>

#include <sqrat.h>

namespace Torvan {

class OvActor;

void RegisterEffectActorClass(Sqrat::Table effect);

// Pushes a script instance that shares `actor`, or null when the class is not bound in `vm`.
void PushEffectActor(HSQUIRRELVM vm, const std::shared_ptr<OvActor>& actor);

}  // namespace Torvan
