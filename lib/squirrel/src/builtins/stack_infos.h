// The call-stack description behind getstackinfos() and thread.getstackinfos().
#pragma once

#include "squirrel.h"

namespace sqbuiltin {

// Pushes onto v the table {func, src, line, locals} for call-stack level `level` of `target` (v itself or
// a thread), where level 0 is target's innermost frame. Returns 1, or 0 (nothing pushed) when the level
// does not exist. Anonymous functions read "unknown"; native frames have src "NATIVE" and line -1.
SQInteger push_stack_infos(HSQUIRRELVM v, HSQUIRRELVM target, SQInteger level);

}  // namespace sqbuiltin
