#pragma once
// Keeps the standard library's file functions inside the game folder: `file` (its constructor),
// loadfile, dofile, writeclosuretofile, remove and rename refuse a path that is absolute or has a `..`
// component, with a script error, before the library function sees it. Those that write
// (writeclosuretofile, remove, rename, and `file` in a writing mode) also refuse the program's own
// files (host/files/program_files.h).
//
// Each guarded function is replaced by a native closure that holds the library's own function as its
// one free variable, checks every string argument and then calls the original with the same `this`
// and arguments, each path turned into its file-system spelling first (platform/files/file_names.h):
// scripts name files as the game's data does, with `\` separators, any letter case and CP932 bytes.
#include "squirrel.h"

namespace Torvan::ScriptHost {

// Guards the functions above among the root table's slots (those missing are skipped).
void GuardScriptFileAccess(HSQUIRRELVM vm);
// The same among the slots of the table or class at stack index `table` (anything else: nothing). Functions
// already guarded stay as they are, so the library may be registered and guarded again.
void GuardFileFunctionsIn(HSQUIRRELVM vm, SQInteger table);

}  // namespace Torvan::ScriptHost
