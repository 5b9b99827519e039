#pragma once

// Torvan::ControllerFromScript: the controller a script value stands for, shared from the controller's
// own weak self-reference. A 2D controller instance (or one of a kind derived from it) gives itself;
// an actor instance gives its controller, through the hook the actor library registers in the machine
// (this library knows nothing of actors); any other value gives an empty pointer.

#include "framework/animation/controllers/animation_controller_base.h"

#include <memory>

#include "squirrel.h"

namespace Torvan {

// The controller of the value at `index` when it is an instance of the hook's class, else empty.
using ControllerOfInstance = std::shared_ptr<AnimationControllerBase> (*)(HSQUIRRELVM vm, SQInteger index);

// Kept in the registry table of the machine of `vm`, so each machine has its own; null removes it.
void SetActorControllerHook(HSQUIRRELVM vm, ControllerOfInstance hook);

std::shared_ptr<AnimationControllerBase> ControllerFromScript(HSQUIRRELVM vm, SQInteger index);

}  // namespace Torvan
