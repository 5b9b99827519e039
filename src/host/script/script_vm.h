#pragma once
// The engine's Squirrel machines: how one is created and configured, how its run-time errors are
// reported, and the root functions NewThread and ShowCallStack.
//
// Run-time error report (one line on the debug output):   script error [<message>]\n
// where <message> is the error value when it is a string, else "unknown".
//
// Script call stack (kept by the scripts themselves, read only by ShowCallStack): three root arrays,
// element i of each describing entry i:
//   debug_call_stack_name  function names (strings)
//   debug_call_stack_line  line numbers (integers)
//   debug_call_stack_file  source file names (strings)
#include <string>
#include <string_view>

#include "squirrel.h"

namespace Torvan::ScriptHost {

// Initial stack of a new machine and the slots reserved once the libraries are in.
inline constexpr SQInteger kInitialStackSize = 1024;
inline constexpr SQInteger kReservedStackSize = 32767;
// Stack of a NewThread thread when the script gives no usable size, and the largest size honoured.
inline constexpr SQInteger kDefaultThreadStackSize = 1024;
inline constexpr SQInteger kMaxThreadStackSize = 65536;

// A machine with the standard libraries io, blob, math, string and system (without `system()`) in its
// root table, their file functions kept inside the game folder (script_file_guard.h), no compiler
// error handler, no debug information, no print functions (the scripts' print writes nowhere),
// OnRuntimeError as its error handler and no debug hook. Host functions are added afterwards by their
// registrars. Close it with sq_close.
HSQUIRRELVM CreateVM();

// The machine's error handler (a native closure): writes the run-time error report of the error value
// at stack index 2; writes nothing when the stack is empty. Returns 0.
SQInteger OnRuntimeError(HSQUIRRELVM vm);

// Writes the run-time error report for a failure the engine detected itself (no machine involved).
void ReportScriptError(std::string_view message);
// How many run-time error reports have been written so far (by the handler or ReportScriptError), so a
// caller can tell whether a failed call has been reported.
unsigned long ScriptErrorReportCount();

// Appends the script call stack (see above) to `text`:
//   ================        (only when there is at least one entry)
//   CallStack
//   Func=<name> : Line=<line> : File=<file>      (one line per entry)
//   ================        (always)
void FormatCallStack(HSQUIRRELVM vm, std::string& text);

// Root functions (raw native closures without parameter checks):
//   NewThread(closure, stacksize) -> a thread, not started, holding `closure` to be run by its
//     call/wakeup; it shares the caller's foreign pointer.
//   ShowCallStack() -> null; prints FormatCallStack's text to standard output.
SQInteger NewThread(HSQUIRRELVM vm);
SQInteger ShowCallStack(HSQUIRRELVM vm);

// Puts NewThread and ShowCallStack into the machine's root table.
void RegisterHostFunctions(HSQUIRRELVM vm);

}  // namespace Torvan::ScriptHost
