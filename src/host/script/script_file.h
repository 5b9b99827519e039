#pragma once
// Loading and running a script file (`torvan.CompileFile`, and start-up's boot script).
//
// A file is found through the current package set: a package entry, or a loose file in an allowed
// folder. Its first two bytes decide its form:
//   0xFA 0xFA   a compiled closure (the runtime's serialised form, tag included), checked by
//               sq_readclosure before anything runs
//   otherwise   source text, compiled with the file name as source name (shorter files are text too)
#include "squirrel.h"

namespace Torvan {

// Loads `path` and runs it on `vm` (the machine `env` belongs to) with `env` as `this`, or the root
// table when `env` is null; the top-level slots the file creates land in that object. True when the
// script ran to its end. False, with the stack as it was, when the file cannot be opened or read, does
// not compile (nothing is reported), is a compiled closure the runtime refuses, or raises an error (the
// machine's error handler has reported it).
bool CompileFile(HSQUIRRELVM vm, const char* path, HSQOBJECT env);

}  // namespace Torvan
