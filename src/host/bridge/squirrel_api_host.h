#pragma once

// The host's side of the plug-ins' script function table: making it, publishing it for the layout
// environment, and freeing it at shutdown.

#include "host/bridge/squirrel_api.h"

namespace Vosk {

// The table's sqstd_register_iolib: the library's registration into the table on top of the stack, with
// the guards of host/script/script_file_guard.h put on the file functions it adds. Layout code registers
// the library into tables that game scripts reach, and those must not get a way past the guards (to
// overwrite the program's files, or read outside the game folder).
SQRESULT RegisterGuardedIoLib(HSQUIRRELVM vm);

// A new table with every entry filled and a reference count of 0. The caller owns it.
SquirrelAPI* CreateSquirrelAPI();
// Frees the table directly, whatever its count (null: nothing).
void FreeSquirrelAPI(SquirrelAPI* api);

// The one table the layout environment hands to plug-ins; null before start-up and after shutdown, and
// after a plug-in's surplus Release freed it.
// Publishing takes a reference for the host: the count starts at 0, so without it one plug-in's
// balanced AddRef and Release would free the table under every other user.
void PublishSquirrelAPI(SquirrelAPI* api);
SquirrelAPI* PublishedSquirrelAPI();
// The published table, no longer published.
SquirrelAPI* TakePublishedSquirrelAPI();

}  // namespace Vosk
