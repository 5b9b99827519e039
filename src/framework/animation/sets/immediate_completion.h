#pragma once

// A background load that cannot start (no path) still answers its script: `callback` (a closure;
// anything else is not called) receives `result` at once, with `env` as `this`. Script errors are left
// to the machine's error handler.

#include "squirrel.h"

namespace Torvan {

void CompleteAtOnce(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT callback, bool result);

}  // namespace Torvan
