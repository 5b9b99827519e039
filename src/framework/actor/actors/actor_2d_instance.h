#pragma once

// Script instances for actors made natively (the manager's create methods): made without running a
// constructor, sharing ownership of the actor as an Actor2D() instance does, with the release hook that
// tells the actor its instance is gone, and remembered as the actor's own instance.

#include <memory>

#include "sqrat.h"

namespace Torvan {

class Actor2D;

// Pushes the instance: of the class at `classIndex` when that value is a class carrying Actor2D's type
// tag (script classes extending Actor2D, DerivedClass results), of Actor2D when it is no class (or
// `classIndex` is 0). Another class raises "wrong type (...)" and pushes nothing.
SQRESULT PushActorInstance(HSQUIRRELVM vm, SQInteger classIndex, const std::shared_ptr<Actor2D>& actor);

}  // namespace Torvan
