#pragma once
// The script side of the frame: the update and terminate functions, the stored `torvan` table, and the
// install and shutdown of everything that lets native objects call scripts.
//
// Lifecycle:
//   before InstallScriptCallbacks   hooks forget (release_hooks.h); no slot is called
//   live                            hooks release into the main machine; the update function runs at
//                                   each firing of UpdateSignal (group 2); completions are delivered
//   after ShutdownScriptCallbacks   hooks forget; no update, terminate or completion call happens again;
//                                   the main machine may be closed
// A later InstallScriptCallbacks (a new machine) starts a new live period.
//
// A script error raised by the update function, the terminate function or a background completion is
// reported by the machine's error handler and goes no further: the frame goes on.
#include "squirrel.h"

namespace Torvan {

// Group of UpdateSignal in which the update function runs (after the effects engine's pre-update).
inline constexpr int kScriptUpdateGroup = 2;

// Records `mainVm` as the machine of the script API, keeps `torvanTable` (one reference of its own) as
// the environment of the update and terminate functions, switches the release hooks to their live
// forms and connects CallUpdateFunction to UpdateSignal.
void InstallScriptCallbacks(HSQUIRRELVM mainVm, HSQOBJECT torvanTable);

// Called once after the game thread has ended and before the main machine is closed, in this order:
//   1. disconnects every slot of UpdateSignal and fires it once (no slot runs)
//   2. releases the update function
//   3. calls the terminate function once, if any, then releases it
//   4. switches the release hooks to their after-shutdown forms
//   5. releases the stored `torvan` table
//   6. waits (1 ms polls) until no background job is queued or running, while the workers run
//   7. disconnects what those jobs connected, then releases the pending completions and the closures
//      of every live SqFunctionHolder into the still-open machine
void ShutdownScriptCallbacks();

bool ScriptCallbacksLive();
// The machine recorded by InstallScriptCallbacks (null before).
HSQUIRRELVM GetMainVM();
// The stored `torvan` table, the environment of animation completions (null outside the live period).
HSQOBJECT GetTorvanTable();

// The slot connected to UpdateSignal: calls the update function when one is set.
void CallUpdateFunction();

// Script functions of the `torvan` table. Set... store `closure` (a script closure; anything else
// empties the slot) with the `torvan` table as environment. The function must declare no parameters:
// one that does fails at each call with "wrong number of parameters".
void SetUpdateFunction(HSQOBJECT closure);
void SetTerminateFunction(HSQOBJECT closure);
// torvan.Update(): rewinds the frame allocator and fires UpdateSignal, like the frame loop's update
// step without its lock, layout update, frame count or screenshot key.
void UpdateFromScript();

}  // namespace Torvan
