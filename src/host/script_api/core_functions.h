#pragma once
// The core script functions of the `torvan` table (and NewThread / ShowCallStack of the root table).
//
// Plain functions (fixed arguments, "wrong number of parameters" otherwise):
//   CompileFile(path, env) MountSaveData() UnmountSaveData() LoadCSVtoArray(path, array)
//   LoadCSVtoTable(path, table) LoadJSONtoTable(path, table) SaveCSV(path, data, keys)
//   LoadTable(path, table) LoadTableEx(path, table, usePackage) SaveTable(path, table)
// The data-file functions return their success as a bool; a path that leaves the game folder, or data
// a file cannot carry back, raises a script error instead.
//
// Raw functions (read their own arguments; a missing one reads as absent):
//   NewThread ShowCallStack (root)  LoadCSV GetRefCount BindClass Update SetUpdateFunction
//   SetTerminateFunction GetUserName GetClipboardString timeGetTime GetPrivateProfileInt
//   GetPrivateProfileString CreateDirectory EnumFile RegisterResourceDirectory
// GetRefCount(value) gives the native (host) references held on an array, closure, table or instance,
// 0 for every other value: our runtime collects by tracing, so script-side references are not counted.
// GetUserName() and GetClipboardString() give system text converted to CP932 ("" when there is none; the
// clipboard needs the video subsystem).
#include <sqrat.h>

namespace Torvan {

// Binds every core function into `torvan` (a table of the main machine) in the order above, NewThread
// and ShowCallStack into that machine's root table. BindClass re-registers the value classes into this
// same table; it holds it weakly, so it does nothing once the table is gone.
void RegisterCoreFunctions(Sqrat::Table torvan);

}  // namespace Torvan
