#pragma once
// Release hooks: how objects that hold script values let go of them. Destructors of such objects call
// the matching hook before they drop their values; ScriptCallback and SqFunctionHolder do it themselves.
//
//   hook                     live form                         after-shutdown form
//   ReleaseObjectHook        sq_release on the main machine,   forgets the handle (reset to null)
//                            then resets the handle
//   ReleaseFunctionHook      nothing (the slot releases        forgets environment and closure
//                            itself afterwards)
//   ReleaseSqratObjectHook   nothing (the object releases      forgets the object's handle
//                            itself afterwards)
//
// Until the script callbacks are installed the hooks have their after-shutdown forms: no main machine
// is known, so nothing may be released into one.
#include "squirrel.h"

namespace Sqrat {
class Object;
}

namespace Torvan {

class ScriptCallback;

using ReleaseObjectFunction = void (*)(HSQOBJECT& object);
using ReleaseFunctionFunction = void (*)(ScriptCallback& slot);
using ReleaseSqratObjectFunction = void (*)(Sqrat::Object& object);

extern ReleaseObjectFunction ReleaseObjectHook;
extern ReleaseFunctionFunction ReleaseFunctionHook;
extern ReleaseSqratObjectFunction ReleaseSqratObjectHook;

// Switches all three hooks; the live forms release into `mainVm`.
void UseLiveReleaseHooks(HSQUIRRELVM mainVm);
void UseAfterShutdownReleaseHooks();

}  // namespace Torvan
