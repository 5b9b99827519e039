#pragma once

// What the companions (afterimage, aura, sensor, processing group) take from the script value a script
// hands them: the 2D controller to follow, or the actor. A value that is no instance is not a target at
// all (the caller changes nothing); an instance of an unsuitable class raises "wrong type".

#include "framework/actor/actors/actor_2d.h"
#include "framework/animation/controllers/animation_controller_2d.h"

#include <memory>

#include "sqrat.h"

namespace Torvan {

// The script error of an instance of the wrong class.
inline constexpr char kWrongTargetType[] = "wrong type";

// An AnimationController2D instance (or of a kind derived from it) gives itself; an Actor2D instance its
// controller `anime` when that is a 2D one (else null). Null for a value that is no instance; throws
// std::invalid_argument(kWrongTargetType) for an instance of any other class.
std::shared_ptr<AnimationController2D> ControllerTarget(const Sqrat::Object& value);

// The actor of an Actor2D instance (of any class derived from it), shared from its own weak self
// reference. Null for a value that is no instance; throws as above for an instance of another class.
std::shared_ptr<Actor2D> ActorTarget(const Sqrat::Object& value);
// The same for the value at `index` of the stack of `vm`.
std::shared_ptr<Actor2D> ActorTarget(HSQUIRRELVM vm, SQInteger index);

}  // namespace Torvan
